// The per-frame sprite list: entries queued while a frame is built, drawn by
// one flush as 64 x 64 tiles of their frames (streamed from the ROM within a
// block budget, or decompressed beforehand), last queued first; the sprite
// palette slots and the routines that select and preload images.
#include "graphics/sprite_list.h"

using namespace zbc::game;
using namespace zbc::game::graphics;

namespace {

constexpr uint32_t sprite_palettes_initial_high = 0x800A5090;
constexpr uint32_t sprite_palettes_high = 0x801CD0B0;
constexpr int32_t palettes_per_half = 24;

// The screen a tile may cover.
constexpr int32_t screen_width = 320;
constexpr int32_t screen_height = 240;

uint32_t frame_info_of(uint8_t* rdram, uint32_t bank, uint32_t frame) {
    return (uint32_t)MEM_W(sprite_banks + 16 * bank, BANK(frame_infos)) + 8 * frame;
}

// Decompresses frame f of a bank into dst through the loader of the ROM images.
void load_frame(uint8_t* rdram, recomp_context* ctx, uint32_t bank, uint32_t f, uint32_t dst) {
    uint32_t record = sprite_banks + 16 * bank;
    uint32_t offsets = (uint32_t)MEM_W(record, BANK(frame_offsets));
    uint32_t start = (uint32_t)MEM_W(offsets, 4 * f);
    uint32_t end = (uint32_t)MEM_W(offsets, 4 * f + 4);
    uint32_t blocks = MEM_BU(frame_info_of(rdram, bank, f), FRAME(blocks));
    call_routine(rom_load_decompress, rdram, ctx, dst, (uint32_t)MEM_W(record, BANK(rom_base)) + start, blocks,
                 end - start);
}

// The unscaled draw when both scales equal the game's unit scale constant.
void draw_frame(uint8_t* rdram, recomp_context* ctx, uint32_t entry, uint32_t frame_info, uint32_t unit_scale) {
    double unit = guest_double(rdram, unit_scale);
    bool unscaled = (double)recomp::guest_read_f32(rdram, entry + SPRITE(scale_x)) == unit &&
                    (double)recomp::guest_read_f32(rdram, entry + SPRITE(scale_y)) == unit;
    call_routine(unscaled ? sprite_frame_draw : sprite_frame_draw_scaled, rdram, ctx, entry, frame_info);
}

} // namespace

RECOMP_FUNC void drawlist_init(uint8_t* rdram, recomp_context* ctx) {
    MEM_W(drawlist_sp, 0) = (int32_t)drawlist_sp_empty;
    MEM_W(drawlist_count, 0) = 0;
    call_routine(osCreateMesgQueue_recomp, rdram, ctx, drawlist_queue, drawlist_queue_buffer, 1);
    call_routine(sprite_palettes_init, rdram, ctx);
}

// a0 entry: queues a copy of it; a full list drops it.
RECOMP_FUNC void drawlist_push(uint8_t* rdram, recomp_context* ctx) {
    uint32_t entry = arg0(ctx);
    int32_t n = MEM_W(drawlist_count, 0);
    int32_t count = (int32_t)((uint32_t)n + 1);
    if (count > drawlist_capacity) {
        return;
    }
    MEM_W(drawlist_count, 0) = count;
    uint32_t slot = drawlist_entries + drawlist_array_size * (uint32_t)MEM_W(gfx_frame_index, 0) + 40 * (uint32_t)n;
    MEM_W(slot, SPRITE(image)) = MEM_W(entry, SPRITE(image));
    MEM_H(slot, SPRITE(flip_x)) = MEM_H(entry, SPRITE(flip_x));
    MEM_H(slot, SPRITE(flip_y)) = MEM_H(entry, SPRITE(flip_y));
    for (uint32_t offset = SPRITE(x); offset < sizeof(SpriteEntry); offset += 4) {
        MEM_W(slot, offset) = MEM_W(entry, offset);
    }
    uint32_t sp = (uint32_t)MEM_W(drawlist_sp, 0) - 4;
    MEM_W(drawlist_sp, 0) = (int32_t)sp;
    MEM_W(sp, 0) = (int32_t)slot;
}

