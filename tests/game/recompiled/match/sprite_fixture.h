// The screens' sprite objects in guest memory for tests: the record's field
// offsets, sprite banks whose image descriptors tell bank and image apart,
// the frame's sprite list read back, frame lists, per-kind animation blocks
// and the match's per-kind tables, planted with values of their own.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_cartridge.h"
#include "game_fixture.h"
#include "guest_table.h"

namespace zbc::test {

namespace sobj {
// The two arrays.
constexpr uint32_t main_objects = 0x801D4478, aux_objects = 0x801D8590, size = 52;
constexpr uint32_t main_object(uint32_t i) { return main_objects + size * i; }
constexpr uint32_t aux_object(uint32_t i) { return aux_objects + size * i; }

// Record fields.
constexpr uint32_t active = 0, step = 1, sub = 2, wanted_anim = 3, anim = 4, side = 5, kind = 6, frame_timer = 7;
constexpr uint32_t frame = 8;
constexpr uint32_t image = 12, flip_x = 16, flip_y = 18, x = 20, y = 24, scale_x = 28, scale_y = 32;
constexpr uint32_t preloaded = 36, image_ram = 40, translucent = 44, alpha = 48;

// The routines.
constexpr uint32_t palette_load = 0x80031A90, palette_set = 0x80031AD8, palette_colours_copy = 0x80031B20;
constexpr uint32_t palette_slot_copy = 0x80031BBC, clear = 0x80031BEC, init = 0x80031DD4;
constexpr uint32_t match_object_setup = 0x80031E30, anim_addr = 0x8003202C, draw_anim = 0x80032080;
constexpr uint32_t anim_load = 0x800320F0, effect_draw = 0x80032154, effect_update = 0x8003228C;
constexpr uint32_t character_update = 0x800326F0, overlay_update = 0x80032EA0, sprites_setup = 0x800330AC;
constexpr uint32_t sprites_draw = 0x800333E8, draw_frame = 0x800337E4, draw_image = 0x80033848;
constexpr uint32_t blink_phase = 0x800346F4;

// Game data and state.
constexpr uint32_t anim_bases = 0x80087060, char_roms = 0x8008707C, char_banks = 0x800870D0;
constexpr uint32_t kind_banks = 0x800870F0, palette_sets = 0x80089C98, colour_sets = 0x8007F40C;
constexpr uint32_t block0 = 0x80300000, block1 = 0x80300700, block_size = 0x700;
constexpr uint32_t palettes = 0x801CCDB0, palettes_high = 0x801CD0B0;
constexpr uint32_t draw_frame_count = 0x801D7BC0;
constexpr uint32_t player1 = 0x801D25A0, player2 = 0x801D79F0;

// The frame's sprite list.
constexpr uint32_t drawlist_entries = 0x800C9770, drawlist_sp = 0x800CA19C, drawlist_count = 0x800CA1A0;
constexpr uint32_t frame_index = 0x800CCB40, sprite_banks_images = 0x8009E670;

// Test-owned guest memory: the images of bank b at bank_images + stride * b,
// the kinds' bank lists, frame lists outside the blocks, effect lists.
constexpr uint32_t bank_images = 0x80400000, bank_stride = 0x10000;
constexpr uint32_t planted_banks = 64;
constexpr uint32_t bank_lists = 0x80330000;
constexpr uint32_t outside_lists = 0x80320000;

constexpr uint32_t kinds = 7;
// The base of kind k's block addresses, unlike any guest address.
constexpr uint32_t anim_base(uint32_t kind) { return 0x00A10000 + 0x1230 * kind; }
// The bank of (kind, sub) in the planted bank lists.
constexpr int32_t character_bank(uint32_t kind, uint32_t sub) { return (int32_t)(8 * sub + kind + 1); }
} // namespace sobj

// One frame record: duration, control, image (or jump offset).
struct AnimRecord {
    int8_t duration;
    int8_t control;
    uint16_t image;
};
inline AnimRecord shown(uint16_t image, int8_t duration = 0) { return {duration, 0, image}; }
inline AnimRecord jump(uint16_t offset) { return {0, 1, offset}; }

// A copy of an entry in the frame's sprite list, with its image descriptor
// read back as bank and image.
struct QueuedSprite {
    int32_t bank;
    int32_t image;
    int16_t flip_x;
    int32_t x, y;
    float scale_x, scale_y;
    uint32_t preloaded, translucent, alpha;
};

inline void plant_frame_list(uint8_t* rdram, uint32_t address, std::initializer_list<AnimRecord> records) {
    GuestTable table(rdram, address);
    for (const AnimRecord& r : records) {
        table.u8((uint8_t)r.duration).u8((uint8_t)r.control).u16(r.image);
    }
}

// Bank b's images at bank_images + stride * b, so a descriptor's address
// tells its bank and image.
inline void plant_sprite_banks(uint8_t* rdram) {
    for (uint32_t b = 0; b < sobj::planted_banks; b++) {
        recomp::guest_write_u32(rdram, sobj::sprite_banks_images + 16 * b, sobj::bank_images + sobj::bank_stride * b);
    }
}

// The kinds' bases and bank lists (kind k, sub s: bank 8s + k + 1).
inline void plant_kind_tables(uint8_t* rdram) {
    for (uint32_t k = 0; k < sobj::kinds; k++) {
        recomp::guest_write_u32(rdram, sobj::anim_bases + 4 * k, sobj::anim_base(k));
        recomp::guest_write_u32(rdram, sobj::char_banks + 4 * k, sobj::bank_lists + 16 * k);
        for (uint32_t s = 0; s < 7; s++) {
            recomp::guest_write_u8(rdram, sobj::bank_lists + 16 * k + s, (uint8_t)sobj::character_bank(k, s));
        }
    }
}

// The block word of anim a pointing at address, in kind's base space.
inline void plant_block_word(uint8_t* rdram, uint32_t block, uint32_t kind, uint32_t anim, uint32_t address) {
    recomp::guest_write_u32(rdram, block + 4 * anim, address - block + sobj::anim_base(kind));
}

// Where anim a of a side's kind has its frame list in the tests that do not
// care where it lies: outside the block, apart per side.
constexpr uint32_t list_of(uint32_t side, uint32_t anim) {
    return sobj::outside_lists + 0x8000 * side + 0x40 * anim;
}

// Anim a of the side's block (for the given kind) gets the records.
inline void plant_anim(uint8_t* rdram, uint32_t side, uint32_t kind, uint32_t anim,
                       std::initializer_list<AnimRecord> records) {
    plant_block_word(rdram, side != 0 ? sobj::block1 : sobj::block0, kind, anim, list_of(side, anim));
    plant_frame_list(rdram, list_of(side, anim), records);
}

inline void reset_drawlist(uint8_t* rdram) {
    recomp::guest_write_u32(rdram, sobj::drawlist_sp, sobj::drawlist_sp);
    recomp::guest_write_u32(rdram, sobj::drawlist_count, 0);
    recomp::guest_write_u32(rdram, sobj::frame_index, 0);
}

inline std::vector<QueuedSprite> queued_sprites(uint8_t* rdram) {
    std::vector<QueuedSprite> sprites;
    uint32_t count = recomp::guest_read_u32(rdram, sobj::drawlist_count);
    for (uint32_t n = 0; n < count; n++) {
        uint32_t e = sobj::drawlist_entries + 40 * n;
        uint32_t descriptor = recomp::guest_read_u32(rdram, e) - sobj::bank_images;
        sprites.push_back({(int32_t)(descriptor / sobj::bank_stride), (int32_t)(descriptor % sobj::bank_stride) / 8,
                           (int16_t)recomp::guest_read_u16(rdram, e + 4), (int32_t)recomp::guest_read_u32(rdram, e + 8),
                           (int32_t)recomp::guest_read_u32(rdram, e + 12), recomp::guest_read_f32(rdram, e + 16),
                           recomp::guest_read_f32(rdram, e + 20), recomp::guest_read_u32(rdram, e + 24),
                           recomp::guest_read_u32(rdram, e + 32), recomp::guest_read_u32(rdram, e + 36)});
    }
    return sprites;
}

// Guest memory with the sprite banks and the kinds' tables planted and an
// empty sprite list.
class SpriteObjectTest : public GameTest {
protected:
    SpriteObjectTest() {
        plant_sprite_banks(rdram());
        plant_kind_tables(rdram());
        reset_drawlist(rdram());
    }

