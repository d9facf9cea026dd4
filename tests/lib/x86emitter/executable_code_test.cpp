// Code memory: write-xor-execute at every moment we can observe, patching of
// rewritable calls, label addresses, freeing, and the fatal misuses.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "generated.h"

namespace {

using namespace x86emitter;
using zbc::test::generate;

struct Mapping {
    uint64_t start;
    uint64_t end;
    std::string permissions;
};

std::vector<Mapping> process_mappings() {
    std::vector<Mapping> mappings;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        Mapping mapping{};
        char permissions[8] = {};
        if (std::sscanf(line.c_str(), "%" SCNx64 "-%" SCNx64 " %7s", &mapping.start, &mapping.end, permissions) == 3) {
            mapping.permissions = permissions;
            mappings.push_back(mapping);
        }
    }
    return mappings;
}

// The permissions of every mapping that holds a byte of [start, start + size).
std::vector<std::string> permissions_of(const void* start, size_t size) {
    auto first = reinterpret_cast<uint64_t>(start);
    std::vector<std::string> found;
    for (const Mapping& mapping : process_mappings()) {
        if (mapping.start < first + size && first < mapping.end) {
            found.push_back(mapping.permissions);
        }
    }
    return found;
}

std::vector<std::string> writable_and_executable_mappings() {
    std::vector<std::string> found;
    for (const Mapping& mapping : process_mappings()) {
        if (mapping.permissions.find('w') != std::string::npos && mapping.permissions.find('x') != std::string::npos) {
            std::ostringstream text;
            text << std::hex << mapping.start << "-" << mapping.end << " " << mapping.permissions;
            found.push_back(text.str());
        }
    }
    return found;
}

void expect_read_execute_only(const ExecutableCode& code) {
    for (const std::string& permissions : permissions_of(code.start(), code.size())) {
        EXPECT_EQ(permissions.substr(0, 3), "r-x");
    }
    EXPECT_EQ(writable_and_executable_mappings(), std::vector<std::string>{});
}

int64_t first_target() { return 1; }
int64_t second_target() { return 2; }
int64_t third_target() { return 3; }

TEST(ExecutableCode, CodeIsReadExecuteAndNeverWritableAndExecutable) {
    auto generated = generate<int64_t()>([](Emitter& e) {
        e.enter_function({});
        e.mov(Width::w64, Reg::rax, 9);
        e.return_from_function();
    });
    ASSERT_NE(generated.code, nullptr);
    EXPECT_EQ(permissions_of(generated.code->start(), generated.code->size()).size(), 1u);
    expect_read_execute_only(*generated.code);
    EXPECT_EQ(generated.function(), 9);
}

TEST(ExecutableCode, RewritableCallsRunTheTargetPatchedAfterGeneration) {
    // Three calls to one import, summed as 100a + 10b + c, all starting at the
    // same placeholder the way unbound imports do.
    std::vector<RewritableCall> calls;
    auto generated = generate<int64_t()>([&](Emitter& e) {
        e.enter_function({Reg::rbx});
        for (int i = 0; i < 3; ++i) {
            calls.push_back(e.call_rewritable(reinterpret_cast<const void*>(&first_target)));
            if (i == 0) {
                e.mov(Width::w64, Reg::rbx, Reg::rax);
            } else {
                e.mov(Width::w64, Reg::rcx, Reg::rbx);
                e.shift(ShiftOp::shl, Width::w64, Reg::rbx, 3);
                e.lea(Reg::rbx, Mem(Reg::rbx, Reg::rcx, Scale::x2));
                e.alu(AluOp::add, Width::w64, Reg::rbx, Reg::rax);
            }
        }
        e.mov(Width::w64, Reg::rax, Reg::rbx);
        e.return_from_function();
    });
    ASSERT_NE(generated.code, nullptr);
    EXPECT_EQ(generated.function(), 111);

    ExecutableCode& code = *generated.code;
    EXPECT_TRUE(code.set_call_target(code.call_target_address(calls[0]), reinterpret_cast<const void*>(&second_target)));
    EXPECT_TRUE(code.set_call_target(code.call_target_address(calls[2]), reinterpret_cast<const void*>(&third_target)));
    expect_read_execute_only(code);
    EXPECT_EQ(generated.function(), 213);
}

TEST(ExecutableCode, PatchingATargetThatStraddlesTwoPages) {
    RewritableCall call{};
    auto generated = generate<int64_t()>([&](Emitter& e) {
        e.enter_function({});
        // The 8-byte target starts 2 bytes into the call: pad with 2-byte
        // moves (the frame's 4 bytes keep the size even) until it starts 4
        // bytes before the end of the first page.
        while (e.bytes().size() % 4096 != 4096 - 6) {
            e.mov(Width::w32, Reg::rax, Reg::rax);
        }
        call = e.call_rewritable(reinterpret_cast<const void*>(&first_target));
        e.return_from_function();
    });
    ASSERT_NE(generated.code, nullptr);
    ExecutableCode& code = *generated.code;
    uint64_t target_address = code.call_target_address(call);
    ASSERT_EQ((target_address + 4) % 4096, 0u) << "the target must cross a page boundary";
    EXPECT_EQ(permissions_of(reinterpret_cast<const void*>(target_address), 8).size(), 1u);

    EXPECT_TRUE(code.set_call_target(target_address, reinterpret_cast<const void*>(&third_target)));
    expect_read_execute_only(code);
    EXPECT_EQ(generated.function(), 3);
}

