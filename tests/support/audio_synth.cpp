#include "audio_synth.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <iterator>

namespace zbc::test {

namespace {

constexpr uint32_t synth_init_vram = 0x8005D2F0;
constexpr uint32_t synth_add_player_vram = 0x8005D370;
constexpr uint32_t synth_alloc_voice_vram = 0x8005D3D0;
constexpr uint32_t synth_audio_frame_vram = 0x8005DC60;
constexpr uint32_t audio_heap_init_vram = 0x80065570;
constexpr uint32_t cache_flag_vram = 0x800C38D0;
constexpr uint32_t pan_table_vram = 0x800A6250;
constexpr uint32_t synth_globals_vram = 0x800A60B0;
constexpr uint32_t sound_bank_rom = 0x6EFF00, sound_bank_size = 0x2E00, sound_sample_data_rom = 0x6F2D00;
constexpr uint32_t microcode_data_vram = 0x800A82B0, microcode_data_size = 0x800;
constexpr uint16_t microcode_dispatch_entries[16] = {
    0x10EC, 0x139C, 0x119C, 0x1A64, 0x11C8, 0x17EC, 0x1208, 0x10EC,
    0x10EC, 0x127C, 0x1348, 0x1248, 0x1C84, 0x12D4, 0x10EC, 0x1384,
};
constexpr int32_t sound_start_up_voices = 16, sound_start_up_updates = 64;
constexpr uint32_t audio_frame_counter_vram = 0x8007DF40, audio_flags_vram = 0x8007DF4C;
constexpr uint32_t audio_event_callback_vram = 0x8007DF50;
constexpr uint32_t nested_stack_top = 0x807C0000;

void set_f64(uint8_t* rdram, uint32_t vram, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    recomp::guest_write_u64(rdram, vram, bits);
}

// The constants the synthesizer reads from the game's data.
constexpr SynthDataConstant synth_data_constants[] = {
    {0x800AEE10, 1000000.0}, // microseconds
    {0x800AEE18, 0.5},
    {0x800AEE20, 1000000.0},
    {0x800AEE28, 0.5},
    {0x800AEED8, 1.0},
    {0x800AEEE0, 8.0}, // the envelope moves in steps of 8 samples
    {0x800AEEE8, 65536.0},
    {0x800AEEF0, 2147483648.0},
    {0x800AEF00, 1.99996},
    // The reverb's constants: depth scale and span of construction and of
    // the parameter handler, unity pitch of a modulated tap, low-pass scale,
    // and the modulator's wrap, period and centre.
    {0x800AEE48, 1000.0},
    {0x800AEE50, 4096.0},
    {0x800AEF30, 500.0},
    {0x800AEF38, 2048.0},
    {0x800AEF40, 1.0},
    {0x800AF0F0, 16384.0},
    {0x800AF2A8, 1.0},
    {0x800AF2B0, 2.0},
    {0x800AF2B8, 0.5},
};

void plant_constants(uint8_t* rdram) {
    for (const SynthDataConstant& constant : synth_data_constants) {
        set_f64(rdram, constant.vram, constant.value);
    }
    for (int32_t x = 0; x < 128; x++) {
        recomp::guest_write_u16(rdram, pan_table_vram + 2 * (uint32_t)x, (uint16_t)scene_pan_gain(x));
    }
}

} // namespace

int16_t scene_pan_gain(int32_t x) {
    return (int16_t)std::lround(32767.0 * std::cos((double)x * M_PI / 254.0));
}

RomBuilder& plant_sound_start_up_data(RomBuilder& rom) {
    for (const SynthDataConstant& constant : synth_data_constants) {
        uint64_t bits;
        std::memcpy(&bits, &constant.value, sizeof(bits));
        rom.code_word(constant.vram, (uint32_t)(bits >> 32)).code_word(constant.vram + 4, (uint32_t)bits);
    }
    for (int32_t x = 0; x < 128; x += 2) {
        rom.code_word(pan_table_vram + 2 * (uint32_t)x,
                      (uint32_t)(uint16_t)scene_pan_gain(x) << 16 | (uint16_t)scene_pan_gain(x + 1));
    }
    // The audio manager's words as the game's data holds them: no frame made,
    // the reset counter at 0 and no event callback. The manager thread
    // outranks the main thread, so a retrace that comes while the main
    // thread is still between starting it and setting the callback makes a
    // frame that reads the callback word as it is in the image; with the
    // pattern there (and a counter that is not 0) it called that as a
    // routine.
    rom.code_word(audio_frame_counter_vram, 0).code_word(audio_flags_vram, 0).code_word(audio_event_callback_vram, 0);
    // Neither synthesizer record set yet, so that synth_init builds one.
    rom.code_word(synth_globals_vram, 0).code_word(synth_globals_vram + 4, 0);
    // A synthesizer without effects and with few voices; the sequence
    // player's 32 channels take what voices there are.
    constexpr uint32_t config = SynthScene::config;
    for (uint32_t offset = 0; offset < 0x24; offset += 4) {
        rom.code_word(config + offset, 0);
    }
    rom.code_word(config + 0x04, sound_start_up_voices).code_word(config + 0x08, sound_start_up_updates);
    // The audio microcode's data, which the audio tasks load into DMEM: its
    // dispatch table (the entry point of each command number the game's lists
    // use) and nothing else, so resampling reads zero coefficients.
    for (uint32_t offset = 0; offset < microcode_data_size; offset += 4) {
        rom.code_word(microcode_data_vram + offset, 0);
    }
    for (uint32_t n = 0; n < std::size(microcode_dispatch_entries); n += 2) {
        rom.code_word(microcode_data_vram + 2 * n,
                      (uint32_t)microcode_dispatch_entries[n] << 16 | microcode_dispatch_entries[n + 1]);
    }
    // An empty sound bank: no sounds, no tables, not yet prepared. The sample
    // data behind it is empty too, but the cartridge must reach it.
    rom.resize(std::max<size_t>(rom.big_endian().size(), sound_sample_data_rom));
    for (uint32_t offset = 0; offset < sound_bank_size; offset += 4) {
        rom.word_at(sound_bank_rom + offset, 0);
    }
    return rom;
}

AdpcmFrame steady_adpcm_frame(uint8_t scale, int8_t residual) {
    AdpcmFrame frame{(uint8_t)(scale << 4), {}};
    for (int8_t& r : frame.residuals) r = residual;
    return frame;
}

void plant_reverb_table(uint8_t* rdram, uint32_t table, int32_t length, const std::vector<ReverbSectionWords>& sections) {
    recomp::guest_write_u32(rdram, table, (uint32_t)sections.size());
    recomp::guest_write_u32(rdram, table + 4, (uint32_t)length);
    uint32_t at = table + 8;
    for (const ReverbSectionWords& s : sections) {
        for (int32_t word : {s.input, s.output, s.fbcoef, s.ffcoef, s.gain, s.rate, s.depth, s.cutoff}) {
            recomp::guest_write_u32(rdram, at, (uint32_t)word);
            at += 4;
        }
    }
}

uint32_t reverb_table_of_type(uint8_t type) {
    constexpr uint32_t tables[] = {0, 0x800A60C0, 0x800A6128, 0x800A61D8, 0x800A6200, 0x800A61B0};
    return type >= 1 && type <= 5 ? tables[type] : 0x800A6228;
}

SynthScene::SynthScene(uint8_t* rdram, int32_t voices, int32_t updates, uint8_t effect_type, uint32_t own_table,
                       uint32_t heap_at)
    : rdram_(rdram) {
    plant_constants(rdram);
    install_fake(dma_new_vram).behaves([](uint8_t* mem, recomp_context* ctx) {
        recomp::guest_write_u32(mem, (uint32_t)ctx->r4, cache_flag_vram);
        ctx->r2 = (gpr)(int64_t)(int32_t)dma_callback_vram;
    });
    install_fake(dma_callback_vram).behaves([](uint8_t*, recomp_context* ctx) {
        uint32_t rom = (uint32_t)ctx->r4;
        ctx->r2 = (gpr)(int64_t)(int32_t)((sample_ram + (rom - sample_rom)) & 0x1FFFFFFF);
    });
    recomp::guest_write_u32(rdram, config + 0x04, (uint32_t)voices);
    recomp::guest_write_u32(rdram, config + 0x08, (uint32_t)updates);
    recomp::guest_write_u32(rdram, config + 0x10, dma_new_vram);
    recomp::guest_write_u32(rdram, config + 0x14, heap);
    recomp::guest_write_u32(rdram, config + 0x18, output_rate);
    recomp::guest_write_u8(rdram, config + 0x1C, effect_type);
    recomp::guest_write_u32(rdram, config + 0x20, own_table);
    call_guest(rdram, audio_heap_init_vram, {heap, heap_at, heap_length});
    call_guest(rdram, synth_init_vram, {driver, config});
}

uint32_t SynthScene::pvoice(int32_t n) const {
    uint32_t bus = recomp::guest_read_u32(rdram_, driver + 0x40);
    return recomp::guest_read_u32(rdram_, recomp::guest_read_u32(rdram_, bus + 0x1C) + 4 * (uint32_t)n);
}

void SynthScene::add_player(std::function<uint32_t()> handler) {
    recomp::guest_write_u32(rdram_, player + 0x08, player_handler_vram);
    bool due = static_cast<bool>(handler);
    install_fake(player_handler_vram).behaves([handler](uint8_t*, recomp_context* ctx) {
        ctx->r2 = (gpr)(int64_t)(int32_t)handler();
    });
    call_guest(rdram_, synth_add_player_vram, {player});
    if (!due) {
        recomp::guest_write_u64(rdram_, player + 0x10, (uint64_t)1 << 60);
    }
}

uint32_t SynthScene::adpcm_wave(int32_t index, const std::vector<AdpcmFrame>& frames, uint32_t sample_offset,
                                const std::vector<int16_t>& coefficients, const WaveLoopShape* loop) {
    uint32_t wave = wave_records + 0x100 * (uint32_t)index;
    uint32_t loop_record = wave + 0x20, codebook = wave + 0x60;
    uint32_t at = sample_ram + sample_offset;
    for (const AdpcmFrame& frame : frames) {
        recomp::guest_write_u8(rdram_, at++, frame.header);
        for (int i = 0; i < 16; i += 2) {
            recomp::guest_write_u8(rdram_, at++,
                                   (uint8_t)((frame.residuals[i] & 0xF) << 4 | (frame.residuals[i + 1] & 0xF)));
        }
    }
    recomp::guest_write_u32(rdram_, wave + 0x00, sample_rom + sample_offset);
    recomp::guest_write_u32(rdram_, wave + 0x04, (uint32_t)frames.size() * 9);
    recomp::guest_write_u8(rdram_, wave + 0x08, 0);
    recomp::guest_write_u32(rdram_, wave + 0x0C, loop != nullptr ? loop_record : 0);
    recomp::guest_write_u32(rdram_, wave + 0x10, codebook);
    if (loop != nullptr) {
        recomp::guest_write_u32(rdram_, loop_record + 0, (uint32_t)loop->start);
        recomp::guest_write_u32(rdram_, loop_record + 4, (uint32_t)loop->end);
        recomp::guest_write_u32(rdram_, loop_record + 8, (uint32_t)loop->count);
        for (uint32_t i = 0; i < 32; i++) {
            recomp::guest_write_u8(rdram_, loop_record + 0x0C + i, (uint8_t)(0xA0 + i));
        }
    }
    recomp::guest_write_u32(rdram_, codebook + 0, 2);
    recomp::guest_write_u32(rdram_, codebook + 4, 1);
    for (size_t i = 0; i < 16; i++) {
        recomp::guest_write_u16(rdram_, codebook + 8 + 2 * (uint32_t)i,
                                (uint16_t)(i < coefficients.size() ? coefficients[i] : 0));
    }
    return wave;
}

uint32_t SynthScene::alloc_voice(int32_t n, int16_t priority, bool unity_pitch) {
    recomp::guest_write_u16(rdram_, voice_config + 0, (uint16_t)priority);
    recomp::guest_write_u16(rdram_, voice_config + 2, 0);
    recomp::guest_write_u8(rdram_, voice_config + 4, unity_pitch ? 1 : 0);
    return v0(call_guest(rdram_, synth_alloc_voice_vram, {voice(n), voice_config}));
}

void SynthScene::voice_call(uint32_t vram, int32_t n, uint32_t a1, uint32_t a2) {
    call_guest(rdram_, vram, {voice(n), a1, a2});
}

void SynthScene::set_param_time(int64_t samples) {
    recomp::guest_write_u64(rdram_, driver + 0x20, (uint64_t)samples);
}

int64_t SynthScene::sample_clock() const {
    return (int64_t)recomp::guest_read_u64(rdram_, driver + 0x28);
}

SynthScene::Frame SynthScene::frame(uint32_t samples, uint32_t list) {
    recomp_context ctx =
        call_guest(rdram_, synth_audio_frame_vram, {list, count_vram, output_vram & 0x1FFFFFFF, samples});
    Frame frame;
    frame.end = v0(ctx);
    frame.count = recomp::guest_read_u32(rdram_, count_vram);
    for (uint32_t at = list; at < frame.end; at += 8) {
        frame.commands.emplace_back(recomp::guest_read_u32(rdram_, at), recomp::guest_read_u32(rdram_, at + 4));
    }
    return frame;
}

recomp_context SynthScene::nested_call(uint32_t vram, std::initializer_list<uint32_t> args) {
    recomp_context ctx = make_call_context(rdram_, args, nested_stack_top);
    find_function_for_vram((int32_t)vram)(rdram_, &ctx);
    return ctx;
}

} // namespace zbc::test
