// The stage characters beside each field: colour-indexed pictures drawn as
// scaled backgrounds, each playing an animation script of frame numbers.
// Their pictures are too large to keep in memory, so a frame's pixels are
// read from the ROM into the character's image buffer whenever the frame
// changes, into the buffer the previous frame's display list does not read.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "graphics/stage_data.h"
#include "system/system_layout.h"

using namespace zbc::game;
using namespace zbc::game::graphics;

namespace {

// An animation entry: hold, flags, frame number or signed jump count.
constexpr uint32_t entry_size = 4;
constexpr uint8_t entry_jump = 0x80;
constexpr uint8_t entry_end_signal = 0x40;
constexpr uint16_t frame_not_loaded = 0x8000;

// A frame entry: dx, dy, image number (16-bit signed each).
constexpr uint32_t frame_entry_size = 6;

// Two image buffers per side; a character's picture sits at its entry's
// offset inside them.
constexpr uint32_t char_buffer_size = 0x9600;
constexpr uint32_t side0_first_buffer = 0x80128A40, side0_second_buffer = 0x8013B640;
constexpr uint32_t side1_first_buffer = 0x80132040, side1_second_buffer = 0x80144C40;
constexpr uint32_t char_buffers[] = {side0_first_buffer, side1_first_buffer, side0_second_buffer, side1_second_buffer};

constexpr float side0_anchor = 74.0f, side1_anchor = 246.0f;
// The signed vertical offset of each player's field.
constexpr uint32_t side0_field_offset = 0x801D25F8, side1_field_offset = 0x801D7A48;

constexpr uint32_t script_idle = 0, script_danger = 7, script_second = 9;
constexpr int32_t calm_period = 30, danger_period = 18;
constexpr uint32_t calm_speed_bits = 0x3B449BA6;   // 0.003
constexpr uint32_t danger_speed_bits = 0x3BA3D70A; // 0.005

constexpr uint8_t draw_copy = 0, draw_opaque = 1;

float float_of(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

float actor_float(uint8_t* rdram, uint32_t actor, uint32_t field) {
    return float_of(MEM_WU(actor, field));
}

void set_actor_float(uint8_t* rdram, uint32_t actor, uint32_t field, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    MEM_W(actor, field) = (int32_t)bits;
}

bool on_side1(uint8_t* rdram, uint32_t actor) {
    return MEM_W(actor, ACTOR(param0)) != 0;
}

uint32_t stage_entry_of(uint8_t* rdram, uint32_t actor) {
    return stage_word(rdram, stage_character_tables) + stage_entry_size * (uint32_t)MEM_W(actor, ACTOR(param1));
}

uint32_t script_of(uint8_t* rdram, uint32_t n) {
    return MEM_WU(stage_word(rdram, stage_script_tables) + 4 * n, 0);
}

uint32_t frame_entry_of(uint8_t* rdram, uint32_t actor) {
    uint32_t slot = (uint32_t)MEM_W(actor, ACTOR(param1));
    uint32_t table = MEM_WU(stage_word(rdram, stage_frame_tables) + 4 * slot, 0);
    return table + frame_entry_size * (MEM_HU(actor, ACTOR(frame)) & 0x7FFFu);
}

uint32_t image_desc_of_frame(uint8_t* rdram, uint32_t frame_entry) {
    return image_desc((uint32_t)(int32_t)MEM_H(frame_entry, 4));
}

// The bytes left in the buffer the handler chose, from the picture's start at
// the slot's image offset to its end. The buffers lie end to end, so an offset
// at or past the end would start in the next one (the other side's, or past
// the last of them): such a picture has no room at all.
uint32_t char_buffer_room(uint8_t* rdram, uint32_t actor) {
    uint32_t offset = MEM_HU(stage_entry_of(rdram, actor), stage_entry_image_offset);
    return offset < char_buffer_size ? char_buffer_size - offset : 0;
}

// The bytes from address to the end of the character buffer it lies in. An
// address in none of them is no character buffer's: only the slot's room
// bounds what goes there.
uint32_t room_to_buffer_end(uint32_t address) {
    for (uint32_t buffer : char_buffers) {
        if (address - buffer < char_buffer_size) {
            return buffer + char_buffer_size - address;
        }
    }
    return UINT32_MAX;
}

void load_entry(uint8_t* rdram, uint32_t actor, uint32_t entry) {
    MEM_BU(actor, ACTOR(hold)) = MEM_BU(entry, 0);
    MEM_BU(actor, ACTOR(entry_arg)) = MEM_BU(entry, 1);
    MEM_HU(actor, ACTOR(frame)) = (uint16_t)(MEM_HU(entry, 2) | frame_not_loaded);
}

void start_script(uint8_t* rdram, recomp_context* ctx, uint32_t actor, uint32_t script) {
    call_routine(anim_set, rdram, ctx, actor, script);
}

// Both character kinds show 8-bit colour-indexed pictures with the
// characters' TLUT.
void set_character_image(uint8_t* rdram, uint32_t actor) {
    MEM_BU(actor, BG(imageFmt)) = format_colour_indexed;
    MEM_BU(actor, BG(imageSiz)) = size_8_bit;
    MEM_HU(actor, BG(imagePal)) = 0;
    MEM_W(actor, BG(tlut)) = (int32_t)stage_char_tlut;
}

// A list's characters advance only in frames in which no ROM read happened
// before its slot-0 character ran, so picture reads are not piled on top of
// other ROM traffic.
void run_animation(uint8_t* rdram, recomp_context* ctx, uint32_t actor) {
    int32_t event = MEM_W(actor, ACTOR(param2));
    if ((event & 0x80) != 0) {
        MEM_W(actor, ACTOR(param2)) = event & ~0x80;
        start_script(rdram, ctx, actor, script_of(rdram, (uint32_t)(event & ~0x80)));
        // The event script's first picture is not loaded; its hold still counts.
        MEM_HU(actor, ACTOR(frame)) = MEM_HU(actor, ACTOR(frame)) & ~frame_not_loaded;
    }

    uint32_t first = on_side1(rdram, actor) ? actor_list_p2 : actor_list_p1;
    if (MEM_BU(actor, ACTOR(hold)) == 1 && MEM_W(actor, ACTOR(param1)) == 0) {
        MEM_W(first, ACTOR(anim_gate)) = MEM_W(system::frame_dma_bytes, 0) != 0 ? 0 : 1;
    }
    if (MEM_W(first, ACTOR(anim_gate)) != 0) {
        call_routine(anim_step, rdram, ctx, actor);
        if ((uint32_t)ctx->r2 == 1) {
            MEM_W(actor, ACTOR(param2)) = 0;
            uint32_t next = MEM_W(actor, ACTOR(param4)) != 0   ? script_second
                            : MEM_W(actor, ACTOR(param3)) != 0 ? script_danger
                                                               : script_idle;
            start_script(rdram, ctx, actor, script_of(rdram, next));
        }
    } else {
        MEM_HU(actor, ACTOR(frame)) = MEM_HU(actor, ACTOR(frame_loaded));
    }
}

// A slow squash and stretch; danger makes it faster, not larger.
void breathe(uint8_t* rdram, uint32_t actor) {
    float speed = actor_float(rdram, actor, ACTOR(scale_y));
    set_actor_float(rdram, actor, ACTOR(scale_x), actor_float(rdram, actor, ACTOR(scale_x)) + speed);
    int32_t timer = (int32_t)((uint32_t)MEM_W(actor, ACTOR(timer)) - 1u);
    MEM_W(actor, ACTOR(timer)) = timer;
    if (timer != 0) {
        return;
    }
    speed = -speed;
    if (speed > 0.0f) {
        set_actor_float(rdram, actor, ACTOR(scale_x), 1.0f);
        bool danger = MEM_W(actor, ACTOR(param3)) != 0;
        speed = float_of(danger ? danger_speed_bits : calm_speed_bits);
        MEM_W(actor, ACTOR(period)) = danger ? danger_period : calm_period;
    }
    set_actor_float(rdram, actor, ACTOR(scale_y), speed);
    MEM_W(actor, ACTOR(timer)) = MEM_W(actor, ACTOR(period));
}

void load_and_place(uint8_t* rdram, recomp_context* ctx, uint32_t actor) {
    call_routine(actor_frame_load, rdram, ctx, actor);
    call_routine(actor_frame_place, rdram, ctx, actor);
}

uint32_t wrapped_shift(int32_t value, uint32_t shift) {
    return (uint32_t)value << shift;
}

} // namespace

// a0 actor, a1 script. The first entry is never treated as a jump.
RECOMP_FUNC void anim_set(uint8_t* rdram, recomp_context* ctx) {
    uint32_t actor = arg0(ctx);
    uint32_t script = arg1(ctx);
    MEM_W(actor, ACTOR(script)) = (int32_t)script;
    load_entry(rdram, actor, script);
}

// a0 actor; v0 = the end signal of the entry reached first, before any jump.
// A hold of 0 lasts 256 frames.
RECOMP_FUNC void anim_step(uint8_t* rdram, recomp_context* ctx) {
    uint32_t actor = arg0(ctx);
    uint8_t hold = (uint8_t)(MEM_BU(actor, ACTOR(hold)) - 1);
    MEM_BU(actor, ACTOR(hold)) = hold;
    if (hold != 0) {
        set_result(ctx, 0);
        return;
    }
    uint32_t entry = MEM_WU(actor, ACTOR(script)) + entry_size;
    MEM_W(actor, ACTOR(script)) = (int32_t)entry;
    uint8_t flags = MEM_BU(entry, 1);
    if ((flags & entry_jump) != 0) {
        // The entry jumped to is used as it is, even a jump entry itself.
        entry += entry_size * (uint32_t)(int32_t)MEM_H(entry, 2);
        MEM_W(actor, ACTOR(script)) = (int32_t)entry;
    }
    load_entry(rdram, actor, entry);
    set_result(ctx, (flags & entry_end_signal) != 0 ? 1 : 0);
}

// a0 actor: reads the picture of a frame not loaded yet from the stage's
// block into the actor's image buffer; the read is awaited.
RECOMP_FUNC void actor_frame_load(uint8_t* rdram, recomp_context* ctx) {
    uint32_t actor = arg0(ctx);
    uint16_t frame = MEM_HU(actor, ACTOR(frame));
    if ((frame & frame_not_loaded) == 0) {
        return;
    }
    frame &= (uint16_t)~frame_not_loaded;
    MEM_HU(actor, ACTOR(frame)) = frame;
    MEM_HU(actor, ACTOR(frame_loaded)) = frame;

    uint32_t desc = image_desc_of_frame(rdram, frame_entry_of(rdram, actor));
    uint32_t rom = stage_word(rdram, stage_blocks) + MEM_WU(desc, image_desc_offset);
    uint32_t image = MEM_WU(actor, BG(imagePtr));
    uint32_t count = MEM_WU(desc, image_desc_width) * MEM_WU(desc, image_desc_height);
    // The console would run on into the next buffer; the host stops at the end of the one it writes into.
    count = transfer_within(count, std::min(char_buffer_room(rdram, actor), room_to_buffer_end(image)), "actor_frame_load");
    call_routine(pi_dma_transfer, rdram, ctx, rom, image, count, 0);
}

// a0 actor: sizes and places the picture of the current frame. A factor s
// above 1 makes it wider and shorter: across, the picture column at -dx stays
// on the anchor; down, the row at -(144 + dy) stays on the line c + 72.
RECOMP_FUNC void actor_frame_place(uint8_t* rdram, recomp_context* ctx) {
    uint32_t actor = arg0(ctx);
    uint32_t entry = frame_entry_of(rdram, actor);
    uint32_t desc = image_desc_of_frame(rdram, entry);
    float s = actor_float(rdram, actor, ACTOR(scale_x));
    bool side1 = on_side1(rdram, actor);
    float base = side1 ? side1_anchor : side0_anchor;
    int32_t c = MEM_B(side1 ? side1_field_offset : side0_field_offset, 0);
    int32_t dx = MEM_H(entry, 0), dy = MEM_H(entry, 2);
    uint32_t width = MEM_WU(desc, image_desc_width), height = MEM_WU(desc, image_desc_height);

    MEM_HU(actor, BG(imageW)) = (uint16_t)(width << 2);
    MEM_HU(actor, BG(imageH)) = (uint16_t)(height << 2);

    float fw;
    int32_t frame_x;
    if (MEM_HU(actor, BG(imageFlip)) == 1) {
        int32_t ix = TRUNC_W_S(base - (float)(int32_t)((uint32_t)dx + width) * s);
        fw = (float)width * s;
        if (ix < 0) {
            frame_x = 0;
            fw += (float)ix;
        } else {
            frame_x = (int32_t)wrapped_shift(ix, 2);
        }
    } else {
        int32_t ix = TRUNC_W_S((float)dx * s + base);
        frame_x = (int32_t)wrapped_shift(ix, 2);
        fw = (float)width * s;
    }
    MEM_H(actor, BG(frameX)) = (int16_t)frame_x;
    MEM_HU(actor, BG(frameW)) = (uint16_t)wrapped_shift(TRUNC_W_S(fw), 2);

    float fy = (float)(c + 72) - (float)(-144 - dy) / s;
    int32_t iy = TRUNC_W_S(fy);
    float fh = (float)height / s;
    if (iy < 0) {
        MEM_HU(actor, BG(imageY)) = (uint16_t)wrapped_shift((int32_t)(0u - (uint32_t)iy), 5);
        MEM_H(actor, BG(frameY)) = 0;
        fh += (float)iy;
    } else {
        MEM_HU(actor, BG(imageY)) = 0;
        MEM_H(actor, BG(frameY)) = (int16_t)wrapped_shift(iy, 2);
    }
    MEM_HU(actor, BG(frameH)) = (uint16_t)wrapped_shift(TRUNC_W_S(fh), 2);

    if (MEM_BU(actor, BG(draw_kind)) == draw_copy) {
        call_routine(s2d_bg_init, rdram, ctx, actor);
        return;
    }
    MEM_W(actor, BG(imageYorig)) = (int32_t)MEM_HU(actor, BG(imageY));
    MEM_HU(actor, BG(scaleH)) = (uint16_t)TRUNC_W_S(s * 1024.0f);
    MEM_HU(actor, BG(scaleW)) = (uint16_t)TRUNC_W_S(1024.0f / s);
}

// a0 actor: an animated stage character.
RECOMP_FUNC void character_actor_run(uint8_t* rdram, recomp_context* ctx) {
    uint32_t actor = arg0(ctx);
    uint8_t state = MEM_BU(actor, ACTOR(state));
    if (state == 0) {
        MEM_BU(actor, ACTOR(state)) = 1;
        MEM_BU(actor, BG(draw_kind)) = draw_opaque;
        MEM_BU(actor, BG(visible)) = 1;
        MEM_W(actor, ACTOR(timer)) = calm_period;
        MEM_W(actor, ACTOR(period)) = calm_period;
        MEM_W(actor, ACTOR(anim_gate)) = 1;
        call_routine(bg_object_init, rdram, ctx, actor);
        MEM_W(actor, ACTOR(param2)) = 0;
        MEM_BU(actor, ACTOR(buffer)) = 0;
        MEM_BU(actor, ACTOR(layer)) = MEM_BU(stage_entry_of(rdram, actor), stage_entry_layer);
        set_actor_float(rdram, actor, ACTOR(scale_x), 1.0f);
        MEM_W(actor, ACTOR(scale_y)) = (int32_t)calm_speed_bits;
        set_character_image(rdram, actor);
        start_script(rdram, ctx, actor, script_of(rdram, script_idle));
    } else if (state == 1) {
        run_animation(rdram, ctx, actor);
    }

    breathe(rdram, actor);

    if ((MEM_HU(actor, ACTOR(frame)) & frame_not_loaded) != 0) {
        bool side1 = on_side1(rdram, actor);
        bool second = MEM_BU(actor, ACTOR(buffer)) != 0;
        uint32_t buffer = side1 ? (second ? side1_second_buffer : side1_first_buffer)
                                : (second ? side0_second_buffer : side0_first_buffer);
        MEM_W(actor, BG(imagePtr)) = (int32_t)(buffer + MEM_HU(stage_entry_of(rdram, actor), stage_entry_image_offset));
        MEM_HU(actor, BG(imageFlip)) = side1 ? 0 : 1;
        MEM_BU(actor, ACTOR(buffer)) = MEM_BU(actor, ACTOR(buffer)) ^ 1;
    }
    load_and_place(rdram, ctx, actor);
}

// a0 actor: a character that shows the first frame of its idle script,
// loaded once into its first buffer; its script never advances.
RECOMP_FUNC void character_still_run(uint8_t* rdram, recomp_context* ctx) {
    uint32_t actor = arg0(ctx);
    if (MEM_BU(actor, ACTOR(state)) == 0) {
        MEM_BU(actor, ACTOR(state)) = 1;
        MEM_BU(actor, BG(draw_kind)) = draw_copy;
        MEM_BU(actor, ACTOR(layer)) = MEM_BU(stage_entry_of(rdram, actor), stage_entry_layer);
        MEM_BU(actor, BG(visible)) = 1;
        call_routine(bg_object_init, rdram, ctx, actor);
        set_actor_float(rdram, actor, ACTOR(scale_x), 1.0f);
        call_routine(s2d_bg_init, rdram, ctx, actor);
        set_character_image(rdram, actor);
        bool side1 = on_side1(rdram, actor);
        MEM_W(actor, BG(imagePtr)) = (int32_t)((side1 ? side1_first_buffer : side0_first_buffer) +
                                               MEM_HU(stage_entry_of(rdram, actor), stage_entry_image_offset));
        MEM_HU(actor, BG(imageFlip)) = side1 ? 0 : 1;
        start_script(rdram, ctx, actor, script_of(rdram, script_idle));
    }
    load_and_place(rdram, ctx, actor);
}
