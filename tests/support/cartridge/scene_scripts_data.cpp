// What the scripted figures of the story scenes read from the game's data:
// the routine of each scene character, the four dispatchers' tables of scene
// scripts by stage, the places and marks every script reads behind those
// tables, the palette of the still pictures, and which steps of the
// characters' scenes are played by scripts.
#include <array>

#include "cartridge.h"
#include "planting.h"

namespace zbc::cartridge {

namespace {

constexpr uint32_t dispatch_a = 0x80035A20, dispatch_b = 0x80038FD0, dispatch_c = 0x8003B518, dispatch_d = 0x8003D600;

// The scene character's routine, by character: character 1 takes the
// dispatcher that runs the intro's own script (entry 0 on screen 8), since
// its scenes are the scripted ones the intro reaches.
constexpr uint32_t character_routines = 0x80088188;
constexpr std::array<uint32_t, 4> routine_of_character = {dispatch_b, dispatch_a, dispatch_c, dispatch_d};

// Scene scripts by stage. Entry 0 of tables b and c is the last data word of
// the script in front of the table, planted with that script's words below.
constexpr uint32_t table_a = 0x80088198, table_b = 0x800882E8, table_c = 0x800883C8, table_d = 0x800884F0;
constexpr std::array<uint32_t, 8> scripts_a = {0x80035A88, 0x800361B8, 0x80037144, 0x80037744,
                                               0x80037E34, 0x80038474, 0x800389E8, 0x80036524};
constexpr std::array<uint32_t, 6> scripts_b = {0x80039004, 0x80039384, 0x800398DC,
                                               0x80039F9C, 0x8003A71C, 0x8003B120};
constexpr std::array<uint32_t, 6> scripts_c = {0x8003B54C, 0x8003B8D0, 0x8003BE08,
                                               0x8003C1DC, 0x8003CA7C, 0x8003D208};
constexpr std::array<uint32_t, 7> scripts_d = {0x8003D9B8, 0x8003DFC4, 0x8003E5DC, 0x8003D634,
                                               0x8003EBB4, 0x8003D634, 0x8003F490};

// A data word of a script and its value.
struct Word {
    uint32_t at;
    int32_t value;
};

// Starting places (x, y), walking marks and limits of every script, in the
// order of the game's data. Figures stand between y 100 and 126, above the
// scene's panel; walkers come in from beyond the screen's edges.
constexpr Word script_words[] = {
    // 0x80035A88: kind 0 from the right, kinds 6, 5, 4 from the left.
    {0x800881B8, 360}, {0x800881BC, 112}, {0x800881C0, -40}, {0x800881C4, 100}, {0x800881C8, -70},
    {0x800881CC, 120}, {0x800881D0, -100}, {0x800881D4, 108}, {0x800881D8, 250}, {0x800881DC, 60},
    {0x800881E0, 110}, {0x800881E4, 170},
    // 0x800361B8: kind 0 walks to 180 and turns the pager on halfway.
    {0x800881E8, -40}, {0x800881EC, 110}, {0x800881F0, 250}, {0x800881F4, 104}, {0x800881F8, 180},
    // 0x80036524: variants 4, 6 and 8.
    {0x800881FC, 60}, {0x80088200, 112}, {0x80088204, 260}, {0x80088208, 104}, {0x8008820C, -40},
    {0x80088210, 118}, {0x80088214, -80}, {0x80088218, 126}, {0x8008821C, 140}, {0x80088220, 200},
    {0x80088224, 80}, {0x80088228, 110}, {0x8008822C, 240}, {0x80088230, 106}, {0x80088234, 40},
    {0x80088238, 122},
    // 0x80037144: variants 9 and 10.
    {0x8008823C, 70}, {0x80088240, 112}, {0x80088244, 250}, {0x80088248, 104}, {0x8008824C, 90},
    {0x80088250, 108}, {0x80088254, 230}, {0x80088258, 116},
    // 0x80037744: variant 11's places are variant 13's marks; both of
    // variant 13's walkers start at the left.
    {0x8008825C, 230}, {0x80088260, 110}, {0x80088264, 100}, {0x80088268, 118}, {0x8008826C, -40},
    {0x80088270, 112},
    // 0x80037E34: variants 14 and 17 (the two words after 0x80088280 are
    // read by no script).
    {0x80088274, 220}, {0x80088278, 104}, {0x8008827C, 80}, {0x80088280, 112}, {0x8008828C, 160},
    {0x80088290, 100}, {0x80088294, 240}, {0x80088298, 116}, {0x8008829C, 280}, {0x800882A0, 108},
    // 0x80038474: kind 6 comes back from the right to 270.
    {0x800882A4, 60}, {0x800882A8, 112}, {0x800882AC, 130}, {0x800882B0, 104}, {0x800882B4, 200},
    {0x800882B8, 120}, {0x800882BC, 360}, {0x800882C0, 108}, {0x800882C4, 270},
    // 0x800389E8: the rising picture from y 150 up to y 60 (table b's entry 0).
    {0x800882C8, 60}, {0x800882CC, 112}, {0x800882D0, 130}, {0x800882D4, 106}, {0x800882D8, 250},
    {0x800882DC, 110}, {0x800882E0, 190}, {0x800882E4, 150}, {0x800882E8, 60},
    // 0x80039004.
    {0x80088304, 80}, {0x80088308, 110}, {0x8008830C, 240}, {0x80088310, 106},
    // 0x80039384: variants 4 and 5 share the places.
    {0x80088314, 70}, {0x80088318, 108}, {0x8008831C, 250}, {0x80088320, 114},
    // 0x800398DC: variant 8's kinds 1 and 0 come in from the right.
    {0x80088324, 90}, {0x80088328, 112}, {0x8008832C, 230}, {0x80088330, 104}, {0x80088334, 360},
    {0x80088338, 110}, {0x8008833C, 400}, {0x80088340, 118}, {0x80088344, 60}, {0x80088348, 106},
    {0x8008834C, 250}, {0x80088350, 170},
    // 0x80039F9C: kinds 4 and 5 walk in from the left, kind 4 on to 150.
    {0x80088354, 270}, {0x80088358, 110}, {0x8008835C, 210}, {0x80088360, 116}, {0x80088364, -60},
    {0x80088368, 104}, {0x8008836C, -40}, {0x80088370, 120}, {0x80088374, 60}, {0x80088378, 130},
    {0x8008837C, 150},
    // 0x8003A71C: variants 12 and 13 share words.
    {0x80088380, 250}, {0x80088384, 118}, {0x80088388, 180}, {0x8008838C, 124}, {0x80088390, 120},
    {0x80088394, 116}, {0x80088398, 290}, {0x8008839C, 106}, {0x800883A0, -40}, {0x800883A4, 40},
    {0x800883A8, 100},
    // 0x8003B120: the last word is table c's entry 0.
    {0x800883AC, 60}, {0x800883B0, 114}, {0x800883B4, 140}, {0x800883B8, 110}, {0x800883BC, 210},
    {0x800883C0, 118}, {0x800883C4, 270}, {0x800883C8, 104},
    // 0x8003B54C: kind 2 comes in from the right.
    {0x800883E4, 70}, {0x800883E8, 112}, {0x800883EC, 360}, {0x800883F0, 106}, {0x800883F4, 230},
    // 0x8003B8D0: variant 4 and the other.
    {0x800883FC, 80}, {0x80088400, 110}, {0x80088404, 240}, {0x80088408, 114}, {0x8008840C, 60},
    {0x80088410, 106}, {0x80088414, 260}, {0x80088418, 118},
    // 0x8003BE08: kind 2 comes in from the left.
    {0x8008841C, 250}, {0x80088420, 112}, {0x80088424, -40}, {0x80088428, 108}, {0x8008842C, 110},
    // 0x8003C1DC: variants 8 and 9.
    {0x80088434, 80}, {0x80088438, 112}, {0x80088444, 230}, {0x80088448, 106}, {0x8008844C, 360},
    {0x80088450, 110}, {0x80088454, 270}, {0x80088458, 220}, {0x8008845C, -40}, {0x80088460, 116},
    {0x80088464, 120}, {0x8008846C, -80}, {0x80088470, 104}, {0x80088474, 60}, {0x8008848C, 180},
    // 0x8003CA7C: 0x800884B4 is variant 10's mark and the other variant's start.
    {0x80088494, 120}, {0x80088498, 112}, {0x8008849C, 300}, {0x800884A0, 104}, {0x800884AC, 250},
    {0x800884B0, 116}, {0x800884B4, 40}, {0x800884B8, 110}, {0x800884BC, 200}, {0x800884C0, 118},
    {0x800884C4, 270}, {0x800884C8, 106}, {0x800884CC, 130},
    // 0x8003D208.
    {0x800884D4, 70}, {0x800884D8, 112}, {0x800884DC, 160}, {0x800884E0, 120}, {0x800884E4, 250},
    {0x800884E8, 106},
    // 0x8003D634.
    {0x8008850C, 80}, {0x80088510, 110}, {0x80088514, 240}, {0x80088518, 114},
    // 0x8003D9B8: variant 4's walkers meet in the middle.
    {0x8008851C, 70}, {0x80088520, 112}, {0x80088524, 250}, {0x80088528, 106}, {0x8008852C, -40},
    {0x80088530, 110}, {0x80088534, 360}, {0x80088538, 118}, {0x8008853C, 90}, {0x80088540, 230},
    // 0x8003DFC4.
    {0x80088544, 80}, {0x80088548, 124}, {0x8008854C, 240}, {0x80088550, 120},
    // 0x8003E5DC: the still picture high in the middle.
    {0x80088554, 270}, {0x80088558, 110}, {0x8008855C, -40}, {0x80088560, 116}, {0x80088564, -90},
    {0x80088568, 104}, {0x8008856C, 170}, {0x80088570, 80}, {0x80088574, 160}, {0x80088578, 60},
    // 0x8003EBB4: variant 10's kinds 4 and 5 run right to 280.
    {0x8008857C, 60}, {0x80088580, 112}, {0x80088584, -60}, {0x80088588, 118}, {0x8008858C, 200},
    {0x80088590, 106}, {0x80088594, 280}, {0x8008859C, 140}, {0x800885A0, 120}, {0x800885A4, -40},
    {0x800885A8, 108}, {0x800885AC, 70}, {0x800885B4, 100}, {0x800885B8, 56},
    // 0x8003F490.
    {0x800885BC, 80}, {0x800885C0, 112}, {0x800885C4, 160}, {0x800885C8, 120}, {0x800885CC, 250},
    {0x800885D0, 106},
};

template <size_t N>
void plant_table(Cartridge& rom, uint32_t table, uint32_t first_entry, const std::array<uint32_t, N>& scripts) {
    for (uint32_t i = 0; i < N; i++) {
        rom.code_u32(table + 4 * (first_entry + i), scripts[i]);
    }
}

// The palette the still pictures (figure value 20) copy into sprite slot 8:
// wheel colours from 4 on.
constexpr uint32_t still_palette = 0x8008B2F4;

// Steps of characters 1 and 3 whose figures are scripted: the dispatcher
// tables above hold, at the stage each step is played in, a script that
// lists the step's variant (the step + 1) and these kinds. Steps the play
// reaches: character 1's intro step 0 (screen 8: table a's entry 0) and the
// first steps of its rule scenes; character 3's rule scenes but the fourth
// (table d names no script of variants 17 to 19). The others are played
// only at another stage: character 1's steps 3, 5 and 7 by table a's entry
// 7 (screens 9 on), character 3's steps 2 and 3 by table d's entry 0,
// step 6 by entry 1 and step 10 by entry 4.
const ScriptedStep scripted[] = {
    {1, 0, {0, 6, 5, 4}, 7},    // 0x80035A88
    {1, 3, {0, 1, 6, 4}, 6},    // 0x80036524, variant 4
    {1, 4, {0, 1}, 2},          // 0x800361B8
    {1, 5, {0, 1, 4, 6}, 1},    // 0x80036524, variant 6
    {1, 7, {0, 3}, 5},          // 0x80036524, variant 8
    {1, 8, {0, 3}, 6},          // 0x80037144, variant 9
    {1, 9, {0, 2}, 6},          // 0x80037144, variant 10
    {1, 12, {0, 4}, 3},         // 0x80037744, variant 13
    {1, 16, {1, 0, 5, 6}, 1},   // 0x80037E34, variant 17
    {1, 20, {0, 1, 5, 6}, 4},   // 0x80038474
    {1, 24, {0, 1, 6, 21}, 3},  // 0x800389E8
    {3, 2, {3, 1}, 2},          // 0x8003D9B8, variant 3
    {3, 3, {3, 2}, 4},          // 0x8003D9B8, variant 4
    {3, 4, {3, 2}, 7},          // 0x8003DFC4, variant 5
    {3, 6, {3, 0}, 7},          // 0x8003DFC4, variant 7
    {3, 8, {3, 4, 5, 20}, 4},   // 0x8003E5DC
    {3, 10, {3, 6, 5}, 5},      // 0x8003EBB4, variant 11
    {3, 12, {3, 1}, 4},         // 0x8003D634
    {3, 20, {3, 1}, 4},         // 0x8003D634
    {3, 24, {3, 5, 6}, 1},      // 0x8003F490
};

} // namespace

std::span<const ScriptedStep> scripted_steps() {
    return scripted;
}

void plant_scene_scripts(Cartridge& rom) {
    for (uint32_t c = 0; c < routine_of_character.size(); c++) {
        rom.code_u32(character_routines + 4 * c, routine_of_character[c]);
    }
    plant_table(rom, table_a, 0, scripts_a);
    plant_table(rom, table_b, 1, scripts_b);
    plant_table(rom, table_c, 1, scripts_c);
    plant_table(rom, table_d, 0, scripts_d);
    for (const Word& w : script_words) {
        rom.code_u32(w.at, (uint32_t)w.value);
    }
    for (uint32_t i = 1; i < 16; i++) {
        rom.code_u16(still_palette + 2 * i, palette_colour(4 + i - 1));
    }
}

} // namespace zbc::cartridge
