#include "guest_call.h"

#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <deque>
#include <memory>
#include <stdexcept>

namespace zbc::test {

recomp_context make_call_context(uint8_t* rdram, std::initializer_list<uint32_t> args, uint32_t stack_top) {
    recomp_context ctx;
    recomp::init_context(&ctx);
    // Room for the home area and up to 12 stack arguments.
    uint32_t sp = stack_top - 0x40;
    ctx.r29 = (gpr)(int64_t)(int32_t)sp;
    unsigned index = 0;
    for (uint32_t arg : args) {
        if (index < 4) {
            (&ctx.r4)[index] = (gpr)(int64_t)(int32_t)arg;
        } else {
            recomp::guest_write_u32(rdram, sp + 16 + 4 * (index - 4), arg);
        }
        index++;
    }
    return ctx;
}

recomp_context call_function(uint8_t* rdram, recomp_func_t* func, std::initializer_list<uint32_t> args) {
    recomp_context ctx = make_call_context(rdram, args);
    func(rdram, &ctx);
    return ctx;
}

recomp_context call_guest(uint8_t* rdram, uint32_t vram, std::initializer_list<uint32_t> args) {
    return call_function(rdram, find_function_for_vram((int32_t)vram), args);
}

namespace {

constexpr unsigned max_fakes = 128;

struct FakeState {
    std::vector<RecordedCall> calls;
    FakeFunction::Behaviour behaviour;
    bool has_result = false;
    uint32_t result = 0;
};

// A host function entry overwritten by install_entry_fake, with the bytes it
// held before.
constexpr size_t entry_jump_bytes = 12;
struct PatchedEntry {
    uint32_t vram;
    uint8_t* entry;
    std::array<uint8_t, entry_jump_bytes> original;
};

struct FakeRegistry {
    std::array<FakeState, max_fakes> states;
    std::deque<std::unique_ptr<FakeFunction>> fakes;
    std::vector<PatchedEntry> patched;
};

FakeRegistry& registry() {
    static FakeRegistry instance;
    return instance;
}

template <unsigned Slot>
void fake_entry(uint8_t* rdram, recomp_context* ctx) {
    FakeState& state = registry().states[Slot];
    state.calls.push_back({(uint32_t)ctx->r4, (uint32_t)ctx->r5, (uint32_t)ctx->r6, (uint32_t)ctx->r7,
                           (uint32_t)ctx->r29, ctx->f12.fl});
    if (state.behaviour) {
        state.behaviour(rdram, ctx);
    } else if (state.has_result) {
        ctx->r2 = (gpr)(int64_t)(int32_t)state.result;
    }
}

template <unsigned... Slots>
constexpr std::array<recomp_func_t*, sizeof...(Slots)> make_entries(std::integer_sequence<unsigned, Slots...>) {
    return {&fake_entry<Slots>...};
}

const std::array<recomp_func_t*, max_fakes> fake_entries = make_entries(std::make_integer_sequence<unsigned, max_fakes>{});

} // namespace

const std::vector<RecordedCall>& FakeFunction::calls() const {
    return registry().states[slot_].calls;
}

void FakeFunction::returns(uint32_t v0_value) {
    registry().states[slot_].has_result = true;
    registry().states[slot_].result = v0_value;
}

void FakeFunction::behaves(Behaviour behaviour) {
    registry().states[slot_].behaviour = std::move(behaviour);
}

recomp_func_t* FakeFunction::function() const {
    return fake_entries[slot_];
}

FakeFunction& install_fake(uint32_t vram) {
    FakeRegistry& r = registry();
    unsigned slot = (unsigned)r.fakes.size();
    if (slot >= max_fakes) {
        throw std::runtime_error("too many fakes in one test");
    }
    r.states[slot] = FakeState{};
    r.fakes.push_back(std::unique_ptr<FakeFunction>(new FakeFunction(slot, vram)));
    recomp::add_loaded_function((int32_t)vram, fake_entries[slot]);
    return *r.fakes.back();
}

namespace {

// Makes the pages under an entry's first bytes writable (and keeps them
// executable) for the time of a write.
void write_entry(uint8_t* entry, const uint8_t* bytes) {
    uintptr_t page_size = (uintptr_t)sysconf(_SC_PAGESIZE);
    uintptr_t first = (uintptr_t)entry & ~(page_size - 1);
    uintptr_t last = ((uintptr_t)entry + entry_jump_bytes - 1) & ~(page_size - 1);
    size_t length = last - first + page_size;
    if (mprotect((void*)first, length, PROT_READ | PROT_WRITE | PROT_EXEC) != 0) {
        throw std::runtime_error("cannot make a translated function's entry writable");
    }
    std::memcpy(entry, bytes, entry_jump_bytes);
    mprotect((void*)first, length, PROT_READ | PROT_EXEC);
}

} // namespace

FakeFunction& install_entry_fake(uint32_t vram) {
    FakeRegistry& r = registry();
    PatchedEntry* patch = nullptr;
    for (PatchedEntry& p : r.patched) {
        if (p.vram == vram) {
            patch = &p; // a later fake at the same routine takes the jump over
        }
    }
    if (patch == nullptr) {
        recomp_func_t* linked = find_function_for_vram((int32_t)vram);
        for (recomp_func_t* fake : fake_entries) {
            if (fake == linked) {
                throw std::runtime_error("install_entry_fake: a plain fake already stands at this address");
            }
        }
        PatchedEntry added{vram, reinterpret_cast<uint8_t*>(linked), {}};
        std::memcpy(added.original.data(), added.entry, entry_jump_bytes);
        r.patched.push_back(added);
        patch = &r.patched.back();
    }
    FakeFunction& fake = install_fake(vram);
    // movabs rax, target; jmp rax: twelve bytes, which a 16-byte-aligned
    // translated function always has before the next one starts.
    uint64_t target = (uint64_t)(uintptr_t)fake.function();
    std::array<uint8_t, entry_jump_bytes> jump{0x48, 0xB8};
    std::memcpy(&jump[2], &target, sizeof(target));
    jump[10] = 0xFF;
    jump[11] = 0xE0;
    write_entry(patch->entry, jump.data());
    return fake;
}

void remove_all_fakes() {
    FakeRegistry& r = registry();
    for (auto patch = r.patched.rbegin(); patch != r.patched.rend(); ++patch) {
        write_entry(patch->entry, patch->original.data());
    }
    r.patched.clear();
    r.fakes.clear();
    for (FakeState& state : r.states) {
        state = FakeState{};
    }
}

namespace {
// Sections registered by tests must outlive the registration.
struct TestSections {
    std::deque<std::vector<recomp::FunctionEntry>> entries;
    std::deque<recomp::SectionEntry> sections;
};
TestSections& test_sections() {
    static TestSections instance;
    return instance;
}
} // namespace

void load_test_section(uint32_t rom_addr, uint32_t ram_addr, uint32_t size, std::vector<TestFunction> functions) {
    TestSections& t = test_sections();
    std::vector<recomp::FunctionEntry>& entries = t.entries.emplace_back();
    for (const TestFunction& f : functions) {
        entries.push_back({f.function, f.vram - ram_addr, f.rom_size});
    }
    recomp::SectionEntry& section = t.sections.emplace_back(recomp::SectionEntry{
        rom_addr, ram_addr, size, entries.data(), entries.size(), nullptr, 0, 0});
    recomp::register_sections({&section, 1, 1}, {nullptr, 0});
    recomp::init_overlays();
    recomp::map_rom_sections(rom_addr, ram_addr, size);
}

} // namespace zbc::test