RECOMP_FUNC void drawlist_flush(uint8_t* rdram, recomp_context* ctx) {
    if (MEM_W(drawlist_count, 0) == 0) {
        return;
    }
    MEM_W(sprite_block_budget, 0) = sprite_blocks_per_frame;
    MEM_W(sprite_tlut_loaded, 0) = no_palette_loaded;
    MEM_W(sprite_stream_ptr, 0) =
        (int32_t)(sprite_stream_buffers + sprite_stream_buffer_size * (uint32_t)MEM_W(gfx_frame_index, 0));

    emit(rdram, 0xE7000000, 0x00000000); // pipe sync
    emit(rdram, 0xBA001402, 0x00000000); // one-cycle mode
    emit(rdram, 0xBA001301, 0x00000000); // no perspective correction
    emit(rdram, 0xBA000E02, 0x00008000); // 16-bit RGBA palettes

    while (MEM_W(drawlist_count, 0) != 0) {
        uint32_t sp = (uint32_t)MEM_W(drawlist_sp, 0);
        uint32_t entry = (uint32_t)MEM_W(sp, 0);
        MEM_W(drawlist_sp, 0) = (int32_t)(sp + 4);
        MEM_W(drawlist_count, 0) = (int32_t)((uint32_t)MEM_W(drawlist_count, 0) - 1);
        bool preloaded = MEM_W(entry, SPRITE(preloaded)) != 0;
        call_routine(preloaded ? sprite_draw_preloaded : sprite_draw_streamed, rdram, ctx, entry);
    }

    emit(rdram, 0xFCFFFFFF, 0xFFFCF279); // decal RGBA in both cycles
    emit(rdram, 0xB900031D, 0x0F0A7008); // textured edge rendering
    MEM_W(drawlist_sp, 0) = (int32_t)drawlist_sp_empty;
    MEM_W(drawlist_count, 0) = 0;
}

// a0 entry: decompresses its frame into the stream buffer and draws it, when
// the frame's blocks fit the flush's budget.
RECOMP_FUNC void sprite_draw_streamed(uint8_t* rdram, recomp_context* ctx) {
    uint32_t entry = arg0(ctx);
    uint32_t image = (uint32_t)MEM_W(entry, SPRITE(image));
    uint32_t bank = (uint32_t)MEM_W(image, IMAGE(bank));
    uint32_t frame = MEM_BU(image, IMAGE(frame));
    uint32_t frame_info = frame_info_of(rdram, bank, frame);
    int32_t blocks = MEM_BU(frame_info, FRAME(blocks));

    int32_t budget = (int32_t)((uint32_t)MEM_W(sprite_block_budget, 0) - (uint32_t)blocks);
    MEM_W(sprite_block_budget, 0) = budget;
    if (budget < 0) {
        MEM_W(sprite_block_budget, 0) = (int32_t)((uint32_t)budget + (uint32_t)blocks);
        return;
    }
    MEM_W(sprite_palette_slot, 0) = MEM_BU(frame_info, FRAME(palette));
    load_frame(rdram, ctx, bank, frame, (uint32_t)MEM_W(sprite_stream_ptr, 0));
    draw_frame(rdram, ctx, entry, frame_info, unit_scale_streamed);
    MEM_W(sprite_stream_ptr, 0) = (int32_t)((uint32_t)MEM_W(sprite_stream_ptr, 0) + tile_bytes * (uint32_t)blocks);
}

