// The synthetic cartridge's audio data played by the game's own code: the
// bank's sounds through the translated microcode's ADPCM decoder with the
// cartridge's microcode data, every sound id and every music through the
// sound layer, the sequence player, the synthesizer with its reverb and the
// microcode, as the audio manager drives them frame by frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "audio_data.h"
#include "audio_microcode.h"
#include "cartridge_boot.h"
#include "game_fixture.h"

namespace {

using namespace zbc::test;
namespace cart = zbc::cartridge;
namespace audio = zbc::cartridge::audio;

const cart::Cartridge& the_cartridge() {
    static const cart::Cartridge rom = cart::build_cartridge();
    return rom;
}

constexpr uint32_t heap_record = 0x800CCB90, heap_base = 0x80200000, heap_length = 0x80000;
constexpr uint32_t synth_driver = 0x800DC778, seqp_config = 0x800D2A48;
constexpr uint32_t bss_start = 0x800AF600, bss_end = 0x800E7CF0;
constexpr uint32_t list_vram = 0x80300000, count_vram = 0x80302000, output_vram = 0x80304000;

// Routines of the start-up, the sound layer and the audio manager's frame.
constexpr uint32_t heap_init = 0x80065570, synth_init = 0x8005D2F0, seqp_setup = 0x8000540C,
                   sound_bank_load = 0x80005374, synth_audio_frame = 0x8005DC60, sample_cache_age = 0x800057C0,
                   sound_play = 0x800064C0, music_play = 0x800067C8, sound_update = 0x80005F7C,
                   sound_reset = 0x80005EC0, seqp_channel_count = 0x8005A4E4, pi_dma_transfer = 0x80006B0C;
constexpr uint32_t sound_on = 0x801D2079, music_state = 0x800E7760, tv_type = 0x80000300;

// The game's sound start-up on the cartridge's data, as sound_init makes it
// but without the manager's thread: this test plays the manager.
class CartridgeSound : public GameTest {
protected:
    CartridgeSound() {
        // The ROM loader the bank's load waits in, done at once (no OS layer
        // runs here).
        install_entry_fake(pi_dma_transfer).behaves([](uint8_t* rdram, recomp_context* ctx) {
            const std::vector<uint8_t>& image = the_cartridge().image();
            for (uint32_t i = 0; i < (uint32_t)ctx->r6; i++) {
                recomp::guest_write_u8(rdram, (uint32_t)ctx->r5 + i, image.at((uint32_t)ctx->r4 + i));
            }
        });
        recomp::set_rsp_callbacks({[](const oslayer::OSTask*) -> recomp::RspUcodeFunc* { return aspMain; }});
        boot();
    }

    // What the boot leaves: the code area's first megabyte copied, its BSS
    // cleared, the image the cartridge; then the sound start-up.
    void boot() {
        load_cartridge(rdram(), the_cartridge());
        mem.fill(bss_start, bss_end - bss_start, 0);
        mem.fill(heap_base, heap_length, 0);
        // The boot word the runtime leaves: an NTSC console, 60 frames a second.
        mem.set_u32(tv_type, 1);
        mem.set_u32(seqp_config + 0x20, audio::effect_table);
        mem.set_u32(seqp_config + 0x24, audio::effect_priorities);
        mem.set_u32(audio::synth_config + 0x18, audio::output_rate);
        mem.set_u32(seqp_config + 0x04, 32);
        mem.set_u32(seqp_config + 0x0C, 12);
        call(heap_init, {heap_record, heap_base, heap_length});
        mem.set_u32(audio::synth_config + 0x10, 0x80005680);
        mem.set_u32(audio::synth_config + 0x14, heap_record);
        call(synth_init, {synth_driver, audio::synth_config});
        call(seqp_setup, {seqp_config, 0x8000});
        call(sound_bank_load, {audio::sound_bank_rom, audio::sound_bank_size, audio::sample_data_rom});
        mem.set_u8(sound_on, 1);
        call(sound_reset);
    }

