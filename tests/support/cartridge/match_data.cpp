// What a match reads: its phase and step routines, the players' state and
// computer tables, the pieces, the speeds, the effects and match objects,
// the actor kinds, the seven stages with their pictures, characters and
// layers, the characters' animations and the opponents of each choice.
#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "cartridge.h"
#include "font_glyphs.h"
#include "planting.h"

namespace zbc::cartridge {

namespace {

constexpr uint32_t stage_count = 7, character_count = 8, playable_characters = 4, character_kinds = 7;

void plant_routine_tables(Cartridge& rom) {
    // Match phases: start, round set-up, opening, play, demo play, results,
    // match end, leaving, nothing, and the wait between rounds.
    put_words(rom, 0x8007F164,
              {0x80009860, 0x80009E6C, 0x8000A1A4, 0x8000A2B8, 0x8000A74C, 0x8000A778, 0x8000B12C, 0x8000B688,
               0x8000B6DC, 0x8000B6E4});
    // Steps of the play phase: the stage load, its characters, the speed
    // comparison and the speed ramp.
    put_words(rom, 0x8007F194, {0x8000A2FC, 0x8000A4A8, 0x8000A4EC, 0x8000A640});
    // The player state routines.
    put_words(rom, 0x80081554,
              {0x8001317C, 0x80013224, 0x80013870, 0x80013B14, 0x80013FB0, 0x80014034, 0x8001403C, 0x800144C0});
    // Computer tables: family A for the first and the rare tables, the well
    // builder (family B) for the one a level-2 opponent selects.
    for (uint32_t index = 0; index < 7; index++) {
        rom.code_u32(0x80081574 + 4 * index, 0x8001FAD0);
        rom.code_u32(0x80081590 + 4 * index, 0x80020F30);
        rom.code_u32(0x800815AC + 4 * index, 0x8001FAD0);
    }
    put_words(rom, 0x800822F0,
              {0x8001FB34, 0x8001FC30, 0x8001FC30, 0x8001FC30, 0x8001FC30, 0x800201C8, 0x80020684, 0x80020684});
    put_words(rom, 0x80082310,
              {0x80020F94, 0x80021088, 0x80021088, 0x80021088, 0x80021088, 0x800215A4, 0x80021D20, 0x80021D20});
    // Effect kinds and their state tables.
    put_words(rom, 0x80081398, {0x80029530, 0x80029FA0, 0x8002A220, 0x8002A900, 0x8002AF80, 0x8002B3A0, 0x8002BDB0});
    put_words(rom, 0x800813B4, {0x80029CC8, 0x8002A0F4, 0x8002A680, 0x8002AD9C, 0x8002B340, 0x8002B690, 0x8002C0A8});
    put_words(rom, 0x80082B90, {0x80029560, 0x80029BA4, 0x80029CC0, 0x80029CC0});
    put_words(rom, 0x80082BA0, {0x8002A250, 0x8002A57C, 0x8002A5B0});
    put_words(rom, 0x80082BAC, {0x8002A6B0, 0x8002A6F8, 0x8002A738});
    put_words(rom, 0x80082BC0, {0x8002A930, 0x8002A9AC, 0x8002A9BC, 0x8002ABC8, 0x8002AD80});
    put_words(rom, 0x80082BE0, {0x8002AFE8, 0x8002B060, 0x8002B0D8});
    put_words(rom, 0x80082BEC, {0x8002B110, 0x8002B158, 0x8002B324});
    put_words(rom, 0x80082C00, {0x8002B3D0, 0x8002B440, 0x8002B4DC, 0x8002B574, 0x8002B5E8, 0x8002B674});
    put_words(rom, 0x80082C20, {0x8002BDE0, 0x8002BFB4, 0x8002BFD8});
    // Match object kinds and the attack states.
    put_words(rom, 0x800829F8, {0x80028080, 0x80028F30, 0x80029160});
    put_words(rom, 0x80082A04, {0x800281C4, 0x800284F4, 0x80028850, 0x80028CB8});
}

// Actor kinds: 0 and 1 the stage characters, 32 the demo labels and 43
// the stage cells (the cell dispatcher), 38 the message popups, 39 the
// controller parts, 42 the drop pictures and 44 the player markers; the
// stage layers' kinds are planted with their shows (stage_layers_data.cpp);
// every other kind runs an empty routine. The table ends at kind 44, where
// the stages' sheet sizes and the layers' rect lists begin.
void plant_actor_kinds(Cartridge& rom) {
    constexpr uint32_t handlers = 0x80081660, empty = 0x80018BB8, kind_count = 45;
    for (uint32_t kind = 0; kind < kind_count; kind++) {
        rom.code_u32(handlers + 4 * kind, empty);
    }
    const std::pair<uint32_t, uint32_t> kinds[] = {
        {0, 0x8001869C},  {1, 0x80018A40},  {32, 0x8001EB0C}, {38, 0x8001D718}, {39, 0x8001E1E0},
        {42, 0x8001E46C}, {43, 0x8001EB0C}, {44, 0x8001F210},
    };
    for (const auto& [kind, handler] : kinds) {
        rom.code_u32(handlers + 4 * kind, handler);
    }
    // The dispatchers' state tables.
    put_words(rom, 0x800817D8, {0x8001D874, 0x8001DC9C, 0x8001DE3C});
    put_words(rom, 0x800817E4, {0x8001DFB8, 0x8001E1AC, 0x8001F1B8, 0x8001F1DC});
    put_words(rom, 0x80081824, {0x8001E23C, 0x8001E348, 0x8001E3BC, 0x8001E234, 0x8001E430});
    put_words(rom, 0x80081880, {0x8001E5BC, 0x8001E774, 0x8001E7D4, 0x8001E890});
    // Cells: in, pop, grow and shrink until the show is over, fly out, fly
    // back in, wait, fade out.
    put_words(rom, 0x80081890,
              {0x8001EC30, 0x8001EDF8, 0x8001EEAC, 0x8001EF08, 0x8001EFA4, 0x8001F088, 0x8001F1B8, 0x8001F1DC});
    // Event priorities: later events outrank earlier ones.
    for (uint32_t e = 0; e < 12; e++) {
        rom.code_u8(0x800817CC + e, (uint8_t)e);
    }
    // The rates of the cells' scale steps and their limits.
    const std::pair<uint32_t, double> rates[] = {
        {0x800AD398, 0.125}, {0x800AD3A0, 1.0},  {0x800AD3A8, 0.0625}, {0x800AD3B0, 1.5},  {0x800AD3B8, 0.0625},
        {0x800AD3C0, 1.0},   {0x800AD3C8, 0.25}, {0x800AD3D0, 7.0},    {0x800AD3D8, 0.125}, {0x800AD3E0, 90.0},
        {0x800AD3E8, 120.0}, {0x800AD3F0, 1.0},  {0x800AD3F8, 0.125},  {0x800AD400, 1.0},
    };
    for (const auto& [vram, value] : rates) {
        put_double(rom, vram, value);
    }
}

// The seven normal pieces around the grid's centre in their first rotation;
// each further rotation is a quarter turn.
const std::array<const char*, 7> first_rotation = {
    "..........XXXX...........", "............XX...XX......", ".......X....XXX..........",
    ".......XX..XX............", "......XX....XX...........", "......X.....XXX..........",
    "........X..XXX...........",
};

std::string turned(const std::string& grid) {
    std::string out(25, '.');
    for (int i = 0; i < 5; i++) {
        for (int j = 0; j < 5; j++) {
            out[(size_t)(j * 5 + (4 - i))] = grid[(size_t)(i * 5 + j)];
        }
    }
    return out;
}

// A shape: its four rotations' grids, each cell the given value.
uint32_t plant_shape(Cartridge& rom, std::string grid, uint8_t value) {
    const uint32_t rotations = rom.code_allocate(16, 4);
    for (uint32_t r = 0; r < 4; r++) {
        const uint32_t at = rom.code_allocate(28, 4);
        rom.code_u32(rotations + 4 * r, at);
        for (uint32_t i = 0; i < 25; i++) {
            rom.code_u8(at + i, grid[i] == 'X' ? value : 0);
        }
        grid = turned(grid);
    }
    return rotations;
}

void plant_pieces(Cartridge& rom) {
    constexpr uint32_t normal_shapes = 0x8007CC0C, special_shapes = 0x8007DB20;
    for (uint32_t k = 0; k < 7; k++) {
        rom.code_u32(normal_shapes + 4 * k, plant_shape(rom, first_rotation[k], (uint8_t)(k + 1)));
        rom.code_u8(0x8007C248 + 2 * k, 1);
        rom.code_u8(0x8007C248 + 2 * k + 1, 0);
    }
    // The special pieces of the attack items: one, two or three cells in a
    // row and the normal shapes again, in the colours 9 to 15.
    const char* specials[] = {"............X............", "...........XX............", "...........XXX...........",
                              ".......X....X....X.......", "......X.....X.....X......"};
    for (uint32_t k = 0; k < 38; k++) {
        const std::string grid = k < 5 ? specials[k] : first_rotation[k % 7];
        rom.code_u32(special_shapes + 4 * k, plant_shape(rom, grid, (uint8_t)(9 + k % 7)));
        rom.code_u8(0x8007C258 + 2 * k, 1);
        rom.code_u8(0x8007C258 + 2 * k + 1, 0);
    }
    // The next kinds of every play mode run through the seven in turn.
    for (uint32_t k = 0; k < 4 * 32; k++) {
        rom.code_u8(0x8007C74C + k, (uint8_t)(k % 7));
    }
    for (uint32_t k = 0; k < 9 * 32; k++) {
        rom.code_u8(0x8007C0D4 + k, 1);
    }
    // Speed sets 0 to 3: twelve pieces a level, one row every 20 frames at
    // any level; the faster sets 4 to 11 take fewer pieces a level and fall
    // faster level by level.
    for (uint32_t set = 0; set < 12; set++) {
        rom.code_u8(0x8007C538 + set, (uint8_t)(set < 4 ? 12 : 14 - set));
        rom.code_u8(0x8007C60C + set, (uint8_t)(set < 4 ? 9 : 17));
        for (uint32_t level = 0; set < 11 && level < 18; level++) {
            const uint32_t interval = set < 4 ? 20 : 40 - 2 * level - set;
            rom.code_u8(0x8007C544 + 18 * set + level, (uint8_t)(interval < 2 ? 2 : interval));
        }
    }
    for (uint32_t k = 0; k < 56; k++) {
        rom.code_u8(0x8007C618 + k, (uint8_t)(30 - k / 2));
    }
    // Every speed value 40.
    for (uint32_t k = 0; k < 11 * 11; k++) {
        rom.code_u8(0x8007C668 + k, 40);
    }
}

// A frame list that shows each of eight images for 11 frames and starts
// again: its control record jumps eight records back, to the first. (A jump
// of 0 would leave the loop on the control record, step past it and read the
// next allocation as frames.)
uint32_t plant_still_frames(Cartridge& rom) {
    const uint32_t at = rom.code_allocate(36, 4);
    for (uint32_t k = 0; k < 8; k++) {
        rom.code_u8(at + 4 * k, 10);
        rom.code_u8(at + 4 * k + 1, 0);
        rom.code_u16(at + 4 * k + 2, (uint16_t)k);
    }
    rom.code_u8(at + 33, 1);
    rom.code_u16(at + 34, (uint16_t)-8);
    return at;
}

// The set-up's line-up of the four playable characters: their kinds and
// places, the cursors' and icons' pictures and places, and the character a
// choice keeps.
void plant_lineup(Cartridge& rom) {
    for (uint32_t i = 0; i < playable_characters; i++) {
        rom.code_u8(0x80087E2C + i, (uint8_t)i);
        put_words(rom, 0x80087E74 + 8 * i, {40 + 80 * i, 150});
        rom.code_u8(0x80087F24 + i, (uint8_t)i);
        rom.code_u8(0x80087F34 + i, (uint8_t)i);
    }
    for (uint32_t j = 0; j < 10; j++) {
        rom.code_u8(0x80087F28 + j, (uint8_t)(4 + j));
    }
    // Picture records: byte 3 the image number.
    for (uint32_t p = 0; p < 14; p++) {
        rom.code_u8(0x800870F4 + 4 * p + 3, (uint8_t)(p % 8));
    }
    // Icons along the bottom; a cursor's offset above its character.
    for (uint32_t k = 0; k < 14; k++) {
        put_words(rom, 0x80087F38 + 8 * k, {k < 4 ? 0u : 24 + 28 * (k - 4), k < 4 ? (uint32_t)-40 : 200u});
    }
}

void plant_characters(Cartridge& rom) {
    plant_lineup(rom);
    const uint32_t still = plant_still_frames(rom);
    for (uint32_t k = 0; k < 5 * 7; k++) {
        rom.code_u32(0x80087DA0 + 4 * k, still);
    }
    // The attacks' pictures: every script of every scenery set shows one
    // image for 4 frames and starts again.
    const uint32_t attack_script = rom.code_allocate(8, 4);
    rom.code_u8(attack_script, 4);
    rom.code_u8(attack_script + 5, 0x80);
    rom.code_u16(attack_script + 6, 0xFFFE);
    const uint32_t scripts = rom.code_allocate(64, 4);
    for (uint32_t k = 0; k < 16; k++) {
        rom.code_u32(scripts + 4 * k, attack_script);
    }
    for (uint32_t set = 0; set < stage_count; set++) {
        rom.code_u32(0x8007BA34 + 4 * set, scripts);
    }
    // Each character kind's animation block: 24 anims of eight images each
    // in a loop, in a base space of its own; its sprite banks by variant.
    // The story scenes hold fixed poses at entries 9, 15 and 21 of anims 9
    // and 10, and of anim 0 in a figure's first call: those three lists are
    // longer and run through their images three times before the jump back;
    // the match's loop and its ends come out as before.
    // Bytes 0x320..0x51F of every block are the cells' palette: a block the
    // line-up or a story scene leaves in slot buffer 2 puts them where the
    // match's cells read their colours, so the lists stay out of them.
    for (uint32_t kind = 0; kind < character_kinds; kind++) {
        constexpr uint32_t anims = 24, long_images = 24;
        const uint32_t base = 0x80500000 + 0x1000 * kind;
        std::vector<uint8_t> block(anim_block_bytes);
        uint32_t next_list = 4 * anims;
        const auto plant_list = [&](uint32_t a, uint32_t images) {
            const uint32_t bytes = 4 * images + 4;
            if (next_list < anim_block_palette + 2 * cell_palette_colours &&
                next_list + bytes > anim_block_palette) {
                next_list = anim_block_palette + 2 * cell_palette_colours;
            }
            if (next_list + bytes > block.size()) {
                throw std::logic_error("the animation lists do not fit around the cells' palette");
            }
            const uint32_t list = next_list;
            next_list += bytes;
            const uint32_t address = base + list;
            for (uint32_t i = 0; i < 4; i++) {
                block[4 * a + i] = (uint8_t)(address >> (24 - 8 * i));
            }
            for (uint32_t f = 0; f < images; f++) {
                block[list + 4 * f] = 7;
                block[list + 4 * f + 3] = (uint8_t)(8 * (a % 8) + f % 8);
            }
            const uint16_t back = (uint16_t)-(int32_t)images;
            block[list + 4 * images + 1] = 1;
            block[list + 4 * images + 2] = (uint8_t)(back >> 8);
            block[list + 4 * images + 3] = (uint8_t)back;
        };
        for (uint32_t a = 0; a < anims; a++) {
            const bool posed = a == 0 || a == 9 || a == 10;
            plant_list(a, posed ? long_images : 8);
        }
        for (uint32_t i = 0; i < cell_palette_colours; i++) {
            const uint16_t colour = cell_palette_colour(i);
            block[anim_block_palette + 2 * i] = (uint8_t)(colour >> 8);
            block[anim_block_palette + 2 * i + 1] = (uint8_t)colour;
        }
        const uint32_t block_rom = rom.allocate(block.size(), 16);
        rom.put_bytes(block_rom, block);
        rom.code_u32(0x8008707C + 4 * kind, block_rom);
        rom.code_u32(0x80087060 + 4 * kind, base);
        const uint32_t banks = rom.code_allocate(16, 4);
        for (uint32_t sub = 0; sub < 16; sub++) {
            rom.code_u8(banks + sub, (uint8_t)((8 * kind + sub) % sprite_bank_count));
        }
        rom.code_u32(0x800870D0 + 4 * kind, banks);
        // Where the character stands beside each field.
        put_words(rom, 0x80087E94 + 16 * kind, {40, 150, 280, 150});
    }
    // The characters' palettes by kind, one run per variant.
    const uint32_t palettes = rom.code_allocate(32 * character_kinds * 2, 4);
    for (uint32_t p = 0; p < character_kinds * 2; p++) {
        for (uint32_t i = 0; i < 16; i++) {
            rom.code_u16(palettes + 32 * p + 2 * i, i == 0 ? 0 : palette_colour(3 * p + i));
        }
    }
    for (uint32_t set = 0; set < 16; set++) {
        rom.code_u32(0x80089C98 + 4 * set, palettes + 32 * (set % 2) * character_kinds);
    }
    // The player choices: character c shows graphics image 20 + c as its
    // marker and sits at its own offset; its opponents in stages 1 to 7
    // are the next kinds in turn, on the stages in turn.
    for (uint32_t c = 0; c < character_count; c++) {
        rom.code_u8(0x8007C734 + 3 * c, (uint8_t)(20 + c % 20));
        rom.code_u8(0x8007C734 + 3 * c + 1, (uint8_t)(int8_t)(2 * (int)(c % 5) - 4));
        rom.code_u8(0x8007C734 + 3 * c + 2, (uint8_t)(int8_t)((int)(c % 3) - 1));
        if (c >= playable_characters) {
            continue;
        }
        const uint32_t list = rom.code_allocate(2 * stage_count + 2, 2);
        // Stage 0 reads the pair before the list.
        rom.code_u8(list, (uint8_t)(c % character_kinds));
        rom.code_u8(list + 1, (uint8_t)(c % stage_count));
        for (uint32_t n = 1; n <= stage_count; n++) {
            rom.code_u8(list + 2 * n, (uint8_t)((c + n) % character_kinds));
            rom.code_u8(list + 2 * n + 1, (uint8_t)((c + n) % stage_count));
        }
        rom.code_u32(0x80087E64 + 4 * c, list + 2);
    }
}

// A picture of w x h 8-bit indices: stripes of a slope and width that the
// number n chooses.
std::vector<uint8_t> stripes(uint32_t w, uint32_t h, uint32_t n) {
    std::vector<uint8_t> picture((size_t)w * h);
    for (uint32_t y = 0; y < h; y++) {
        for (uint32_t x = 0; x < w; x++) {
            picture[(size_t)w * y + x] = (uint8_t)(1 + ((x + (n % 3 + 1) * y) / (4 + 2 * n)) % 15);
        }
    }
    return picture;
}

// A picture of w x h 8-bit indices: squares of 8x8 in turn through the
// colours, from a colour that the number n chooses.
std::vector<uint8_t> board(uint32_t w, uint32_t h, uint32_t n) {
    std::vector<uint8_t> picture((size_t)w * h);
    for (uint32_t y = 0; y < h; y++) {
        for (uint32_t x = 0; x < w; x++) {
            picture[(size_t)w * y + x] = (uint8_t)(1 + (x / 8 + 3 * (y / 8) + n) % 15);
        }
    }
    return picture;
}

// The still stage character's picture and its one frame: 86 pixels
// inwards of the anchors, its top on row 216 - 184 = 32 at scale 1.0. 32
// rows are one whole load of its copy (256 words over lines of 40 / 8 + 3
// words), so every row is drawn.
constexpr uint32_t still_width = 40, still_height = 32;
constexpr int still_dx = -86, still_dy = -184;

void put_tlut(Cartridge& rom, uint32_t at, uint32_t shift) {
    for (uint32_t i = 0; i < 256; i++) {
        rom.put_u16(at + 2 * i, i == 0 ? 0 : palette_colour(i + shift));
    }
}

} // namespace

// Stripes inside a border whose columns show where the picture's edges
// are drawn as it is squashed.
std::vector<uint8_t> breathing_picture(uint32_t stage, uint32_t frame) {
    constexpr uint32_t w = breathing_picture_width;
    std::vector<uint8_t> picture = stripes(w, breathing_picture_height, stage + 3 + frame);
    for (uint32_t y = 0; y < breathing_picture_height; y++) {
        for (uint32_t x = 0; x < breathing_border_columns; x++) {
            picture[(size_t)w * y + x] = breathing_border_index;
            picture[(size_t)w * y + w - 1 - x] = breathing_border_index;
        }
    }
    return picture;
}

std::vector<uint16_t> stage_characters_tlut(uint32_t stage) {
    std::vector<uint16_t> tlut(256);
    for (uint32_t i = 0; i < tlut.size(); i++) {
        tlut[i] = i == 0 ? 0 : palette_colour(i + 5 * stage);
    }
    tlut[breathing_border_index] = rgba5551(breathing_border_rgb[0], breathing_border_rgb[1], breathing_border_rgb[2]);
    return tlut;
}

namespace {

// Stage s: a block with the characters' TLUT, 140 image descriptors and
// the pictures (wall, edge, background, the breathing character's four
// frames, stage 0's extra layer and the still character's picture), its sheet, its match background, two characters
// (one breathing, one still) and the rects its opening show's layers show.
void plant_stage(Cartridge& rom, uint32_t s) {
    struct Picture {
        uint32_t w, h;
    };
    // The background's size is the one the large pictures of the stage's
    // opening show (stage_layers_data.cpp) take it to have.
    const Picture backgrounds[stage_count] = {{408, 224}, {464, 240}, {408, 224}, {328, 457},
                                              {384, 205}, {600, 227}, {408, 224}};
    const Picture pictures[] = {{32, 32}, {80, 18}, backgrounds[s], {48, 64}, {48, 64},
                                {48, 64}, {48, 64}, {112, 40}, {still_width, still_height}};
    static_assert(breathing_picture_width == 48 && breathing_picture_height == 64);
    std::vector<uint32_t> offsets;
    uint32_t size = 0x890;
    for (const Picture& p : pictures) {
        offsets.push_back(size);
        size += (p.w * p.h + 15) / 16 * 16;
    }
    const uint32_t block = rom.allocate(size, 16);
    const std::vector<uint16_t> tlut = stage_characters_tlut(s);
    for (uint32_t i = 0; i < tlut.size(); i++) {
        rom.put_u16(block + 2 * i, tlut[i]);
    }
    for (uint32_t d = 0; d < 140; d++) {
        const uint32_t picture = d < 7 ? d : d == 7 ? 8 : d == 133 ? 7 : 0;
        rom.put_u32(block + 0x200 + 12 * d, offsets[picture]);
        rom.put_u32(block + 0x200 + 12 * d + 4, pictures[picture].w);
        rom.put_u32(block + 0x200 + 12 * d + 8, pictures[picture].h);
    }
    for (uint32_t p = 0; p < std::size(pictures); p++) {
        const bool breathing_frame = p >= 3 && p <= 6;
        rom.put_bytes(block + offsets[p], p == 8             ? board(pictures[p].w, pictures[p].h, s)
                                          : breathing_frame ? breathing_picture(s, p - 3)
                                                            : stripes(pictures[p].w, pictures[p].h, s + p));
    }
    rom.code_u32(0x80079BBC + 4 * s, block);
    rom.code_u8(0x8007B2D0 + 2 * s, 0);
    rom.code_u8(0x8007B2D1 + 2 * s, 1);
    rom.code_u8(0x8007B2E0 + 6 * s, 2);
    rom.code_u16(0x8007B2E0 + 6 * s + 2, (uint16_t)backgrounds[s].w);
    rom.code_u16(0x8007B2E0 + 6 * s + 4, (uint16_t)backgrounds[s].h);
    put_tlut(rom, 0x36EFD0 + 0x200 * s, 7 * s + 1);

    // The sheet: 2048 bytes of 4-bit pictures, 64 x 64, and its colours.
    const uint32_t sheet_offset = 0x20 + 0x800 * s;
    std::vector<uint8_t> sheet(0x800);
    for (uint32_t i = 0; i < sheet.size(); i++) {
        sheet[i] = (uint8_t)(((i / 32 + s) % 15 + 1) * 0x11);
    }
    rom.put_bytes(0x36FE90 + sheet_offset, sheet);
    rom.code_u32(0x800799B8 + 4 * s, sheet_offset);
    for (uint32_t i = 0; i < 16; i++) {
        rom.put_u16(0x36FDD0 + 32 * s + 2 * i, i == 0 ? 0 : palette_colour(i + s));
    }
    rom.code_u8(0x80081714 + 2 * s, 64);
    rom.code_u8(0x80081714 + 2 * s + 1, 64);

    // The match background: a 512-byte TLUT head, then the 320x240 picture
    // compressed.
    plant_image_table_picture(rom, s, stripes(320, 240, 10 + s), 3 * s);

    // Rects: 24 pictures of the background and the sheet.
    const uint32_t rects = rom.code_allocate(10 * 24, 2);
    for (uint32_t r = 0; r < 24; r++) {
        rom.code_u16(rects + 10 * r, (uint16_t)(16 * (r % 6)));
        rom.code_u16(rects + 10 * r + 2, (uint16_t)(16 * (r / 6)));
        rom.code_u8(rects + 10 * r + 4, 48);
        rom.code_u8(rects + 10 * r + 5, 40);
        rom.code_u16(rects + 10 * r + 6, (uint16_t)(-24 + 4 * (int)(r % 4)));
        rom.code_u16(rects + 10 * r + 8, (uint16_t)(-120 + 8 * (int)(r % 5)));
    }
    rom.code_u32(0x8007B86C + 4 * s, rects);

    // The characters: slot 0 breathes through the scripts, slot 1 stands
    // still; the other slots are empty.
    const uint32_t table = rom.code_allocate(7 * 8, 4);
    for (uint32_t slot = 0; slot < 7; slot++) {
        const uint32_t e = table + 8 * slot;
        rom.code_u8(e, slot == 0 ? 0 : slot == 1 ? 1 : 2);
        rom.code_u8(e + 1, 1);
        rom.code_u8(e + 2, slot == 0 ? 1 : 0);
        rom.code_u16(e + 6, (uint16_t)(slot == 1 ? 0x4800 : 0));
    }
    rom.code_u32(0x80079BD8 + 4 * s, table);
    // The frames stand outside the anchor (x 74 mirrored, 246), over the
    // upper part of the field, and breathe about their middle row, which
    // stays on line 72: between the status line (rows 12..27) and the match
    // characters' pictures (from row 118), and clear of the demo popup
    // (columns 80..239), so that nothing compared in a phase of its own
    // lies under a picture that moves every frame.
    const uint32_t frames = rom.code_allocate(4 * 6, 2);
    for (uint32_t f = 0; f < 4; f++) {
        rom.code_u16(frames + 6 * f, (uint16_t)(int16_t)(2 * (int)f));
        rom.code_u16(frames + 6 * f + 2, (uint16_t)(int16_t)-176);
        rom.code_u16(frames + 6 * f + 4, (uint16_t)(3 + f));
    }
    // The still one shows only the first frame of script 0, a picture of
    // its own (image 7) in a place of its own: mirrored about the screen's
    // middle line like the anchors, the left side's at columns 120..159 and
    // the right side's at 160..199, rows 32..63, between the status lines
    // (up to column 107 and from 190) and above the next pieces (from row
    // 51 at columns up to 116 and from 204, the centre panel's from row 70),
    // where nothing else is drawn in a match: unlike the breathing one, it
    // can be compared in every shot.
    const uint32_t still_frames = rom.code_allocate(6, 2);
    rom.code_u16(still_frames, (uint16_t)(int16_t)still_dx);
    rom.code_u16(still_frames + 2, (uint16_t)(int16_t)still_dy);
    rom.code_u16(still_frames + 4, 7);
    const uint32_t frame_tables = rom.code_allocate(7 * 4, 4);
    for (uint32_t slot = 0; slot < 7; slot++) {
        rom.code_u32(frame_tables + 4 * slot, slot == 1 ? still_frames : frames);
    }
    rom.code_u32(0x80079C10 + 4 * s, frame_tables);
    // Script 0 breathes through the four frames; event scripts show two
    // frames and signal their end.
    const uint32_t breathing = rom.code_allocate(5 * 4, 4);
    for (uint32_t f = 0; f < 4; f++) {
        rom.code_u8(breathing + 4 * f, 20);
        rom.code_u16(breathing + 4 * f + 2, (uint16_t)f);
    }
    rom.code_u8(breathing + 17, 0x80);
    rom.code_u16(breathing + 18, (uint16_t)-4);
    const uint32_t event = rom.code_allocate(3 * 4, 4);
    rom.code_u8(event, 12);
    rom.code_u16(event + 2, 2);
    rom.code_u8(event + 4, 12);
    rom.code_u8(event + 5, 0x40);
    rom.code_u16(event + 6, 3);
    rom.code_u8(event + 8, 1);
    rom.code_u8(event + 9, 0x80);
    rom.code_u16(event + 10, 0);
    const uint32_t scripts = rom.code_allocate(12 * 4, 4);
    for (uint32_t n = 0; n < 12; n++) {
        rom.code_u32(scripts + 4 * n, n == 0 || n == 7 || n == 9 ? breathing : event);
    }
    rom.code_u32(0x80079BF4 + 4 * s, scripts);

    // The scenery's music and palette blocks.
    rom.code_u8(0x8007BFC0 + s, (uint8_t)(16 + s % 4));
    const uint32_t blocks = rom.code_allocate(4, 1);
    const uint8_t block_list[] = {(uint8_t)(s % 4), (uint8_t)(4 + s % 3), 0xFF};
    rom.code_bytes(blocks, block_list);
    rom.code_u32(0x8007B930 + 4 * s, blocks);
}

void plant_stages(Cartridge& rom) {
    for (uint32_t s = 0; s < stage_count; s++) {
        plant_stage(rom, s);
    }
    // Eight palette blocks of 128 bytes behind 0x130440.
    for (uint32_t b = 0; b < 8; b++) {
        rom.code_u32(0x800799D4 + 4 * b, 0x80 * b);
        for (uint32_t i = 0; i < 64; i++) {
            rom.put_u16(0x130440 + 0x80 * b + 2 * i, palette_colour(b + i));
        }
    }
    // The fixed palettes of the match and of each scenery's characters.
    for (uint32_t i = 0; i < 16; i++) {
        rom.put_u16(0x131020 + 2 * i, palette_colour(i));
        rom.put_u16(0x131220 + 2 * i, palette_colour(i + 6));
    }
    // The attack counts' glyphs: a 32x30 4-bit texture of 8x10 cells, the
    // digits 0..9 and the sign "X" in the text face.
    std::vector<uint8_t> glyphs(16 * 30);
    for (uint32_t g = 0; g < 11; g++) {
        const std::array<uint8_t, 7> rows = glyph_rows(g < 10 ? (char)('0' + g) : 'X');
        for (uint32_t r = 0; r < 7; r++) {
            for (uint32_t c = 0; c < 5; c++) {
                if (rows[r] & (0x10 >> c)) {
                    const uint32_t tx = 8 * (g % 4) + 1 + c, ty = 10 * (g / 4) + 1 + r;
                    glyphs[16 * ty + tx / 2] |= tx % 2 ? 0x01 : 0x10;
                }
            }
        }
    }
    rom.put_bytes(0x131040, glyphs);
    for (uint32_t s = 0; s < stage_count; s++) {
        for (uint32_t i = 0; i < 16; i++) {
            rom.put_u16(0x130F40 + 32 * s + 2 * i, palette_colour(i + s + 1));
            rom.put_u16(0x12FFC0 + 32 * s + 2 * i, palette_colour(i + 2 * s));
        }
    }
    // The four field backgrounds: graphics sets 36 to 39 over templates 12
    // to 15.
    for (uint32_t i = 0; i < 4; i++) {
        rom.code_u8(0x8007F18C + 2 * i, (uint8_t)(36 + i));
        rom.code_u8(0x8007F18D + 2 * i, (uint8_t)(12 + i));
    }
}

} // namespace

// The cells' palette: colour 0 clear, then the wheel's twelve hues in turn,
// each dozen a step brighter (22 steps from dark to full), so that
// neighbouring entries differ.
uint16_t cell_palette_colour(uint32_t index) {
    if (index == 0) {
        return 0;
    }
    static const uint8_t hues[12][3] = {{255, 64, 64},  {255, 160, 32}, {240, 240, 48}, {96, 224, 64},
                                        {48, 208, 160}, {64, 200, 255}, {72, 96, 255},  {168, 80, 255},
                                        {240, 72, 200}, {255, 255, 255}, {160, 160, 160}, {120, 72, 40}};
    const uint8_t* hue = hues[index % 12];
    const uint32_t step = 1 + index / 12; // 1..22
    return rgba5551(hue[0] * step / 22, hue[1] * step / 22, hue[2] * step / 22);
}

// An RGBA16 picture of w x h pixels at a ROM offset: cells of `cell`
// pixels, each a wheel colour of its own (from `shift` on) inside a dark
// frame.
void put_cell_picture(Cartridge& rom, uint32_t at, uint32_t w, uint32_t h, uint32_t cell, uint32_t shift) {
    for (uint32_t y = 0; y < h; y++) {
        for (uint32_t x = 0; x < w; x++) {
            const bool frame = x % cell == 0 || y % cell == 0 || x % cell == cell - 1 || y % cell == cell - 1;
            const uint32_t n = (y / cell) * (w / cell) + x / cell;
            rom.put_u16(at + 2 * (w * y + x), frame ? rgba5551(40, 40, 40) : palette_colour(n + shift));
        }
    }
}

// What a new game loads and a match's attack queues and bars read: the
// queue icons, the field overlay's texture, a 16-colour palette and the
// picture behind it, the icons' places, the upgrade tables and the bars'
// colours.
void plant_attack_queues(Cartridge& rom) {
    put_cell_picture(rom, 0x131230, 64, 32, 8, 0);  // type-0 icons, 8x8 each
    put_cell_picture(rom, 0x132230, 32, 32, 8, 5);  // rising-row icons
    put_cell_picture(rom, 0x132A30, 32, 32, 16, 9); // the field overlay
    for (uint32_t i = 1; i < 16; i++) {
        rom.put_u16(0x11D1C0 + 2 * i, palette_colour(2 * i));
    }
    // 0x2680 bytes of 4-bit diagonal bands.
    for (uint32_t i = 0; i < 0x2680; i++) {
        rom.put_u8(0x11AB40 + i, (uint8_t)(((i / 3 + i / 64) % 15 + 1) * 0x11));
    }
    // Icon origins: type-0 item n (special kind n) at cell n of the 8x4
    // grid; rising rows n at cell n of the 4x4 grid.
    for (uint32_t n = 0; n < 38; n++) {
        rom.code_u8(0x800815DC + 2 * n, (uint8_t)(8 * (n % 8)));
        rom.code_u8(0x800815DC + 2 * n + 1, (uint8_t)(8 * (n / 8 % 4)));
    }
    for (uint32_t n = 0; n < 10; n++) {
        rom.code_u8(0x80081628 + 2 * n, (uint8_t)(8 * (n % 4)));
        rom.code_u8(0x80081628 + 2 * n + 1, (uint8_t)(8 * (n / 4)));
    }
    // A full queue upgrades to the strong items 35..38 in turn.
    for (uint32_t i = 0; i < 16; i++) {
        rom.code_u8(0x8008163C + i, (uint8_t)(1 + i % 4));
        rom.code_u8(0x8008164C + i, (uint8_t)(1 + (i + 2) % 4));
    }
    // Attack objects: a launch rises 24 pixels in 8 frames; a delivery
    // crosses 160 pixels in 20 frames (mirrored for side 1); a count
    // crosses in 16. Path entries: frames, then x and y steps as floats.
    auto path = [&rom](uint32_t at, std::initializer_list<std::array<float, 3>> steps) {
        for (const auto& step : steps) {
            rom.code_u8(at, (uint8_t)step[0]);
            put_floats(rom, at + 4, step[1], step[2]);
            at += 12;
        }
    };
    path(0x80082A14, {{8, 0.0f, 3.0f}, {0, 0.0f, 0.0f}});
    path(0x80082A74, {{20, 8.0f, 0.0f}, {0, 0.0f, 0.0f}});
    path(0x80082B3C, {{16, 10.0f, 0.0f}, {0, 0.0f, 0.0f}});
    // Items sent: by row and remaining count, kinds 1..4; the attack list
    // gives the item values by kind, side and roll.
    for (uint32_t i = 0; i < 64; i++) {
        rom.code_u8(0x80082ABC + i, (uint8_t)(i % 4));
        rom.code_u8(0x80082AFC + i, (uint8_t)((i + 1) % 4));
    }
    for (uint32_t i = 0; i < 160; i++) {
        rom.code_u8(0x8007DBB8 + i, (uint8_t)(34 + i % 4));
    }
    // Offsets wait (factor, threshold) per level.
    for (uint32_t level = 0; level < 11; level++) {
        rom.code_u8(0x8007C650 + 2 * level, 2);
        rom.code_u8(0x8007C651 + 2 * level, (uint8_t)(level / 3));
    }
    // The count's glyphs: digit d at cell d of the 4-wide grid, the sign at
    // cell 10.
    for (uint32_t d = 0; d < 11; d++) {
        rom.code_u8(d < 10 ? 0x800829E0 + 2 * d : 0x800829F4, (uint8_t)(8 * (d % 4)));
        rom.code_u8(d < 10 ? 0x800829E1 + 2 * d : 0x800829F5, (uint8_t)(10 * (d / 4)));
    }
    // Match objects pulse by 0.02 a frame, fall 4 pixels a frame after a
    // launch; followers shrink by a tenth and fade by 40 each.
    put_double(rom, 0x800AD590, 0.02);
    put_double(rom, 0x800AD598, 0.02);
    put_double(rom, 0x800AD5A0, 4.0);
    put_double(rom, 0x800AD5D8, -0.1);
    put_double(rom, 0x800AD5E0, 1.0);
    put_double(rom, 0x800AD5E8, 40.0);
    put_double(rom, 0x800AD5F0, 255.0);
    put_double(rom, 0x800AD5F8, 2147483648.0);
    // Bar colours: both halves of a fill word, round the wheel.
    for (uint32_t i = 0; i < 16; i++) {
        const uint32_t colour = palette_colour(i) | 1;
        rom.code_u32(0x8007BFC8 + 4 * i, colour << 16 | colour);
    }
}

void plant_match(Cartridge& rom) {
    plant_attack_queues(rom);
    plant_routine_tables(rom);
    plant_actor_kinds(rom);
    plant_pieces(rom);
    plant_characters(rom);
    plant_stages(rom);
}

} // namespace zbc::cartridge
