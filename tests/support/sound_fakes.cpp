#include "sound_fakes.h"

#include <ostream>

#include "guest_call.h"

namespace zbc::test {

namespace {

struct SoundEntry {
    SoundRoutine routine;
    const char* name;
    uint32_t vram;
    int arguments;
};

// Indexed by SoundRoutine.
constexpr SoundEntry sound_entries[] = {
    {SoundRoutine::sound_play, "sound_play", 0x800064C0, 1},
    {SoundRoutine::sound_play_side, "sound_play_side", 0x8000637C, 2},
    {SoundRoutine::sound_play_fixed, "sound_play_fixed", 0x80006538, 1},
    {SoundRoutine::sound_stop_effects, "sound_stop_effects", 0x80006708, 0},
    {SoundRoutine::sound_channel_fade_out, "sound_channel_fade_out", 0x800067B0, 1},
    {SoundRoutine::music_play, "music_play", 0x800067C8, 1},
    {SoundRoutine::music_stop, "music_stop", 0x80006944, 0},
    {SoundRoutine::music_fade_out_fast, "music_fade_out_fast", 0x80006998, 0},
    {SoundRoutine::music_set_volume, "music_set_volume", 0x80006A78, 1},
};

} // namespace

std::string to_string(const SoundRequest& request) {
    const SoundEntry& entry = sound_entries[(int)request.routine];
    std::string text = std::string(entry.name) + "(";
    if (entry.arguments >= 1) {
        text += std::to_string(request.number);
    }
    if (entry.arguments >= 2) {
        text += ", " + std::to_string(request.side);
    }
    return text + ")";
}

void PrintTo(const SoundRequest& request, std::ostream* out) {
    *out << to_string(request);
}

SoundFakes::SoundFakes(SoundFakeReach reach) {
    for (const SoundEntry& entry : sound_entries) {
        FakeFunction& fake = reach == SoundFakeReach::entry ? install_entry_fake(entry.vram) : install_fake(entry.vram);
        fake.behaves([this, entry](uint8_t*, recomp_context* ctx) {
            SoundRequest request{entry.routine};
            if (entry.arguments >= 1) {
                request.number = (uint32_t)ctx->r4;
            }
            if (entry.arguments >= 2) {
                request.side = (uint32_t)ctx->r5;
            }
            requests_.push_back(request);
            ctx->r2 = 0;
        });
    }
}

} // namespace zbc::test
