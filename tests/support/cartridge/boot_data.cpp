// What the boot, the frame pipeline and the start-up notice read from the
// game's data: the mode table, the notice page, the microcode table, the
// static display lists, the video modes, the video-interface context and the
// cold-start block of records.
#include <array>
#include <string>

#include "cartridge.h"
#include "microcode_prefix.h"
#include "planting.h"

namespace zbc::cartridge {

namespace {

constexpr uint32_t mode_table = 0x80079560;
constexpr uint32_t transition_control = 0x80000D14;
constexpr uint32_t notice_lines = 0x8007956C, notice_short_a = 0x800795CC, notice_short_b = 0x800795D4;
constexpr uint32_t microcode_table = 0x800795F0, frame_microcode = 7;
constexpr const char* frame_microcode_build = "S2DEX 1.07";
constexpr uint32_t frame_microcode_text_bytes = 0x17E0, frame_microcode_data_bytes = 0x800;
constexpr uint32_t video_modes = 0x800A6EC0, video_mode_size = 80;
constexpr uint32_t vi_next_context = 0x800A80F4;
constexpr uint32_t initial_video_mode = 0x800A8110;
constexpr uint32_t cold_start_rom = 0x00133230, records_tables = 4, records_rows = 10;

// The notice page: 24 lines at 8-pixel steps from (24, 24) and two short
// texts that the page repeats at eight places over them: "*ZBC*" at
// column 7 of line 0, column 25 of lines 1 and 5 and column 6 of line 15,
// "SYNTHETIC" at column 24 of lines 7 and 9, 22 of line 18 and 18 of line
// 21 (a column is 8 pixels). Every line leaves a blank column before each
// short text on it and none reaches under one, so that each glyph of the
// page stands alone and a misdrawn one shows.
const std::array<const char*, 24> notice_text = {
    "NOTICE",
    "ZORVANE BLOKKO CRUCIBLES",
    "THIS CARTRIDGE IS SYNTHETIC:",
    "EVERY PICTURE, TABLE AND SOUND",
    "IN IT WAS GENERATED FOR THE",
    "TESTS OF THE PORT.",
    "",
    "0123456789 ABCDEFGHIJKL",
    "MNOPQRSTUVWXYZ .,:!?-+/()",
    "",
    "", "", "", "", "", "", "", "", "", "", "", "",
    "PRESS START",
    "",
};

// The console's NTSC low-resolution anti-aliased mode (320x240, 16-bit).
void plant_video_mode(Cartridge& rom, uint32_t at) {
    const uint32_t words[20] = {2,          0x311E,     320, 0x03E52239, 0x20D,      0x0C15, 0x0C150C15,
                                0x006C02EC, 0x200,      0,   0x280,      0x400,      0x002501FF, 0x000E0204,
                                2,          0x280,      0x400, 0x002501FF, 0x000E0204, 2};
    for (uint32_t i = 0; i < 20; i++) {
        rom.code_u32(at + 4 * i, i == 0 ? 0x02000000 : words[i]);
    }
}

} // namespace

void plant_static_display_list(Cartridge& rom, uint32_t at) {
    // Sync, then the one-cycle mode the 2D routines expect, then the end.
    const uint32_t words[] = {0xE7000000, 0, 0xBA001402, 0, 0xB8000000, 0};
    for (uint32_t i = 0; i < std::size(words); i++) {
        rom.code_u32(at + 4 * i, words[i]);
    }
}

void plant_boot(Cartridge& rom) {
    // Entry 0 with a controller, entry 1 without: the notice page either way.
    rom.code_u32(mode_table, transition_control);
    rom.code_u32(mode_table + 4, transition_control);

    for (uint32_t i = 0; i < notice_text.size(); i++) {
        rom.code_u32(notice_lines + 4 * i, rom.code_string(notice_text[i]));
    }
    const std::string short_a = "*ZBC*", short_b = "SYNTHETIC";
    rom.code_bytes(notice_short_a, as_bytes_with_nul(short_a));
    rom.code_bytes(notice_short_b, as_bytes_with_nul(short_b));

    // The frame tasks' microcode entry: blocks that the renderer takes for
    // the 2D sprite microcode of the first version, whose command set the
    // game's display lists use. The task loads 2048 bytes of data.
    const uint32_t text = rom.code_allocate(frame_microcode_text_bytes, 16);
    const uint32_t data = rom.code_allocate(frame_microcode_data_bytes, 16);
    plant_identified_microcode(rom, text, data, frame_microcode_build);
    rom.code_u32(microcode_table + 8 * frame_microcode, text);
    rom.code_u32(microcode_table + 8 * frame_microcode + 4, data);

    // The set-up lists each frame calls first: 0x800797A8 is one command
    // that runs on into the list at 0x800797B0.
    rom.code_u32(0x800797A8, 0xE7000000);
    rom.code_u32(0x800797AC, 0);
    // 0x80079830, which the fields, the pieces, the attack queues' icons and
    // the effect bars call, is planted with the field textures.
    for (uint32_t list : {0x800797B0u, 0x80079870u, 0x800854E0u, 0x800A5EA8u}) {
        plant_static_display_list(rom, list);
    }

    plant_video_mode(rom, video_modes + video_mode_size * 2);
    plant_video_mode(rom, video_modes + video_mode_size * 30);
    // The mode the runtime sets before the game's boot chooses its own.
    plant_video_mode(rom, initial_video_mode);

    // The next VI context: its frame buffer is neither of the game's, so the
    // scheduler's wait for a free frame buffer never holds a task.
    const uint32_t context = rom.code_allocate(0x30, 8);
    rom.code_u32(vi_next_context, context);

    // The records tables of the cold start: each row a play time, a value,
    // a falling score and a name of three letters.
    for (uint32_t t = 0; t < records_tables; t++) {
        for (uint32_t k = 0; k < records_rows; k++) {
            const uint32_t row = cold_start_rom + 0xA0 * t + 0x10 * k;
            rom.put_u8(row + 0, (uint8_t)t);
            rom.put_u8(row + 1, (uint8_t)(10 + k));
            rom.put_u8(row + 2, (uint8_t)(5 * k));
            rom.put_u8(row + 4, (uint8_t)(k % 3));
            rom.put_u32(row + 8, 100000 * (t + 1) - 9000 * k);
            const char name[4] = {(char)('A' + t), (char)('A' + k), (char)('Z' - k), 0};
            for (uint32_t i = 0; i < 4; i++) {
                rom.put_u8(row + 12 + i, (uint8_t)name[i]);
            }
        }
    }
}

} // namespace zbc::cartridge