TEST(ExecutableCode, LabelAddressesAreKnownAfterMapping) {
    Emitter e;
    Label first = e.new_label();
    Label second = e.new_label();
    Label never_placed = e.new_label();
    e.place(first);
    e.mov(Width::w64, Reg::rax, 1);
    size_t second_offset = e.bytes().size();
    e.place(second);
    e.mov(Width::w64, Reg::rax, 2);
    auto code = e.finalize();
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->label_address(first), code->start());
    EXPECT_EQ(code->label_address(second), code->start() + second_offset);
    EXPECT_EQ(code->label_address(never_placed), nullptr);
}

TEST(ExecutableCode, FreeingUnmapsTheCode) {
    auto generated = generate<void()>([](Emitter& e) {
        e.enter_function({});
        e.return_from_function();
    });
    ASSERT_NE(generated.code, nullptr);
    const uint8_t* start = generated.code->start();
    ASSERT_EQ(permissions_of(start, 1).size(), 1u);
    generated.code.reset();
    EXPECT_EQ(permissions_of(start, 1), std::vector<std::string>{});
}

TEST(ExecutableCode, AJumpToALabelNeverPlacedFailsTheBlock) {
    Emitter e;
    e.new_label();
    Label missing = e.new_label();
    e.jump_if(Condition::equal, missing);
    EXPECT_EQ(e.finalize(), nullptr);
    EXPECT_EQ(e.failure(), "label 1 is jumped to but never placed");
}

TEST(ExecutableCodeErrors, PatchingAnythingButARewritableCallIsRefused) {
    RewritableCall call{};
    auto generated = generate<uint64_t()>([&](Emitter& e) {
        e.enter_function({});
        call = e.call_rewritable(nullptr);
        e.return_from_function();
    });
    ASSERT_NE(generated.code, nullptr);
    ExecutableCode& code = *generated.code;
    const uint64_t slot = code.call_target_address(call);
    uint64_t before = 0;
    std::memcpy(&before, reinterpret_cast<const void*>(slot), sizeof before);
    for (uint64_t wrong : {slot + 1, slot - 1, reinterpret_cast<uint64_t>(code.start()) - 8}) {
        EXPECT_FALSE(code.set_call_target(wrong, reinterpret_cast<const void*>(&second_target))) << wrong - slot;
    }
    uint64_t after = 0;
    std::memcpy(&after, reinterpret_cast<const void*>(slot), sizeof after);
    EXPECT_EQ(after, before);
    EXPECT_TRUE(code.set_call_target(slot, reinterpret_cast<const void*>(&second_target)));
}

// A misuse makes finalize refuse the block and name the first misuse; later
// operations and misuses change neither.
TEST(ExecutableCodeErrors, EmitterMisusesFailTheBlock) {
    struct Case {
        const char* message;
        std::function<void(Emitter&)> misuse;
    };
    const Case cases[] = {
        {"label 0 placed twice",
         [](Emitter& e) {
             Label l = e.new_label();
             e.place(l);
             e.place(l);
         }},
        {"label 5 does not belong to this emitter", [](Emitter& e) { e.jump(Label{5}); }},
        {"label 7 does not belong to this emitter", [](Emitter& e) { e.place(Label{7}); }},
        {"immediate 0x80000000 does not fit a 64-bit operation",
         [](Emitter& e) { e.alu(AluOp::add, Width::w64, Reg::rax, 0x80000000LL); }},
        {"immediate 0x100000000 does not fit a 32-bit operation",
         [](Emitter& e) { e.mov(Width::w32, Reg::rax, 0x100000000LL); }},
        {"immediate 0xFFFFFFFF7FFFFFFF does not fit a 32-bit operation",
         [](Emitter& e) { e.test(Width::w32, Reg::rax, -0x80000001LL); }},
        {"rsp cannot be an index register",
         [](Emitter& e) { e.load(Access::u64, Reg::rax, Mem(Reg::rax, Reg::rsp, Scale::x1)); }},
        {"return or tail call outside a function", [](Emitter& e) { e.return_from_function(); }},
        {"return or tail call outside a function", [](Emitter& e) { e.tail_call_absolute(nullptr); }},
        {"register 7 is not callee-saved", [](Emitter& e) { e.enter_function({Reg::rbx, Reg::rdi}); }},
    };
    for (const Case& c : cases) {
        Emitter e;
        c.misuse(e);
        EXPECT_TRUE(e.failed()) << c.message;
        e.enter_function({Reg::rbx});
        e.return_from_function();
        e.alu(AluOp::add, Width::w64, Reg::rax, 0x100000000LL);
        EXPECT_EQ(e.finalize(), nullptr) << c.message;
        EXPECT_EQ(e.failure(), c.message);
    }
}

} // namespace
