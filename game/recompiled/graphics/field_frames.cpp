// The frames around both playfields: a side wall stacked from 16 x 8 pieces
// of the stage's wall texture and an 80 x 18 strip along the top, each
// following its field's vertical offset. The left player's frame is the right
// one's mirror image, read from the texture's right-hand texels.
#include "graphics/playfield_draw.h"

using namespace zbc::game;
using namespace zbc::game::graphics;

namespace {

// The stage's frame textures and their palette, loaded with the stage.
constexpr uint32_t stage_char_tlut = 0x801CDAC8;
constexpr uint32_t field_wall_texture = 0x8014E240;
constexpr uint32_t field_edge_texture = 0x8014E640;

// Screen rows of the wall: the upper run of straight pieces reaches down to
// 200 less the player's shortening, the lower run of second pieces to 208,
// and the end pieces close the wall at the field's bottom, 216.
constexpr int32_t wall_first_top = 64;
constexpr int32_t lower_run_after_skip = 80;
constexpr int32_t upper_run_limit = 200;
constexpr int32_t lower_run_limit = 208;
constexpr int32_t gap_after_upper_run = 24;
constexpr int32_t wall_bottom = 216;
constexpr int32_t piece_height = 8;

// Texture start words (s, t in 10.5) and step words of each side: the left
// side steps backwards through the texels from the right-hand one.
struct SideFrame {
    int32_t wall_left, wall_right;
    int32_t edge_left, edge_right;
    uint32_t straight, second, corner, edge;
    uint32_t steps;
};

constexpr SideFrame side_frames[2] = {
    {18, 34, 34, 114, 0x01E00020, 0x01E00120, 0x03E00020, 0x0A000000, 0xFC000400},
    {286, 302, 206, 286, 0x00000020, 0x00000120, 0x02000020, 0x00000000, 0x04000400},
};

const SideFrame& side_frame(const uint8_t* rdram, uint32_t p) {
    return side_frames[MEM_BU(p, player::flags) & player::right_side];
}

// One 8-pixel wall piece from top to bottom, the rows kept to the given mask.
void wall_piece(uint8_t* rdram, const SideFrame& side, uint32_t start, int32_t top, int32_t bottom,
                uint32_t row_mask) {
    emit_texture_rectangle(rdram, (uint32_t)(side.wall_right * 4), (uint32_t)(bottom * 4) & row_mask,
                           (uint32_t)(side.wall_left * 4), (uint32_t)(top * 4) & row_mask, start, side.steps);
}

void emit_frame_setup(uint8_t* rdram) {
    emit_field_setup(rdram);
    emit_tlut_mode_rgba16(rdram);
    emit_palette_load(rdram, stage_char_tlut);
}

// The strip above a player's field, 18 rows down from 54 pixels above the
// field's top edge; player 1's strip is always the left one. A field lifted
// high puts the strip's top above the screen; the corners stay inside their
// 12 bits.
void edge_strip(uint8_t* rdram, uint32_t p, const SideFrame& side) {
    int32_t c = MEM_B(p, player::field_offset_y);
    emit_texture_rectangle(rdram, (uint32_t)(side.edge_right * 4), (uint32_t)((c + 72) * 4) & 0xFFF,
                           (uint32_t)(side.edge_left * 4), (uint32_t)((c + 54) * 4) & 0xFFF, side.edge,
                           side.steps);
}

} // namespace

// a0 player: the side wall of the player's field.
RECOMP_FUNC void player_draw_field_wall(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    const SideFrame& side = side_frame(rdram, p);
    int32_t c = MEM_B(p, player::field_offset_y);
    int32_t u = MEM_BU(p, player::wall_shortening);
    int32_t y = c + wall_first_top;
    bool lower_run = true;
    if (y > upper_run_limit - u) {
        y = c + lower_run_after_skip;
    } else {
        do {
            wall_piece(rdram, side, side.straight, y, y + piece_height, 0xFFF);
            y += piece_height;
        } while (y <= upper_run_limit - u);
        // The pieces restart 16 pixels below the last one; the end pieces
        // cover the gap.
        y = y - piece_height + gap_after_upper_run;
        lower_run = y <= lower_run_limit;
    }
    if (lower_run) {
        // Its first piece is drawn wherever it starts.
        do {
            wall_piece(rdram, side, side.second, y, y + piece_height, 0xFFF);
            y += piece_height;
        } while (y <= lower_run_limit);
    }
    int32_t d = c - u;
    wall_piece(rdram, side, side.straight, d + 200, d + 208, 0xFFC);
    wall_piece(rdram, side, side.corner, d + 208, d + 216, 0xFFC);
    // The last piece never reaches below the field's bottom.
    int32_t last_bottom = d + 216 <= lower_run_limit ? d + 224 : wall_bottom;
    wall_piece(rdram, side, side.second, d + 216, last_bottom, 0xFFC);
}

// The side walls of both players' fields.
RECOMP_FUNC void players_draw_field_walls(uint8_t* rdram, recomp_context* ctx) {
    emit_frame_setup(rdram);
    emit(rdram, 0xFD500000, field_wall_texture);
    emit(rdram, 0xF5500000, 0x07000000);
    emit(rdram, 0xE6000000, 0x00000000);
    emit(rdram, 0xF3000000, 0x071FF200);
    emit(rdram, 0xE7000000, 0x00000000);
    emit(rdram, 0xF5480800, 0x00000000);
    emit(rdram, 0xF2000000, 0x0007C07C);
    call_routine(player_draw_field_wall, rdram, ctx, player::one);
    call_routine(player_draw_field_wall, rdram, ctx, player::two);
    emit_tlut_mode_off(rdram);
}

// The strips along the top of both players' fields.
RECOMP_FUNC void players_draw_field_edges(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    emit_frame_setup(rdram);
    emit(rdram, 0xFD500000, field_edge_texture);
    emit(rdram, 0xF5500000, 0x07000000);
    emit(rdram, 0xE6000000, 0x00000000);
    emit(rdram, 0xF3000000, 0x072CF0CD);
    emit(rdram, 0xE7000000, 0x00000000);
    emit(rdram, 0xF5481400, 0x00000000);
    emit(rdram, 0xF2000000, 0x0013C044);
    edge_strip(rdram, player::one, side_frames[0]);
    edge_strip(rdram, player::two, side_frames[1]);
    emit_tlut_mode_off(rdram);
}
