// What the stages' opening shows read: the kinds of the layer handlers, each
// stage's layer list, the rates and limits of their motions and the rect
// lists they play. Every stage has a show of its own, and each show takes
// `stage_intro` to 0 in the end, so the match goes on to play.
#include <cstdint>
#include <utility>
#include <vector>

#include "cartridge.h"
#include "planting.h"

namespace zbc::cartridge {

namespace {

constexpr uint32_t actor_handlers = 0x80081660, layer_lists = 0x8007B8D8;
constexpr uint8_t end_of_list = 3;

// The layer handlers.
constexpr uint32_t fade_in = 0x80018BC0, follow = 0x80018D58, grow = 0x80018E60, sheet = 0x80018F94;
constexpr uint32_t drop = 0x80019038, pop_spawn = 0x800192F8, walk = 0x800194F0, cutin = 0x800196B4;
constexpr uint32_t drop_blink = 0x800198A8, pop = 0x80019CA0, walk_out = 0x80019E34, flash = 0x80019FC0;
constexpr uint32_t cutin_short = 0x8001A2A4, lander = 0x8001A460, stretch = 0x8001A6D0, rise = 0x8001A85C;
constexpr uint32_t two_rects = 0x8001A900, bounce = 0x8001A9F4, descend = 0x8001AC18, timed_rects = 0x8001AF84;
constexpr uint32_t rect_fade = 0x8001B11C, timer = 0x8001B280, countdown = 0x8001B3DC;
constexpr uint32_t faller = 0x8001B570, leader = 0x8001B7FC;

// Kinds the handlers test (12 the splitting lander, 17 and 18 the descents,
// 21 to 23 the countdowns, 26 to 28 the leaders, 29 and 31 the timers) and
// the kinds of the children they spawn (7, 13, 14, 15, 19, 20, 24, 40, 41)
// keep those numbers; the others take the free kinds up to 44, past which
// the stage tables begin.
const std::pair<uint8_t, uint32_t> layer_kinds[] = {
    {2, rect_fade}, {4, rise},        {5, sheet},       {6, pop_spawn}, {7, pop},        {8, drop},
    {9, bounce},    {10, fade_in},    {11, follow},     {12, lander},   {13, sheet},     {14, walk_out},
    {15, two_rects}, {16, grow},      {17, descend},    {18, descend},  {19, drop_blink}, {20, sheet},
    {21, countdown}, {22, countdown}, {23, countdown},  {24, faller},   {25, stretch},   {26, leader},
    {27, leader},   {28, leader},     {29, timer},      {30, timed_rects}, {31, timer},  {33, lander},
    {34, cutin},    {35, flash},      {36, cutin_short}, {37, walk},    {40, pop},       {41, sheet},
};

// Each stage's list of (kind, rect); the slot of a layer is its place in
// the list. The stages' background sizes (match_data.cpp) suit the large
// pictures each show cuts from them.
const std::vector<std::pair<uint8_t, uint8_t>> shows[] = {
    // 0: a still sheet picture, a drop with its squash, the stretched
    // picture that ends the main part and, 60 frames on, hands over to the
    // two-picture layer that ends the show; a leader that bounces and
    // leaves, a follower copying its scales, a rising picture.
    {{5, 0}, {8, 6}, {25, 2}, {11, 1}, {27, 7}, {4, 3}},
    // 1: two landers (the first splits into a sheet picture and a walker),
    // the cut-in of slot 1, a growing sheet picture following the landers'
    // drop and a sheet picture fading in on the cue.
    {{12, 8}, {34, 0}, {16, 0}, {10, 1}, {33, 9}},
    // 2: the two timers, both descents (the second spawns a blinking
    // drop), a bouncer and the leader that plays its list and ends the show.
    {{29, 10}, {17, 11}, {9, 12}, {18, 13}, {31, 14}, {28, 15}, {27, 16}},
    // 3: the short cut-in, three flashes (slot 1 skips its list, slot 4
    // spawns two sheet pictures), a still sheet picture, the leader and a
    // sheet picture that spawns three growing ones.
    {{36, 0}, {35, 0}, {35, 0}, {5, 3}, {35, 0}, {28, 15}, {6, 2}},
    // 4: the timed rects (the cue, the main part's end, two sheet
    // pictures), the fading rect list, walkers right (slot 2) and left
    // (slot 5), a walker out and a growing sheet picture.
    {{30, 0}, {2, 0}, {37, 14}, {14, 9}, {7, 1}, {37, 15}},
    // 5: the three countdowns (22 releases fifteen fallers a side, whose
    // thirtieth exit ends the show), a picture fading in on the cue and a
    // growing one.
    {{22, 17}, {21, 18}, {23, 19}, {10, 1}, {16, 0}},
    // 6: the leader, its follower, a blinking drop in slot 2 (five growing
    // sheet pictures), a sheet picture that spawns three more and a leader
    // that leaves when the main part ends.
    {{28, 7}, {11, 1}, {19, 6}, {6, 3}, {26, 8}},
};

void plant_layer_rates(Cartridge& rom) {
    const std::pair<uint32_t, double> rates[] = {
        // The growing sheet picture: 0.5 at a signal of -230, 1.0 at 0.
        {0x800ACF28, 0.5 / 230}, {0x800ACF30, 0.5},
        // The drop: grows by 0.05 to 1.0, falls faster by 1 a frame, then
        // wobbles by 0.02, 0.02, 0.015 and 0.01.
        {0x800ACF60, 0.05}, {0x800ACF68, 1.0}, {0x800ACF70, 1.0}, {0x800ACF78, 0.02}, {0x800ACF80, 0.02},
        {0x800ACF88, 0.015}, {0x800ACF90, 0.01},
        // The sheet picture that spawns: grows by 0.03, falls faster by 2.
        {0x800ACFB0, 0.03}, {0x800ACFB8, 1.0}, {0x800ACFC0, 2.0},
        // The walker grows by 0.05.
        {0x800ACFE0, 0.05}, {0x800ACFE8, 1.0},
        // The blinking drop: grows by 0.04, falls faster by 1.5, wobbles
        // by 0.03, 0.03, 0.02 and 0.01.
        {0x800AD030, 0.04}, {0x800AD038, 1.0}, {0x800AD040, 1.5}, {0x800AD048, 0.03}, {0x800AD050, 0.03},
        {0x800AD058, 0.02}, {0x800AD060, 0.01},
        // The popping sheet picture: grows by 0.02, falls faster by 1.
        {0x800AD080, 0.02}, {0x800AD088, 1.0}, {0x800AD090, 1.0},
        // The walker out grows by 0.06.
        {0x800AD0B0, 0.06}, {0x800AD0B8, 1.0},
        // The lander: widens by 0.05 to 1.2 and by 0.02 to 1.3, narrows by
        // 0.05; kind 12 splits at 1.1, the others settle at 1.0.
        {0x800AD110, 0.05}, {0x800AD118, 1.2}, {0x800AD120, 0.02}, {0x800AD128, 1.3}, {0x800AD130, 0.05},
        {0x800AD138, 1.1}, {0x800AD140, 1.0},
        // The stretched picture narrows by 0.005 from 1.19 to 1.0.
        {0x800AD148, 0.005}, {0x800AD150, 1.0},
        // The bouncer squashes and springs by 0.05 a frame, 16 pixels of
        // lift per unit of squash, one height unit a frame, from 8 to 4 to 0.
        {0x800AD170, 0.05}, {0x800AD178, 1.0}, {0x800AD180, 1.0}, {0x800AD188, 16.0}, {0x800AD190, 4.0},
        {0x800AD198, 0.05}, {0x800AD1A0, 1.0}, {0x800AD1A8, 1.0}, {0x800AD1B0, 16.0},
        // The descent: 8 pixels a frame down to 30, then 2, then the same
        // squash and spring.
        {0x800AD1D8, 8.0}, {0x800AD1E0, 2.0}, {0x800AD1E8, 0.05}, {0x800AD1F0, 1.0}, {0x800AD1F8, 1.0},
        {0x800AD200, 16.0}, {0x800AD208, 4.0}, {0x800AD210, 0.05}, {0x800AD218, 1.0}, {0x800AD220, 1.0},
        {0x800AD228, 16.0},
        // The fallers speed up by 0.25 pixels a frame, every frame.
        {0x800AD248, 0.25},
        // The leader: tall by 0.1 and wide by 0.05 to 1.25, both back by
        // 0.1 to 0.9, then by 0.05 to 1.0.
        {0x800AD278, 0.1}, {0x800AD280, 0.05}, {0x800AD288, 1.25}, {0x800AD290, 0.1}, {0x800AD298, 0.9},
        {0x800AD2A0, 0.05}, {0x800AD2A8, 1.0},
    };
    for (const auto& [vram, value] : rates) {
        put_double(rom, vram, value);
    }
}

void put_bytes_at(Cartridge& rom, uint32_t vram, std::initializer_list<int> bytes) {
    for (int b : bytes) {
        rom.code_u8(vram++, (uint8_t)(int8_t)b);
    }
}

// The rect lists, packed as the handlers index them (each ends with 0).
void plant_rect_lists(Cartridge& rom) {
    // Cut-ins, six bytes a slot; slot 0's first two bytes are stage 6's
    // sheet size, so no show has a cut-in in slot 0.
    put_bytes_at(rom, 0x80081726, {17, 18, 19, 20, 21, 0});
    put_bytes_at(rom, 0x8008172C, {20, 21, 22, 0, 0, 0});
    // Flashes: the first rect of slot s is 10 + s; slots 2, 3 and 4 then
    // play 2, 3 and 4 rects (three bytes a step).
    for (uint32_t slot = 0; slot < 9; slot++) {
        rom.code_u8(0x80081734 + slot, (uint8_t)(10 + slot));
    }
    for (uint32_t step = 0; step < 5; step++) {
        for (uint32_t slot = 2; slot <= 4; slot++) {
            rom.code_u8(0x8008173D + 3 * step + slot, (uint8_t)(step < slot ? 14 + step + slot : 0));
        }
    }
    // Short cut-ins, five bytes a slot.
    put_bytes_at(rom, 0x8008174C, {12, 13, 14, 15, 0});
    put_bytes_at(rom, 0x80081751, {16, 17, 0, 0, 0});
    // Timed rects: (frames, rect) pairs, 3 frames each, rects 4 to 17;
    // the fourteenth pair is the last.
    for (uint32_t step = 0; step < 14; step++) {
        rom.code_u8(0x80081758 + 2 * step, (uint8_t)(step < 13 ? 3 : 0));
        rom.code_u8(0x80081759 + 2 * step, (uint8_t)(4 + step));
    }
    // Fading rect lists, four bytes a slot.
    put_bytes_at(rom, 0x80081774, {6, 7, 8, 0, 9, 10, 11, 0});
    // Countdowns: kind 21 reads the even bytes (17, 18), the others the
    // odd ones (19, 20, 21).
    put_bytes_at(rom, 0x8008177C, {17, 19, 18, 20, 0, 21, 0, 0});
    // Fallers: ten sequences of three rects; slot s plays sequence s mod 10
    // from 40 + 4s pixels above the base line.
    for (uint32_t v = 0; v < 10; v++) {
        put_bytes_at(rom, 0x80081784 + 3 * v, {(int)(1 + v), (int)(11 + v), (int)(21 - v)});
    }
    for (uint32_t slot = 0; slot < 15; slot++) {
        put_bytes_at(rom, 0x800817A4 + 2 * slot, {(int)(slot % 10), -40 - 4 * (int)slot});
    }
    // The leader's list, five frames a rect.
    put_bytes_at(rom, 0x800817C4, {20, 21, 22, 23, 0});
}

} // namespace

void plant_stage_layers(Cartridge& rom) {
    for (const auto& [kind, handler] : layer_kinds) {
        rom.code_u32(actor_handlers + 4 * kind, handler);
    }
    for (uint32_t s = 0; s < std::size(shows); s++) {
        const uint32_t list = rom.code_allocate(2 * shows[s].size() + 2, 2);
        uint32_t at = list;
        for (const auto& [kind, rect] : shows[s]) {
            rom.code_u8(at++, kind);
            rom.code_u8(at++, rect);
        }
        rom.code_u8(at, end_of_list);
        rom.code_u32(layer_lists + 4 * s, list);
    }
    plant_layer_rates(rom);
    plant_rect_lists(rom);
}

} // namespace zbc::cartridge