// a0 entry: draws the frame already decompressed at its image_ram.
RECOMP_FUNC void sprite_draw_preloaded(uint8_t* rdram, recomp_context* ctx) {
    uint32_t entry = arg0(ctx);
    uint32_t image = (uint32_t)MEM_W(entry, SPRITE(image));
    uint32_t frame_info =
        frame_info_of(rdram, (uint32_t)MEM_W(image, IMAGE(bank)), MEM_BU(image, IMAGE(frame)));
    MEM_W(sprite_palette_slot, 0) = MEM_BU(frame_info, FRAME(palette));
    int32_t stream = MEM_W(sprite_stream_ptr, 0);
    MEM_W(sprite_stream_ptr, 0) = MEM_W(entry, SPRITE(image_ram));
    draw_frame(rdram, ctx, entry, frame_info, unit_scale_preloaded);
    MEM_W(sprite_stream_ptr, 0) = stream;
}

// a0 entry, a1 frame info: the frame's tiles at scale 1, row by row.
RECOMP_FUNC void sprite_frame_draw(uint8_t* rdram, recomp_context* ctx) {
    uint32_t entry = arg0(ctx);
    uint32_t frame_info = arg1(ctx);
    // Positions wrap at 32 bits, as the console's additions do.
    uint32_t x0, column_step, y, row_step;
    uint32_t entry_x = (uint32_t)MEM_W(entry, SPRITE(x));
    uint32_t entry_y = (uint32_t)MEM_W(entry, SPRITE(y));
    uint32_t origin_x = (uint32_t)(int32_t)MEM_H(frame_info, FRAME(origin_x));
    uint32_t origin_y = (uint32_t)(int32_t)MEM_H(frame_info, FRAME(origin_y));
    if (MEM_H(entry, SPRITE(flip_x)) != 0) {
        x0 = entry_x + origin_x - tile_edge;
        column_step = (uint32_t)-tile_edge;
    } else {
        x0 = entry_x - origin_x;
        column_step = tile_edge;
    }
    if (MEM_H(entry, SPRITE(flip_y)) != 0) {
        y = entry_y + origin_y - tile_edge;
        row_step = (uint32_t)-tile_edge;
    } else {
        y = entry_y - origin_y;
        row_step = tile_edge;
    }
    uint32_t columns = MEM_BU(frame_info, FRAME(columns));
    uint32_t rows = MEM_BU(frame_info, FRAME(rows));
    uint32_t texture = (uint32_t)MEM_W(sprite_stream_ptr, 0);
    for (uint32_t row = 0; row < rows; row++) {
        uint32_t x = x0;
        for (uint32_t column = 0; column < columns; column++) {
            call_routine(sprite_tile_draw, rdram, ctx, x, y, texture, entry);
            texture += tile_bytes;
            x += column_step;
        }
        y += row_step;
    }
}

// a0 x, a1 y, a2 tile texture, a3 entry: one tile, culled and clipped to the
// screen.
RECOMP_FUNC void sprite_tile_draw(uint8_t* rdram, recomp_context* ctx) {
    int32_t x = (int32_t)arg0(ctx);
    int32_t y = (int32_t)arg1(ctx);
    uint32_t texture = arg2(ctx);
    uint32_t entry = arg3(ctx);
    // One unsigned compare each: a tile starting left of -64 wraps to a large value.
    if ((uint32_t)x + tile_edge > (uint32_t)(screen_width + tile_edge - 1) ||
        (uint32_t)y + tile_edge > (uint32_t)(screen_height + tile_edge - 1)) {
        return;
    }
    int32_t s, width, t, height;
    if (x < 0) {
        s = -x;
        width = x + tile_edge;
        x = 0;
    } else {
        s = 0;
        width = x + tile_edge > screen_width - 1 ? screen_width - x : tile_edge;
    }
    if (y < 0) {
        t = -y;
        height = y + tile_edge;
        y = 0;
    } else {
        t = 0;
        height = y + tile_edge > screen_height - 1 ? screen_height - y : tile_edge;
    }
    uint32_t dsdx = 0x0400, dtdy = 0x0400;
    if (MEM_H(entry, SPRITE(flip_x)) != 0) {
        s = tile_edge - 1 - s;
        dsdx = 0xFC00;
    }
    if (MEM_H(entry, SPRITE(flip_y)) != 0) {
        t = tile_edge - 1 - t;
        dtdy = 0xFC00;
    }
    load_frame_palette(rdram);
    load_tile_texture(rdram, texture);
    call_routine(sprite_blend_set, rdram, ctx, entry);

    auto quarters = [](int32_t pixels) { return ((uint32_t)pixels << 2) & 0xFFC; };
    emit(rdram, 0xE4000000 | quarters(x + width) << 12 | quarters(y + height), quarters(x) << 12 | quarters(y));
    // The mirrored start of a zero-width tile is -1, and the game does not mask it.
    emit(rdram, 0xB4000000, (uint32_t)s << 5 << 16 | (uint32_t)t << 5);
    emit(rdram, 0xB3000000, dsdx << 16 | dtdy);
}