    uint8_t byte(uint32_t object, uint32_t field) const { return mem.u8(object + field); }
    int16_t frame_of(uint32_t object) const { return mem.s16(object + sobj::frame); }
    void set_byte(uint32_t object, uint32_t field, uint8_t value) { mem.set_u8(object + field, value); }
    std::vector<QueuedSprite> queued() const { return queued_sprites(rdram()); }
};


namespace msprite {
// Game data of the match sprites.
constexpr uint32_t char_pos = 0x80087E94, anim_ends = 0x80087F04, kind_rank = 0x80087F1C;
constexpr uint32_t opponent_lists = 0x80087E64;
constexpr uint32_t slot0_pos = 0x80087164, slot2_pos = 0x80087174, slot1_pos = 0x800871E4;
constexpr uint32_t effect_anims = 0x80087DA0, effect_bank_byte = 0x800870F1;
constexpr uint32_t fade_in_flag = 0x801D5585;
constexpr uint32_t match_stage = 0x801D7B85, stage_set = 0x801D7B86, player_choices = 0x801D7B8B;
constexpr uint32_t overlay = sobj::main_object(2);

// Player record fields read here.
constexpr uint32_t field_pointer = 0xB0, field_offset = 0x58, player_type = 0x5A;
constexpr uint32_t field1 = 0x80370000, field2 = 0x80370400, field_bytes = 504;

// The planted values: positions tell kind and side apart, every list its
// group or anim.
constexpr int32_t effect_bank = 60;
constexpr int32_t char_x(uint32_t kind, uint32_t side) { return 1000 + 16 * (int32_t)kind + (int32_t)side; }
constexpr int32_t char_y(uint32_t kind, uint32_t side) { return 500 + 16 * (int32_t)kind + (int32_t)side; }
constexpr int32_t slot_x(uint32_t slot, uint32_t kind, uint32_t side) {
    return slot == 0 ? 2000 + (int32_t)side : 1000 * (int32_t)(slot + 2) + 16 * (int32_t)kind + (int32_t)side;
}
constexpr int32_t slot_y(uint32_t slot, uint32_t kind, uint32_t side) {
    return slot == 0 ? 700 + (int32_t)side : 700 + 100 * (int32_t)slot + 16 * (int32_t)kind + (int32_t)side;
}
// Image i of the default list of an anim.
constexpr uint16_t default_image(uint32_t anim, uint32_t i) { return (uint16_t)(1000 + 20 * anim + i); }
constexpr uint32_t effect_list(uint32_t group, uint32_t kind) { return 0x80340000 + 0x40 * (7 * group + kind); }
constexpr uint16_t effect_image(uint32_t group, uint32_t kind, uint32_t i) {
    return (uint16_t)(3000 + 100 * group + 10 * kind + i);
}
} // namespace msprite

// The two players' fields (empty: clearance 18), the match's per-kind
// tables, every anim of both blocks and every effect list planted with
// long-held records.
class MatchSpriteTest : public SpriteObjectTest {
protected:
    MatchSpriteTest() {
        using namespace msprite;
        mem.set_u32(sobj::player1 + field_pointer, field1);
        mem.set_u32(sobj::player2 + field_pointer, field2);
        for (uint32_t k = 0; k < sobj::kinds; k++) {
            for (uint32_t s = 0; s < 2; s++) {
                mem.set_u32(char_pos + 16 * k + 8 * s, (uint32_t)char_x(k, s));
                mem.set_u32(char_pos + 16 * k + 8 * s + 4, (uint32_t)char_y(k, s));
                mem.set_u32(slot1_pos + 16 * k + 8 * s, (uint32_t)slot_x(1, k, s));
                mem.set_u32(slot1_pos + 16 * k + 8 * s + 4, (uint32_t)slot_y(1, k, s));
                mem.set_u32(slot2_pos + 16 * k + 8 * s, (uint32_t)slot_x(2, k, s));
                mem.set_u32(slot2_pos + 16 * k + 8 * s + 4, (uint32_t)slot_y(2, k, s));
            }
            for (uint32_t g = 0; g < 5; g++) {
                mem.set_u32(effect_anims + 4 * (7 * g + k), effect_list(g, k));
                plant_effect_list(g, k, {});
            }
        }
        for (uint32_t s = 0; s < 2; s++) {
            mem.set_u32(slot0_pos + 8 * s, (uint32_t)slot_x(0, 0, s));
            mem.set_u32(slot0_pos + 8 * s + 4, (uint32_t)slot_y(0, 0, s));
        }
        mem.set_u8(effect_bank_byte, (uint8_t)effect_bank);
    }

