// Recording fakes of the game's sound interface, installed at the guest
// addresses of its routines: every sound and music request of a routine under
// test, in the order it was made.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zbc::test {

enum class SoundRoutine {
    sound_play,            // a0 sound
    sound_play_side,       // a0 sound, a1 side
    sound_play_fixed,      // a0 sound
    sound_stop_effects,    // none
    sound_channel_fade_out, // a0 channel
    music_play,            // a0 music
    music_stop,            // none
    music_fade_out_fast,   // none
    music_set_volume,      // a0 volume index
};

struct SoundRequest {
    SoundRoutine routine;
    // The routine's arguments (a0, a1); 0 where it takes none.
    uint32_t number = 0;
    uint32_t side = 0;

    bool operator==(const SoundRequest&) const = default;
};

// "sound_play_side(54, 1)", for failure messages.
std::string to_string(const SoundRequest& request);
void PrintTo(const SoundRequest& request, std::ostream* out);

// How callers reach the fakes: through the function table only (callers that
// call the sound routines by address), or also by direct calls, with the
// fakes jumped to from the linked routines' entries (install_entry_fake).
enum class SoundFakeReach { by_address, entry };

class SoundFakes {
public:
    // Installs the nine fakes; they answer 0 in v0.
    explicit SoundFakes(SoundFakeReach reach = SoundFakeReach::by_address);
    SoundFakes(const SoundFakes&) = delete;
    SoundFakes& operator=(const SoundFakes&) = delete;

    const std::vector<SoundRequest>& requests() const { return requests_; }
    void clear() { requests_.clear(); }

private:
    std::vector<SoundRequest> requests_;
};

} // namespace zbc::test
