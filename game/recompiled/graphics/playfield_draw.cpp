// The match's playfields: each player's settled cells (textured, or as a flat
// white picture), the overlay over the field, the piece in play and its
// landing shadow, drawn as RDP rectangles straight into the frame's list.
#include "graphics/playfield_draw.h"

using namespace zbc::game;
using namespace zbc::game::graphics;

namespace {

// The field on the screen: 10 columns and 18 visible rows of 8 pixels, the
// bottom edge at y = 216.
constexpr int32_t cell_size = 8;
constexpr int32_t field_columns = 18;
constexpr int32_t bottom_row = 23;
constexpr int32_t top_visible_row = 6;
constexpr int32_t first_playable_column = 4;
constexpr int32_t playable_columns = 10;
constexpr int32_t field_bottom = 216;
constexpr int32_t field_width = playable_columns * cell_size;

// Cell bits.
constexpr uint8_t marked_row_bit = 0x80;
constexpr uint8_t removing_bit = 0x40;
constexpr uint8_t picture_bits = 0x1F;

// Game data.
constexpr uint32_t cell_image_table = 0x800813E0;
constexpr uint32_t cell_tlut_table = 0x800813EC;
constexpr uint32_t piece_image = 0x8007FA48;
constexpr uint32_t piece_tlut = 0x80080050;
constexpr uint32_t piece_flash_table = 0x800813D0;
constexpr uint32_t ghost_flash_table = 0x800813D8;
constexpr uint32_t overlay_image = 0x80281000;
constexpr uint32_t draw_frame_counter = 0x801D7BC0;

// The piece shapes: 5 rows of 5 cells, the centre cell at row 2, column 2.
constexpr int32_t shape_edge = 5;
constexpr int32_t shape_centre = 2;
// Shape row 0 of a piece at row v lies where field row v + 4 is drawn.
constexpr int32_t piece_top = 56;

// The special pieces are the kinds 30 to 33.
constexpr uint32_t first_special_kind = 30;
constexpr uint32_t special_kinds = 4;

// The last row a descending shadow may reach: below it no cell of the field
// is left to stop it.
constexpr int32_t last_field_row = 27;

enum class RowTexture { none, normal, marked };

// The row's cells use the marked-row texture when its first playable cell
// carries the mark, whatever the other cells carry.
RowTexture row_texture(uint8_t* rdram, uint32_t field, int32_t row) {
    uint8_t first = MEM_BU(field, row * field_columns + first_playable_column);
    return (first & marked_row_bit) != 0 ? RowTexture::marked : RowTexture::normal;
}

// Three pictures of the marked rows play through the line-clear animation,
// four frames each; the last one stays.
uint32_t marked_group(uint8_t* rdram, uint32_t p) {
    uint32_t stage = MEM_BU(p, player::clear_stage);
    return stage <= 11 ? stage / 4 : 2;
}

void emit_row_texture(uint8_t* rdram, uint32_t p, RowTexture texture) {
    if (texture == RowTexture::marked) {
        uint32_t group = marked_group(rdram, p);
        emit_ci8_texture(rdram, (uint32_t)MEM_W(cell_image_table, 4 * group), 0x071FF200, 0x0007C07C,
                         (uint32_t)MEM_W(cell_tlut_table, 4 * group));
    } else {
        emit_ci8_texture(rdram, normal_cell_image, 0x073FF200, 0x0007C0FC, normal_cell_tlut);
    }
}

void emit_piece_texture(uint8_t* rdram) {
    emit_ci8_texture(rdram, piece_image, 0x072FF200, 0x0007C0BC, piece_tlut);
}

// A fill rectangle in whole pixels, each corner value kept to its 10 bits.
void emit_fill_rectangle(uint8_t* rdram, int32_t xl, int32_t yt, int32_t xr, int32_t yb) {
    emit(rdram, 0xF6000000 | ((uint32_t)xr & 0x3FF) << 14 | ((uint32_t)yb & 0x3FF) << 2,
         ((uint32_t)xl & 0x3FF) << 14 | ((uint32_t)yt & 0x3FF) << 2);
}

// The top and bottom of a field row drawn c pixels above the bottom row at
// scale f from the bottom edge h, in single precision, truncated.
struct RowSpan {
    int32_t top, bottom;
};

RowSpan scaled_row(int32_t h, int32_t c, float f) {
    float bottom = (float)h - (float)c * f;
    float top = (float)h - (float)(c + cell_size) * f;
    return {TRUNC_W_S(top), TRUNC_W_S(bottom)};
}

// Special pieces flash: each of the 8 flash rows of their picture shows for
// 4 frames.
int32_t flash_rows(uint8_t* rdram, uint32_t p, uint32_t flash_table) {
    if ((uint32_t)MEM_BU(p, player::kind) - first_special_kind >= special_kinds) {
        return 0;
    }
    uint32_t frame = ((uint32_t)MEM_HU(draw_frame_counter, 0) & 0x1F) >> 2;
    return MEM_B(flash_table, frame);
}

uint32_t current_shape(uint8_t* rdram, uint32_t p) {
    int32_t kind = MEM_B(p, player::kind);
    int32_t rotation = MEM_B(p, player::rotation);
    uint32_t rotations = (uint32_t)MEM_W((uint32_t)MEM_W(p, player::shapes), 4 * kind);
    return (uint32_t)MEM_W(rotations, 4 * rotation);
}

enum class ShapeUse { piece, ghost };

// The shape's cells with its row 0 on field row v + 4. The piece leaves out
// the cells that would lie above y = 56; its shadow draws every row.
void draw_shape_cells(uint8_t* rdram, uint32_t p, int32_t v, ShapeUse use) {
    int32_t x0 = field_left(rdram, p);
    int32_t u = MEM_W(p, player::piece_x);
    uint32_t shape = current_shape(rdram, p);
    int32_t flash = flash_rows(rdram, p, use == ShapeUse::piece ? piece_flash_table : ghost_flash_table);
    for (int32_t i = 0; i < shape_edge; i++) {
        int32_t yt = wrap_add(piece_top, wrap_mul(cell_size, wrap_add(v, i)));
        if (use == ShapeUse::piece && wrap_add(yt, cell_size) <= piece_top) {
            continue;
        }
        int32_t yb = wrap_add(yt, cell_size);
        for (int32_t j = 0; j < shape_edge; j++) {
            int32_t m = MEM_B(shape, shape_edge * i + j);
            if (m == 0) {
                continue;
            }
            CellTexels texels = cell_texels(rdram, m);
            int32_t xl = wrap_add(x0, wrap_mul(cell_size, wrap_add(u, j - shape_centre)));
            int32_t xr = wrap_add(xl, cell_size);
            uint32_t top_mask = use == ShapeUse::piece ? 0xFFF : 0xFE0;
            emit_texture_rectangle(rdram, (uint32_t)(xr * 4) & 0xFFC, (uint32_t)(yb * 4) & 0xFE0,
                                   (uint32_t)(xl * 4) & 0xFFC, (uint32_t)(yt * 4) & top_mask,
                                   texel_start(texels.s, texels.t + flash), unit_steps);
        }
    }
}

} // namespace

