// Guest memory with the game's section table registered and loaded as the
// boot loads it, so translated routines find each other by guest address.
#pragma once

#include <cstdint>
#include <cstring>

#include "guest_call.h"
#include "guest_memory_fixture.h"
#include "os_harness.h"
#include "oslayer/threads.h"
#include "recomp/sections.h"
#include "zbc/game/section_table.h"

namespace zbc::test {

inline void load_game_section() {
    zbc::game::register_section_table();
    recomp::init_overlays();
    recomp::map_rom_sections(zbc::game::code_section_rom, zbc::game::code_section_ram, 0x100000);
}

class GameTest : public GuestTest {
protected:
    GameTest() { load_game_section(); }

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

// The game's section on the real OS layer, for routines that wait on message
// queues or read the count register: they run inside guest programs, with
// real queues and the real clock. Test data lives below the harness's arena.
class GameOsTest : public OsTest {
protected:
    static constexpr uint32_t thread_record_size = 0x1B0;
    static constexpr uint32_t thread_stack_size = 0x4000;

    GameOsTest() { load_game_section(); }

    // Guest memory in the game's byte order.
    uint8_t u8(uint32_t a) { return recomp::guest_read_u8(rdram(), a); }
    uint16_t u16(uint32_t a) { return recomp::guest_read_u16(rdram(), a); }
    uint32_t u32(uint32_t a) { return recomp::guest_read_u32(rdram(), a); }
    void set_u8(uint32_t a, uint8_t v) { recomp::guest_write_u8(rdram(), a, v); }
    void set_u16(uint32_t a, uint16_t v) { recomp::guest_write_u16(rdram(), a, v); }
    void set_u32(uint32_t a, uint32_t v) { recomp::guest_write_u32(rdram(), a, v); }

    recomp_context call(uint32_t vram, std::initializer_list<uint32_t> args = {}) {
        return call_guest(rdram(), vram, args);
    }

    // A call on a guest stack of its own, for a second guest thread that
    // calls while the first one's call is still under way.
    recomp_context call_on_own_stack(uint32_t vram, std::initializer_list<uint32_t> args = {}) {
        uint32_t stack_top = os.alloc(thread_stack_size) + thread_stack_size;
        recomp_context ctx = make_call_context(rdram(), args, stack_top);
        find_function_for_vram((int32_t)vram)(rdram(), &ctx);
        return ctx;
    }

    // Starts a guest thread whose entry is the game routine at vram itself,
    // as the game starts its own threads.
    uint32_t start_game_thread(uint32_t vram, uint32_t argument, int32_t priority) {
        uint32_t thread = os.alloc(thread_record_size);
        uint32_t stack_top = os.alloc(thread_stack_size) + thread_stack_size;
        oslayer::osCreateThread(rdram(), thread, 0, vram, argument, stack_top, priority);
        oslayer::osStartThread(rdram(), thread);
        return thread;
    }

    oslayer::OSMesgQueue* queue(uint32_t mq) { return oslayer::guest_record<oslayer::OSMesgQueue>(rdram(), mq); }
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
