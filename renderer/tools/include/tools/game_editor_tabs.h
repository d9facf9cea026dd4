// The "Textures" and "Render" tabs of the game editor window, and the
// actions of the Textures tab's buttons, apart so the order in which they run
// can be driven without drawing.
#pragma once

namespace Prism {

class State;

// The Textures tab's buttons pressed in one frame.
struct TexturesTabButtons {
    bool loadPack = false;
    bool loadDirectory = false;
    bool saveDirectory = false;
    // "Start dumping textures" or "Stop dumping textures".
    bool dump = false;
    bool removeUnused = false;
    bool unload = false;
    bool loadPacks = false;
    bool loadDirectories = false;
};

// At most one action of the first row runs, in the order of the fields;
// "Remove unused entries" and "Unload textures" act whenever pressed; at most
// one action of the second row runs, "Load packs" first.
void runTexturesTabActions(State& state, const TexturesTabButtons& buttons);
void drawTexturesTab(State& state);
void drawRenderTab(State& state, int graphicsAPI);

} // namespace Prism