// a0 player: the settled cells of the visible rows, textured.
RECOMP_FUNC void player_draw_field(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    uint32_t field = (uint32_t)MEM_W(p, player::field);
    int32_t x0 = field_left(rdram, p);
    int32_t h = field_bottom + MEM_B(p, player::field_offset_y);
    float f = recomp::guest_read_f32(rdram, p + player::field_scale);
    emit_field_setup(rdram);
    emit_tlut_mode_rgba16(rdram);
    RowTexture loaded = RowTexture::none;
    for (int32_t row = bottom_row; row >= top_visible_row; row--) {
        int32_t c = cell_size * (bottom_row - row);
        RowTexture texture = row_texture(rdram, field, row);
        if (texture != loaded) {
            emit_row_texture(rdram, p, texture);
            loaded = texture;
        }
        RowSpan span = scaled_row(h, c, f);
        for (int32_t n = 1; n <= playable_columns; n++) {
            uint8_t cell = MEM_BU(field, row * field_columns + first_playable_column - 1 + n);
            if (cell == 0 || (cell & removing_bit) != 0) {
                continue;
            }
            int32_t picture = cell & picture_bits;
            if ((cell & marked_row_bit) != 0 && picture == 0) {
                continue;
            }
            CellTexels texels = cell_texels(rdram, picture);
            int32_t xl = x0 + cell_size * (n - 1);
            int32_t xr = x0 + cell_size * n;
            emit_texture_rectangle(rdram, (uint32_t)(xr * 4), (uint32_t)(span.bottom * 4) & 0xFFC,
                                   (uint32_t)(xl * 4) & 0xFFC, (uint32_t)(span.top * 4) & 0xFFC,
                                   texel_start(texels.s, texels.t), unit_steps);
        }
    }
    emit_tlut_mode_off(rdram);
}

