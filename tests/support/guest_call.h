// Calling translated functions from tests, and standing in for the functions
// they call.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include "recomp.h"
#include "recomp/sections.h"

namespace zbc::test {

// Top of the guest stack that calls from tests run on (16-byte aligned, well
// inside the console's 8 MiB).
constexpr uint32_t test_stack_top = 0x807FF000;

// A fresh context with a0..a3 from the first four arguments, the rest as guest
// words at sp+16, sp+20, ... and sp on a guest stack with its 16-byte home area.
recomp_context make_call_context(uint8_t* rdram, std::initializer_list<uint32_t> args = {},
                                 uint32_t stack_top = test_stack_top);

// Calls the function registered at vram (through the loaded-function map) and
// returns the context after the call: v0 in r2, v1 in r3, f0 for floats.
recomp_context call_guest(uint8_t* rdram, uint32_t vram, std::initializer_list<uint32_t> args = {});
// Calls a host translated function directly with the same context set-up.
recomp_context call_function(uint8_t* rdram, recomp_func_t* func, std::initializer_list<uint32_t> args = {});

// Low 32 bits of v0 and v1.
inline uint32_t v0(const recomp_context& ctx) { return (uint32_t)ctx.r2; }
inline uint32_t v1(const recomp_context& ctx) { return (uint32_t)ctx.r3; }

// One recorded call of a fake: its argument registers and the stack pointer.
struct RecordedCall {
    uint32_t a0, a1, a2, a3;
    uint32_t sp;
    float f12;
    // The stack argument n (n = 0 is the fifth argument, at sp+16).
    uint32_t stack_arg(const uint8_t* rdram, unsigned n) const {
        return recomp::guest_read_u32(rdram, sp + 16 + 4 * n);
    }
};

// A recording fake installed at a guest address: every call is recorded, then
// the optional behaviour runs (it may set results or touch memory), else v0 is
// set to the fixed result when one was given.
class FakeFunction {
public:
    using Behaviour = std::function<void(uint8_t* rdram, recomp_context* ctx)>;

    const std::vector<RecordedCall>& calls() const;
    size_t call_count() const { return calls().size(); }
    void returns(uint32_t v0_value);
    void behaves(Behaviour behaviour);
    recomp_func_t* function() const;
    uint32_t vram() const { return vram_; }

private:
    friend FakeFunction& install_fake(uint32_t vram);
    FakeFunction(unsigned slot, uint32_t vram) : slot_(slot), vram_(vram) {}
    unsigned slot_;
    uint32_t vram_;
};

// Installs a fake at vram in the loaded-function map and returns it. Fakes
// live until remove_all_fakes (the fixture calls it between tests).
FakeFunction& install_fake(uint32_t vram);
// The same for a routine that is linked into this build and called directly:
// the host function registered at vram gets its entry overwritten with a jump
// to the fake, as a mod's hook overwrites it, so direct callers reach the
// fake too. remove_all_fakes puts the entry's bytes back. The routine itself
// cannot run while its fake stands.
FakeFunction& install_entry_fake(uint32_t vram);
void remove_all_fakes();

// Registers one code section made of the given functions (guest address and
// host function) and loads it, as the boot does for the game's section.
struct TestFunction {
    uint32_t vram;
    recomp_func_t* function;
    uint32_t rom_size = 4;
};
void load_test_section(uint32_t rom_addr, uint32_t ram_addr, uint32_t size, std::vector<TestFunction> functions);

} // namespace zbc::test
