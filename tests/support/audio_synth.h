// The game's synthesizer set up in guest memory the way the audio manager's
// start-up builds it, with synthetic game data: constants, pan table, an
// audio heap, fake sample-DMA routines and ADPCM wave tables built here.
// The game's section must be loaded (the routines are called by address).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "guest_call.h"

namespace zbc::test {

// A 16-sample ADPCM frame: the header byte (scale << 4 | predictor) and 16
// residual nibbles (-8..7).
struct AdpcmFrame {
    uint8_t header;
    int8_t residuals[16];
};

// An ADPCM frame of one residual value throughout.
AdpcmFrame steady_adpcm_frame(uint8_t scale, int8_t residual);

struct WaveLoopShape {
    int32_t start;
    int32_t end;
    int32_t count;
};

class SynthScene {
public:
    // The audio manager's own addresses.
    static constexpr uint32_t config = 0x8007DEF0;
    static constexpr uint32_t heap = 0x800CCB90;
    static constexpr uint32_t driver = 0x800DC778;
    static constexpr uint32_t heap_base = 0x80200000, heap_length = 0x80000;
    static constexpr uint32_t dma_new_vram = 0x80005680, dma_callback_vram = 0x800054E0;
    // Sample data: the cartridge address the wave tables name and where the
    // fake DMA callback finds the bytes in guest memory.
    static constexpr uint32_t sample_rom = 0x00F00000, sample_ram = 0x80400000;
    // Records of the test: the player, virtual voices, wave tables.
    static constexpr uint32_t player = 0x80480000, player_handler_vram = 0x80480F00;
    static constexpr uint32_t voice_records = 0x80481000, voice_config = 0x80481F00;
    static constexpr uint32_t wave_records = 0x80482000;
    static constexpr uint32_t output_rate = 44100;

    // Plants the constants, installs the fake DMA routines, fills the
    // configuration and builds the synthesizer (audio_heap_init, synth_init).
    // A non-zero effect type builds a reverb unit from the table the type
    // names (plant_reverb_table puts one there; type 6 reads `own_table`).
    // The heap may lie elsewhere than the game's 0x80200000, where the OS
    // harness keeps its own records.
    SynthScene(uint8_t* rdram, int32_t voices, int32_t updates, uint8_t effect_type = 0, uint32_t own_table = 0,
               uint32_t heap_at = heap_base);

    uint8_t* rdram() const { return rdram_; }
    // The n-th physical voice (in allocation-array order).
    uint32_t pvoice(int32_t n) const;
    // The n-th virtual voice record of the test.
    static uint32_t voice(int32_t n) { return voice_records + 32 * (uint32_t)n; }

    // Registers a player whose handler runs `handler` each time it is due
    // and returns the time to its next call (microseconds). Without one the
    // player is never due.
    void add_player(std::function<uint32_t()> handler = {});

    // A wave table of ADPCM frames (order 2, one predictor, the codebook's
    // coefficients given as 16 s16 values) placed in sample memory at
    // `sample_offset`. Returns its guest address.
    uint32_t adpcm_wave(int32_t index, const std::vector<AdpcmFrame>& frames, uint32_t sample_offset,
                        const std::vector<int16_t>& coefficients, const WaveLoopShape* loop = nullptr);

    // Allocates virtual voice n with the priority and unity-pitch flag;
    // returns synth_alloc_voice's result.
    uint32_t alloc_voice(int32_t n, int16_t priority, bool unity_pitch);
    // Calls a routine with the voice as a0 (and a1, a2).
    void voice_call(uint32_t vram, int32_t n, uint32_t a1 = 0, uint32_t a2 = 0);

    void set_param_time(int64_t samples);
    int64_t sample_clock() const;

    // One frame: synth_audio_frame into the list buffer, the output going
    // to `output`. Returns the command words and the end pointer.
    struct Frame {
        std::vector<std::pair<uint32_t, uint32_t>> commands;
        uint32_t end;
        uint32_t count;
    };
    static constexpr uint32_t list_vram = 0x80490000, count_vram = 0x8048FFF0, output_vram = 0x804A0000;
    Frame frame(uint32_t samples, uint32_t list = list_vram);

    // A call from inside a player's handler, on a stack below the running
    // frame's.
    recomp_context nested_call(uint32_t vram, std::initializer_list<uint32_t> args);

private:
    uint8_t* rdram_;
};

// One section of a reverb parameter table, in the table's word order.
struct ReverbSectionWords {
    int32_t input, output, fbcoef, ffcoef, gain, rate, depth, cutoff;
};
// Writes a reverb parameter table at `table`: section count, line length
// (samples), then eight words per section.
void plant_reverb_table(uint8_t* rdram, uint32_t table, int32_t length, const std::vector<ReverbSectionWords>& sections);
// The guest address of the game's parameter table for an effect type (1-5;
// every other type but 6 reads the fallback table).
uint32_t reverb_table_of_type(uint8_t type);

// The pan table entry the scene plants at x (0..127): a constant-power law.
int16_t scene_pan_gain(int32_t x);

} // namespace zbc::test