    // A character as the match set-up leaves it, with its three effects;
    // its side's block gets the default lists of the character's kind.
    void make_character(uint32_t side, uint32_t kind, uint32_t sub = 0, uint8_t anim = 0) {
        uint32_t o = sobj::main_object(side);
        mem.fill(o, sobj::size, 0);
        set_byte(o, sobj::active, 1);
        set_byte(o, sobj::side, (uint8_t)side);
        set_byte(o, sobj::kind, (uint8_t)kind);
        set_byte(o, sobj::sub, (uint8_t)sub);
        set_byte(o, sobj::anim, anim);
        set_byte(o, sobj::wanted_anim, anim);
        mem.set_f32(o + sobj::scale_x, 1.0f);
        mem.set_f32(o + sobj::scale_y, 1.0f);
        for (uint32_t i = 0; i < 3; i++) {
            uint32_t e = effect(side, i);
            mem.fill(e, sobj::size, 0);
            set_byte(e, sobj::active, 1);
            set_byte(e, sobj::sub, (uint8_t)i);
            set_byte(e, sobj::side, (uint8_t)side);
            set_byte(e, sobj::kind, (uint8_t)kind);
            mem.set_f32(e + sobj::scale_x, 1.0f);
            mem.set_f32(e + sobj::scale_y, 1.0f);
            mem.set_u32(e + sobj::translucent, 1);
        }
        plant_default_anims(side, kind);
    }

