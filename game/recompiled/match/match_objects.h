// The match objects: the 24 records of the flying attack pictures, their
// trails, and the helpers their kind and state routines share.
#pragma once

#include <cstdint>
#include <cstring>

#include "match/match_state.h"

namespace zbc::game::match {

constexpr uint32_t match_objects = 0x801D7BD0;
constexpr uint32_t match_object_size = 104;
constexpr uint32_t match_object_count = 24;

namespace object {
constexpr uint32_t active = 0x00, state = 0x01, phase = 0x02, cleared_03 = 0x03, attack_mode = 0x04, kind = 0x05;
constexpr uint32_t item_row = 0x07, power = 0x08, countdown = 0x09, alpha = 0x0A, angle = 0x0B;
constexpr uint32_t count_a = 0x0C, count_b = 0x0D;
constexpr uint32_t x = 0x10, y = 0x14, x_speed = 0x18, y_speed = 0x1C;
constexpr uint32_t reflected = 0x20, reflected_read = 0x30, reflected_count = 0x31;
constexpr uint32_t target = 0x34, path = 0x38, cleared_3c = 0x3C, random_row = 0x40, frame_count = 0x44;
constexpr uint32_t delivery_countdown = 0x48, colour = 0x4C, trail = 0x50, trail_position = 0x54;
constexpr uint32_t follower = 0x58, scale = 0x5C, script = 0x60, script_frames = 0x64, script_control = 0x65;
constexpr uint32_t image = 0x66;
constexpr uint32_t reflected_capacity = 16;
} // namespace object

// Eight trails of 32 positions that a big attack leaves for its followers.
constexpr uint32_t match_trails = 0x801CD3B0;
constexpr uint32_t match_trail_size = 162;
constexpr uint32_t match_trail_count = 8;
constexpr uint32_t trail_ring = 32;
namespace trail {
constexpr uint32_t active = 0, alpha = 1, xs = 34, ys = 98;
}
constexpr int32_t no_trail = -1;
constexpr int8_t trail_power = 4;

// Per scene set: the address of a list of animation script addresses.
constexpr uint32_t script_lists = 0x8007BA34;

constexpr uint32_t stage_set_address = stage_set;

inline float object_f32(uint8_t* rdram, uint32_t o, uint32_t field) {
    uint32_t bits = MEM_WU(o, field);
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

inline void set_object_f32(uint8_t* rdram, uint32_t o, uint32_t field, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    MEM_W(o, field) = (int32_t)bits;
}

// A double of the game's data: the high word first.
inline double game_double(uint8_t* rdram, uint32_t address) {
    uint64_t bits = (uint64_t)MEM_WU(address, 0) << 32 | MEM_WU(address, 4);
    double value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// The trail record of an object's trail index; an index that would put it
// outside guest memory stops the program instead of writing there.
inline uint32_t trail_record(uint8_t* rdram, uint32_t o, const char* routine) {
    uint32_t record = match_trails + match_trail_size * (uint32_t)MEM_W(o, object::trail);
    if (!recomp::guest_range_usable(record, match_trail_size)) [[unlikely]] {
        stray_pointer(record, o + object::trail, routine, __FILE__, __LINE__);
    }
    return record;
}

// The script of the given index in the current scene set's list.
inline uint32_t stage_script(uint8_t* rdram, uint32_t index) {
    uint32_t list = MEM_WU(script_lists, 4 * (uint32_t)MEM_BU(stage_set_address, 0));
    return MEM_WU(list, 4 * index);
}

} // namespace zbc::game::match