    // One video frame: the sound layer's update, then the audio manager's
    // long frame run through the microcode; returns its samples.
    std::vector<int16_t> frame() {
        call(sound_update);
        const uint32_t end =
            v0(call(synth_audio_frame, {list_vram, count_vram, output_vram & 0x1FFFFFFF, 736}));
        max_list_bytes = std::max(max_list_bytes, end - list_vram);
        EXPECT_TRUE(run_audio_list(rdram(), list_vram, end - list_vram));
        call(sample_cache_age);
        return guest_samples(rdram(), output_vram, 736 * 2);
    }

    std::vector<int16_t> frames(int count) {
        std::vector<int16_t> all;
        for (int i = 0; i < count; i++) {
            std::vector<int16_t> f = frame();
            all.insert(all.end(), f.begin(), f.end());
        }
        return all;
    }

    // Big-endian 16-bit samples the microcode saved.
    std::vector<int16_t> guest_be_samples(uint32_t at, uint32_t count) const {
        std::vector<int16_t> out;
        const std::vector<uint8_t> bytes = mem.read_be_bytes(at, 2 * count);
        for (uint32_t i = 0; i < count; i++) out.push_back((int16_t)(bytes[2 * i] << 8 | bytes[2 * i + 1]));
        return out;
    }

    uint32_t max_list_bytes = 0;
};

int32_t peak(const std::vector<int16_t>& samples) {
    int32_t p = 0;
    for (int16_t s : samples) p = std::max(p, std::abs((int32_t)s));
    return p;
}

// Each sound of the bank through the microcode's ADPCM decoder, sixteen
// frames per command as the synthesizer lists them, decodes to exactly what
// the encoder meant, and that follows the waveform it was made from.
TEST_F(CartridgeSound, EveryBankSoundDecodesInTheMicrocodeAsEncodedAndFollowsItsWaveform) {
    constexpr uint32_t codebook = 0x80310000, samples = 0x80320000, state = 0x80330000, decoded = 0x80340000;
    constexpr uint32_t output_offset = 0x200;
    for (const audio::BankSound& sound : audio::bank_sounds()) {
        uint32_t at = codebook;
        for (const audio::AdpcmPredictor& p : sound.book) {
            for (int16_t c : p) {
                mem.set_u16(at, (uint16_t)c);
                at += 2;
            }
        }
        mem.write_be_bytes(samples, sound.adpcm.frames);
        std::vector<AudioCommandWords> list;
        const uint32_t frame_count = (uint32_t)sound.adpcm.frames.size() / 9;
        for (uint32_t f = 0; f < frame_count; f += 16) {
            const uint32_t n = std::min(16u, frame_count - f);
            const uint32_t from = samples + 9 * f, skew = from & 7;
            list.push_back(audio_command(cmd_load_codebook, (uint32_t)sound.book.size() * 32, codebook & 0xFFFFFF));
            list.push_back(audio_command(cmd_load, ((n * 9 + skew + 7) & ~7u) << 12, (from - skew) & 0xFFFFFF));
            list.push_back(audio_command(cmd_adpcm, state & 0xFFFFFF,
                                         (f == 0 ? 1u : 0u) << 28 | (n * 32) << 16 | skew << 12 | output_offset));
            list.push_back(audio_command(cmd_save, (output_offset + 32) | (n * 32) << 12, (decoded + 32 * f) & 0xFFFFFF));
        }
        place_audio_list(rdram(), list);
        ASSERT_TRUE(run_audio_list(rdram(), audio_list_vram, (uint32_t)list.size() * 8)) << sound.name;
        const std::vector<int16_t> got = guest_be_samples(decoded, (uint32_t)sound.pcm.size());
        EXPECT_EQ(got, sound.adpcm.decoded) << sound.name;
        // Within a tenth of the waveform's level: four bits a sample.
        double error = 0, level = 0;
        for (size_t i = 0; i < got.size(); i++) {
            error += std::pow((double)got[i] - sound.pcm[i], 2);
            level += std::pow((double)sound.pcm[i], 2);
        }
        EXPECT_LT(std::sqrt(error / level), 0.1) << sound.name;
    }
}

// No two sounds of the bank share a waveform: over their first 384 samples
// (a whole loop of each tone) none follows another closely, whatever the
// offset of one against the other within a short window.
TEST(CartridgeBank, NoTwoSoundsShareAWaveform) {
    const std::vector<audio::BankSound>& sounds = audio::bank_sounds();
    constexpr size_t span = 384;
    auto likeness = [&](const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
        double best = 0;
        for (size_t shift = 0; shift < 64; shift++) {
            double ab = 0, aa = 0, bb = 0;
            for (size_t i = 0; i + shift < span; i++) {
                ab += (double)a[i] * b[i + shift];
                aa += (double)a[i] * a[i];
                bb += (double)b[i + shift] * b[i + shift];
            }
            best = std::max(best, std::abs(ab) / std::sqrt(aa * bb));
        }
        return best;
    };
    for (size_t i = 0; i < sounds.size(); i++) {
        for (size_t j = i + 1; j < sounds.size(); j++) {
            EXPECT_LT(likeness(sounds[i].adpcm.decoded, sounds[j].adpcm.decoded), 0.9)
                << sounds[i].name << " and " << sounds[j].name;
        }
    }
}

// The sound layer's channel record of a sound id's centre channel.
uint32_t channel_state(const GuestMemory& mem, uint32_t sound_id) {
    return mem.u32(0x800C3DF0 + 32 * mem.u8(audio::centre_sounds + 2 * sound_id));
}

double rms_of(const std::vector<int16_t>& samples, size_t from) {
    return rms(std::vector<int16_t>(samples.begin() + (ptrdiff_t)std::min(from, samples.size()), samples.end()));
}

// Every sound id, requested as the menus and matches request them, plays its
// phrase audibly and ends by itself; no two sound alike.
TEST_F(CartridgeSound, EverySoundIdPlaysAPhraseOfItsOwnAndEnds) {
    std::set<std::vector<int16_t>> heard;
    for (uint32_t id = 0; id < audio::sound_id_count; id++) {
        if (id > 0) boot();
        ASSERT_EQ(v0(call(sound_play, {id})), 1u) << id;
        std::vector<int16_t> samples;
        int frames_played = 0;
        do {
            std::vector<int16_t> f = frame();
            samples.insert(samples.end(), f.begin(), f.end());
        } while (channel_state(mem, id) != 0 && ++frames_played < 120);
        EXPECT_LT(frames_played, 120) << "sound " << id << " never ends";
        EXPECT_GT(peak(samples), 2000) << "sound " << id;
        heard.insert(samples);
    }
    EXPECT_EQ(heard.size(), audio::sound_id_count);
    EXPECT_LE(max_list_bytes, 0x2000u);
}

// Every music plays its melody and bass for ever, each part on a channel of
// its own and audibly; no two pieces alike.
TEST_F(CartridgeSound, EveryMusicPlaysBothPartsAndKeepsPlaying) {
    std::set<std::vector<int16_t>> heard;
    for (uint32_t id = 0; id < audio::music_piece_count; id++) {
        if (id > 0) boot();
        ASSERT_EQ(v0(call(music_play, {id})), 1u) << id;
        const std::vector<int16_t> samples = frames(240);
        EXPECT_EQ(mem.u32(music_state), 3u) << "music " << id;
        for (uint32_t handle : {mem.u32(music_state + 4), mem.u32(music_state + 8)}) {
            EXPECT_EQ(v0(call(seqp_channel_count, {handle})), 1u) << "music " << id;
        }
        // The last two seconds, well past the first notes.
        EXPECT_GT(rms_of(samples, 120 * 736 * 2), 1000.0) << "music " << id;
        heard.insert(samples);
    }
    EXPECT_EQ(heard.size(), audio::music_piece_count);
}

// The reverb rings on after a tone has stopped, then dies away to silence.
TEST_F(CartridgeSound, TheReverbRingsOnAfterASoundStopsThenFallsSilent) {
    constexpr uint32_t rising_fifth = 1;
    ASSERT_EQ(v0(call(sound_play, {rising_fifth})), 1u);
    for (int i = 0; i < 120 && (i < 2 || channel_state(mem, rising_fifth) != 0); i++) frame();
    ASSERT_EQ(channel_state(mem, rising_fifth), 0u);
    // The voice's last ramp lies in the frame after the end.
    frame();
    EXPECT_GT(peak(frames(3)), 100);
    frames(150);
    EXPECT_EQ(peak(frames(2)), 0);
}

// The busiest frame the sound layer makes (a music's two parts and an effect
// on each of its ten channels, a voice each) keeps its command list within
// the manager's 0x2000-byte buffer.
TEST_F(CartridgeSound, EveryVoiceSoundingAtOnceFitsTheFrameListBuffer) {
    call(music_play, {11});
    frame();
    frame();
    for (uint32_t id = 0; id < 10; id++) ASSERT_EQ(v0(call(sound_play, {id})), 1u);
    int busiest = 0;
    for (int i = 0; i < 20; i++) {
        frame();
        int sounding = 0;
        const uint32_t bus = mem.u32(synth_driver + 0x40);
        for (int v = 0; v < audio::physical_voices; v++) {
            sounding += mem.u32(mem.u32(mem.u32(bus + 0x1C) + 4 * (uint32_t)v) + 0x84) != 0 ? 1 : 0;
        }
        busiest = std::max(busiest, sounding);
    }
    EXPECT_EQ(busiest, 12);
    EXPECT_LE(max_list_bytes, 0x2000u);
}

// The cartridge's reverb lists only commands the microcode has: through a
// music with effects on every channel, no frame's list holds a pole filter
// (command 14, which a reverb section with a cutoff writes), and a list that
// held one would not pass unnoticed: the cartridge's dispatch entry 14 is no
// entry point, so its task ends there with the microcode's report.
TEST_F(CartridgeSound, TheReverbWritesNoPoleFilterAndOneWouldEndItsTask) {
    call(music_play, {11});
    for (uint32_t id = 0; id < 10; id++) ASSERT_EQ(v0(call(sound_play, {id})), 1u);
    std::set<uint32_t> numbers;
    for (int i = 0; i < 30; i++) {
        call(sound_update);
        const uint32_t end = v0(call(synth_audio_frame, {list_vram, count_vram, output_vram & 0x1FFFFFFF, 736}));
        for (uint32_t at = list_vram; at < end; at += 8) numbers.insert(mem.u32(at) >> 24 & 0x7F);
        ASSERT_TRUE(run_audio_list(rdram(), list_vram, end - list_vram)) << "frame " << i;
        call(sample_cache_age);
    }
    EXPECT_EQ(numbers.count(14), 0u) << "a pole filter in the reverb's lists";

    // A pole filter and a clear after it: the task stops at the filter.
    mem.set_u32(list_vram, 0x0E000000);
    mem.set_u32(list_vram + 4, 0x01000000);
    mem.set_u32(list_vram + 8, 0x02000000);
    mem.set_u32(list_vram + 12, 0x00000010);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const bool done = run_audio_list(rdram(), list_vram, 16);
    const std::string report = testing::internal::GetCapturedStdout();
    const std::string warning = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(done);
    EXPECT_EQ(report.rfind("Unhandled jump target 0x", 0), 0u) << report;
    EXPECT_NE(warning.find("exit_reason: " + std::to_string(rsp::exit_unhandled_jump)), std::string::npos) << warning;
}

} // namespace