    // 12 image records held 20 frames each, then a jump back to the start.
    void plant_default_anims(uint32_t side, uint32_t kind) {
        for (uint32_t a = 0; a < 256; a++) {
            plant_block_word(rdram(), side != 0 ? sobj::block1 : sobj::block0, kind, a, list_of(side, a));
            GuestTable list(rdram(), list_of(side, a));
            for (uint32_t i = 0; i < 12; i++) {
                list.u8(20).u8(0).u16(msprite::default_image(a, i));
            }
            list.u8(0).u8(1).u16((uint16_t)-12);
        }
    }

    // An effect list: the given records, or 12 long-held default images.
    void plant_effect_list(uint32_t group, uint32_t kind, std::initializer_list<AnimRecord> records) {
        if (records.size() != 0) {
            plant_frame_list(rdram(), msprite::effect_list(group, kind), records);
            return;
        }
        GuestTable list(rdram(), msprite::effect_list(group, kind));
        for (uint32_t i = 0; i < 12; i++) {
            list.u8(20).u8(0).u16(msprite::effect_image(group, kind, i));
        }
        list.u8(0).u8(1).u16((uint16_t)-12);
    }

    // The side's field with clearance c (0 .. 18) in its first column.
    void set_clearance(uint32_t side, int32_t c) {
        uint32_t field = side != 0 ? msprite::field2 : msprite::field1;
        mem.fill(field, msprite::field_bytes, 0);
        if (c < 18) {
            mem.set_u8(field + (uint32_t)((c + 6) * 18 + 4), 1);
        }
    }

    static uint32_t character(uint32_t side) { return sobj::main_object(side); }
    static uint32_t effect(uint32_t side, uint32_t slot) { return sobj::aux_object(3 * side + slot); }

    void update_character(uint32_t side) { call(sobj::character_update, {character(side)}); }
    void update_effect(uint32_t side, uint32_t slot) { call(sobj::effect_update, {effect(side, slot)}); }

    // What each queued sprite is: A and B the characters, E0 .. E5 the
    // effects by aux record, O the overlay.
    std::vector<std::string> queued_names() const {
        using namespace msprite;
        std::vector<std::string> names;
        for (const QueuedSprite& q : queued()) {
            if (q.bank == effect_bank) {
                int32_t slot = q.x < 3000 ? 0 : q.x / 1000 - 2;
                int32_t side = slot == 0 ? q.x - 2000 : (q.x - 1000 * (slot + 2)) % 16;
                names.push_back("E" + std::to_string(3 * side + slot));
            } else if (q.bank == sobj::character_bank(4, 2)) {
                names.push_back("O");
            } else {
                names.push_back(q.flip_x == 0 ? "A" : "B");
            }
        }
        return names;
    }
};

} // namespace zbc::test
