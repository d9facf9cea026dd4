// Guest memory with the game's section table registered and loaded as the
// boot loads it, so translated routines find each other by guest address.
#pragma once

#include <cstdint>
#include <cstring>

#include "guest_call.h"
#include "guest_memory_fixture.h"
#include "recomp/sections.h"
#include "zbc/game/section_table.h"

namespace zbc::test {

class GameTest : public GuestTest {
protected:
    GameTest() {
        zbc::game::register_section_table();
        recomp::init_overlays();
        recomp::map_rom_sections(zbc::game::code_section_rom, zbc::game::code_section_ram, 0x100000);
    }

    recomp_context call(uint32_t vram, std::initializer_list<uint32_t> args = {}) {
        return call_guest(rdram(), vram, args);
    }

    // A context filled with a pattern, as a caller would leave its registers.
    static recomp_context patterned_context() {
        recomp_context ctx;
        recomp::init_context(&ctx);
        uint8_t* bytes = reinterpret_cast<uint8_t*>(&ctx);
        for (size_t i = 0; i < offsetof(recomp_context, f_odd); i++) {
            bytes[i] = (uint8_t)(i * 7 + 3);
        }
        ctx.r29 = (gpr)(int64_t)(int32_t)(test_stack_top - 0x40);
        return ctx;
    }
};

inline uint64_t double_bits(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

inline uint32_t float_bits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

inline uint64_t v0v1(const recomp_context& ctx) {
    return ((uint64_t)(uint32_t)ctx.r2 << 32) | (uint32_t)ctx.r3;
}

} // namespace zbc::test