// a0 entry: the combine and render mode of its tiles.
RECOMP_FUNC void sprite_blend_set(uint8_t* rdram, recomp_context* ctx) {
    uint32_t entry = arg0(ctx);
    if (MEM_W(entry, SPRITE(translucent)) != 0) {
        uint32_t level = MEM_BU(entry, SPRITE(alpha) + 3);
        emit(rdram, 0xFA000000, level * 0x01010101u);
        emit(rdram, 0xFC119623, 0xFF2FFFFF); // texel times primitive
        emit(rdram, 0xB900031D, 0x00404240); // blend by the primitive level
    } else {
        emit(rdram, 0xFCFFFFFF, 0xFFFCF279);
        emit(rdram, 0xB900031D, 0x0F0A7008);
    }
}

// a0 frame, a1 destination, a2 bank.
RECOMP_FUNC void sprite_frame_load(uint8_t* rdram, recomp_context* ctx) {
    load_frame(rdram, ctx, arg2(ctx), arg0(ctx), arg1(ctx));
}

// a0 entry, a1 bank, a2 image.
RECOMP_FUNC void sprite_set_image(uint8_t* rdram, recomp_context* ctx) {
    uint32_t images = (uint32_t)MEM_W(sprite_banks + 16 * arg1(ctx), BANK(images));
    MEM_W(arg0(ctx), SPRITE(image)) = (int32_t)(images + 8 * arg2(ctx));
}

// a0 entry, a1 bank, a2 image: selects the image and decompresses it into the
// entry's image_ram. Image i of a bank is its frame i.
RECOMP_FUNC void sprite_load_image(uint8_t* rdram, recomp_context* ctx) {
    uint32_t entry = arg0(ctx);
    uint32_t bank = arg1(ctx);
    uint32_t image = arg2(ctx);
    sprite_set_image(rdram, ctx);
    load_frame(rdram, ctx, bank, image, (uint32_t)MEM_W(entry, SPRITE(image_ram)));
}

RECOMP_FUNC void sprite_palettes_init(uint8_t* rdram, recomp_context* ctx) {
    sprite_palettes_init_low(rdram, ctx);
    sprite_palettes_init_high(rdram, ctx);
}

RECOMP_FUNC void sprite_palettes_init_low(uint8_t* rdram, recomp_context* ctx) {
    call_routine(palette_copy, rdram, ctx, sprite_palettes_initial, sprite_palettes, palettes_per_half);
}

RECOMP_FUNC void sprite_palettes_init_high(uint8_t* rdram, recomp_context* ctx) {
    call_routine(palette_copy, rdram, ctx, sprite_palettes_initial_high, sprite_palettes_high, palettes_per_half);
}

// a0 source, a1 destination, a2 palettes of 16 colours.
RECOMP_FUNC void palette_copy(uint8_t* rdram, recomp_context* ctx) {
    uint32_t src = arg0(ctx);
    uint32_t dst = arg1(ctx);
    int32_t count = (int32_t)(16 * arg2(ctx));
    for (int32_t i = 0; i < count; i++) {
        MEM_HU(dst, 2 * i) = MEM_HU(src, 2 * i);
    }
}
