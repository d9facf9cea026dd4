// The synthesizer's command lists over fuzz-chosen wave tables (length, loop
// start, end and count, codebook shape), pitch, unity flag and envelope
// settings: the sound bank comes from the cartridge, and a voice playing any
// of it must list its commands without touching host memory it does not own.
#include "audio_synth.h"
#include "fuzz_support.h"

namespace {

constexpr uint32_t start_voice = 0x8005D8A0, set_pitch = 0x8005D730, set_volume = 0x8005D7D0, set_pan = 0x8005D690,
                   set_fx_mix = 0x8005D5F0;
constexpr uint32_t frame_samples[4] = {736, 552, 184, 0};

} // namespace

// Input: the wave table's length, loop start, end and count, codebook order
// and predictor count (bytes), the pitch ratio's bits, the unity flag, volume,
// ramp time, pan and send, the frame count (1-4), then the sample bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zbc::test::FuzzGuestMemory& g = zbc::test::game_guest_memory();
    zbc::test::FuzzInput input(data, size);
    g.clear();
    zbc::test::remove_all_fakes();
    zbc::test::SynthScene scene(g.rdram(), 2, 16);
    int32_t length = (int32_t)input.word();
    zbc::test::WaveLoopShape loop{(int32_t)input.word(), (int32_t)input.word(), (int32_t)input.word()};
    uint8_t order = input.byte(), predictors = input.byte();
    uint32_t pitch = input.word();
    bool unity = (input.byte() & 1) != 0;
    uint32_t volume = input.word(), ramp = input.word() & 0xFFFFF;
    uint8_t pan = input.byte(), send = input.byte();
    uint32_t frames = (input.byte() & 3) + 1;
    std::span<const uint8_t> samples = input.rest();

    std::vector<zbc::test::AdpcmFrame> adpcm(16, zbc::test::steady_adpcm_frame(1, 2));
    uint32_t wave = scene.adpcm_wave(0, adpcm, 0, {0x800, 0x400}, loop.count != 0 ? &loop : nullptr);
    g.memory().write_be_bytes(zbc::test::SynthScene::sample_ram, std::vector<uint8_t>(samples.begin(), samples.end()));
    g.memory().set_u32(wave + 0x04, (uint32_t)length);
    g.memory().set_u32(wave + 0x60, order);
    g.memory().set_u32(wave + 0x64, predictors);

    scene.add_player();
    scene.alloc_voice(0, 5, unity);
    scene.voice_call(start_voice, 0, wave);
    scene.voice_call(set_pitch, 0, pitch);
    scene.voice_call(set_volume, 0, volume, ramp);
    scene.voice_call(set_pan, 0, pan);
    scene.voice_call(set_fx_mix, 0, send);
    for (uint32_t f = 0; f < frames; f++) {
        zbc::test::SynthScene::Frame frame = scene.frame(frame_samples[f % 3]);
        if (frame.count != (frame.end - zbc::test::SynthScene::list_vram) / 8) {
            zbc::test::fuzz_failure("the command count differs from the list's length");
        }
    }
    return 0;
}
