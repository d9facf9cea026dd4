// The game editor's "Configuration" tab and the hand-over of what it changed
// to the renderer's other threads.
#pragma once

#include <cstdint>

namespace Prism {

class State;

// What the user changed in one frame.
struct ConfigurationChanges {
    bool user = false;
    bool resolution = false;
    bool enhancement = false;
    bool emulator = false;
};

// The colour format seen when the tab was first drawn; 3 until then.
extern int32_t firstColorFormat;

void drawConfigurationTab(State& state, int graphicsAPI, ConfigurationChanges& changes);
// After the inspector's mutex is released: multisampling rebuilt when the
// sample count changed, the user configuration saved, validated and copied
// with its flags, the enhancement and emulator records copied, each only
// when its flag is raised.
void handOverConfigurationChanges(State& state, const ConfigurationChanges& changes, uint32_t previousSampleCount);

} // namespace Prism