// a0 player: the settled cells as white fill rectangles; the marked rows
// slide sideways by the player's shift and vanish past the field's edges.
RECOMP_FUNC void player_draw_field_flat(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    uint32_t field = (uint32_t)MEM_W(p, player::field);
    int32_t x0 = field_left(rdram, p);
    float f = recomp::guest_read_f32(rdram, p + player::field_scale);
    int32_t d = TRUNC_W_S(recomp::guest_read_f32(rdram, p + player::marked_shift));
    emit(rdram, 0xE7000000, 0x00000000);
    emit(rdram, 0xBA001402, 0x00300000);
    emit(rdram, 0xBA001301, 0x00000000);
    emit(rdram, 0xB900031D, 0x0F0A4000);
    emit(rdram, 0xF7000000, 0xFFFFFFFF);
    emit(rdram, 0xB900031D, 0x0F0A4000);
    for (int32_t row = bottom_row; row >= top_visible_row; row--) {
        RowSpan span = scaled_row(field_bottom, cell_size * (bottom_row - row), f);
        for (int32_t n = 0; n < playable_columns; n++) {
            uint8_t cell = MEM_BU(field, row * field_columns + first_playable_column + n);
            if (cell == 0 || cell == marked_row_bit || (cell & removing_bit) != 0) {
                continue;
            }
            int32_t xl = x0 + cell_size * n;
            if ((cell & marked_row_bit) != 0) {
                int32_t shifted = wrap_add(cell_size * n, d);
                if (shifted > field_width - 1 || wrap_add(shifted, cell_size) <= 0) {
                    continue;
                }
                xl = wrap_add(xl, d);
            }
            emit_fill_rectangle(rdram, xl, span.top, wrap_add(xl, cell_size), span.bottom);
        }
    }
}

// a0 player: a 32 x 32 texture repeated over the whole field, as bright as
// the player's overlay level.
RECOMP_FUNC void player_draw_field_overlay(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    uint32_t level = MEM_BU(p, player::overlay_level);
    int32_t e = MEM_B(p, player::field_offset_y);
    int32_t x0 = field_left(rdram, p);
    emit(rdram, 0xE7000000, 0x00000000);
    emit(rdram, 0xBA001402, 0x00000000);
    emit(rdram, 0xFC11FE23, 0xFFFFF7FB);
    emit(rdram, 0xBA001301, 0x00000000);
    emit(rdram, 0xB900031D, 0x0F0A4000);
    emit(rdram, 0xFA000000, level * 0x01010101);
    emit(rdram, 0xFD100000, overlay_image);
    emit(rdram, 0xF5100000, 0x07014050);
    emit(rdram, 0xE6000000, 0x00000000);
    emit(rdram, 0xF3000000, 0x073FF100);
    emit(rdram, 0xE7000000, 0x00000000);
    emit(rdram, 0xF5101000, 0x00014050);
    emit(rdram, 0xF2000000, 0x0007C07C);
    // A field lifted high puts the overlay's top above the screen; the
    // corner stays inside its 12 bits instead of spilling into the next field.
    int32_t top = 72 + e, bottom = field_bottom + e;
    emit_texture_rectangle(rdram, (uint32_t)((x0 + field_width) * 4), (uint32_t)(bottom * 4) & 0xFFF,
                           (uint32_t)(x0 * 4), (uint32_t)(top * 4) & 0xFFF, 0x00800000, unit_steps);
}

// a0 player: the piece in play.
RECOMP_FUNC void player_draw_piece(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    emit_field_setup(rdram);
    emit_tlut_mode_rgba16(rdram);
    emit_piece_texture(rdram);
    draw_shape_cells(rdram, p, MEM_W(p, player::piece_y), ShapeUse::piece);
    emit_tlut_mode_off(rdram);
}

// a0 player: the piece's landing shadow, translucent, one row above where the
// piece would first collide on its way down.
RECOMP_FUNC void player_draw_ghost(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    int32_t saved_row = MEM_W(p, player::piece_y);
    int32_t landing;
    {
        GuestFrame frame(ctx, 32);
        uint32_t offset_x = frame.sp() + 24, offset_y = frame.sp() + 28;
        MEM_W(offset_x, 0) = 0;
        MEM_W(offset_y, 0) = 0;
        for (;;) {
            ctx->r4 = reg32(p);
            ctx->r5 = reg32(offset_x);
            ctx->r6 = reg32(offset_y);
            piece_collides(rdram, ctx);
            if ((uint32_t)ctx->r2 != 0) {
                break;
            }
            int32_t row = wrap_add(MEM_W(p, player::piece_y), 1);
            MEM_W(p, player::piece_y) = row;
            // The floor rows stop every piece; a shape without cells never
            // meets them and would descend for ever.
            if (row > last_field_row) {
                break;
            }
        }
        landing = MEM_W(p, player::piece_y);
    }
    MEM_W(p, player::piece_y) = saved_row;

    emit_field_setup(rdram);
    emit_tlut_mode_rgba16(rdram);
    emit(rdram, 0xFA000000, 0xFFFFFF40);
    emit(rdram, 0xFC119623, 0xFF2FFFFF);
    emit(rdram, 0xB900031D, 0x00404240);
    emit_piece_texture(rdram);
    draw_shape_cells(rdram, p, wrap_add(landing, -1), ShapeUse::ghost);
    emit_tlut_mode_off(rdram);
}
