// The live generator: hand-assembled MIPS functions translated into host code
// and run on a register context over the real guest memory reservation, with
// doubles of the runtime's and the mod system's services.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>

#include <fmt/format.h>

#include "c_compiler.h"
#include "death.h"
#include "guest_memory_fixture.h"
#include "live_runner.h"
#include "mips_fixture.h"
#include "recompiler/c_generator.h"
#include "recompiler/live_generator.h"

namespace zbc::test {
namespace {

using namespace Recompiler;

constexpr uint8_t reloc_mips_26 = 4;
constexpr uint8_t reloc_mips_hi16 = 5;
constexpr uint8_t reloc_mips_lo16 = 6;

// Where the fixture's section is placed when it runs, far from where it was
// linked, and two places to move it to.
constexpr uint32_t run_address = 0x80400000;
constexpr uint32_t moved_address = 0x80123450;
constexpr uint32_t carrying_address = 0x80138000;
constexpr uint32_t stack_top = 0x80300000;

uint64_t guest_register(uint32_t value) { return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(value))); }

// --- Doubles of the services generated code calls --------------------------

struct HookCall {
    uint64_t slot;
    uint8_t* rdram;
    recomp_context* context;
    uint64_t a0;
};
std::vector<HookCall> hook_calls;

void run_hook_double(uint8_t* rdram, recomp_context* context, uint64_t slot) {
    hook_calls.push_back({slot, rdram, context, context->r4});
}

[[noreturn]] void switch_error_double(const char* function_name, uint32_t jr_vram, uint32_t table_vram) {
    std::fprintf(stderr, "switch_error %s 0x%08X 0x%08X\n", function_name, jr_vram, table_vram);
    std::exit(3);
}

struct SyscallCall {
    uint8_t* rdram;
    recomp_context* context;
    int32_t vram;
};
std::vector<SyscallCall> syscall_calls;

void syscall_double(uint8_t* rdram, recomp_context* context, int32_t vram) {
    syscall_calls.push_back({rdram, context, vram});
}

void import_times_ten(uint8_t*, recomp_context* context) { context->r2 = context->r4 * 10; }
void reference_plus_five(uint8_t*, recomp_context* context) { context->r2 = context->r4 + 5; }

std::vector<uint64_t> bound_values;
void bound_target(uint8_t*, recomp_context* context, uint64_t value) {
    bound_values.push_back(value);
    context->r2 = context->r4 * 10;
}

// --- Building the batch ------------------------------------------------------

void add_reloc(MipsFixture& fixture, Reloc reloc) {
    std::vector<Reloc>& relocs = fixture.context.sections[0].relocs;
    relocs.insert(std::upper_bound(relocs.begin(), relocs.end(), reloc,
                                   [](const Reloc& a, const Reloc& b) { return a.address < b.address; }),
                  reloc);
}

// A relocation of the marked instruction against a symbol of the section itself.
void relocate_local(MipsFixture& fixture, const std::string& at, uint8_t type, const std::string& target) {
    add_reloc(fixture, {fixture.address(at), fixture.address(target) - fixture_vram, 0, 0, type, false});
}

MipsFixture live_program() {
    MipsFixture fixture = load_mips_fixture("live_program");
    relocate_local(fixture, "reloc_hi_array", reloc_mips_hi16, "live_array");
    relocate_local(fixture, "reloc_lo_array", reloc_mips_lo16, "live_array");
    relocate_local(fixture, "reloc_hi_table", reloc_mips_hi16, "live_table");
    relocate_local(fixture, "reloc_lo_table", reloc_mips_lo16, "live_table");
    relocate_local(fixture, "reloc_hi_raw_table", reloc_mips_hi16, "live_raw_table");
    relocate_local(fixture, "reloc_lo_raw_table", reloc_mips_lo16, "live_raw_table");
    relocate_local(fixture, "reloc_hi_slot_table", reloc_mips_hi16, "live_slot_table");
    relocate_local(fixture, "reloc_lo_slot_table", reloc_mips_lo16, "live_slot_table");

    Context& context = fixture.context;
    context.dependencies.push_back("other_mod");
    context.imports.push_back({{"times_ten", section_import, 0, true}, 0});
    context.reference_sections.push_back({0x1000, 0, 0, true});
    context.reference_symbols.push_back({"plus_five", 0, 0x40, true});
    add_reloc(fixture, {fixture.address("reloc_import_call_a"), 0, 0, section_import, reloc_mips_26, true});
    add_reloc(fixture, {fixture.address("reloc_import_call_b"), 0, 0, section_import, reloc_mips_26, true});
    add_reloc(fixture, {fixture.address("reloc_reference_call"), 0x40, 0, 0, reloc_mips_26, true});
    return fixture;
}

class LiveGeneratorTest : public GuestTest {
protected:
    LiveGeneratorTest() {
        hook_calls.clear();
        syscall_calls.clear();
        bound_values.clear();
        inputs.switch_error = &switch_error_double;
        inputs.run_hook = &run_hook_double;
        inputs.local_section_addresses = section_addresses;
        inputs.reference_section_addresses = reference_addresses;
        place_section(run_address);
    }

    // Copies the section's image (its data included) to a guest address and
    // tells the code it lives there.
    void place_section(uint32_t address) {
        mem.write_be_bytes(address, program.context.rom);
        section_addresses[0] = static_cast<int32_t>(address);
    }

    LiveGeneratorOutput translate() {
        LiveGenerator generator(program.context.functions.size(), inputs);
        std::ostringstream text;
        std::vector<std::vector<uint32_t>> static_funcs;
        for (size_t i = 0; i < program.context.functions.size(); i++) {
            EXPECT_TRUE(recompile_function_live(generator, program.context, i, text, static_funcs, true))
                << program.context.functions[i].name;
        }
        return generator.finish();
    }

    // Runs a translated function on a fresh context with a guest stack.
    recomp_context run(const LiveGeneratorOutput& output, const std::string& name,
                       std::initializer_list<uint64_t> arguments) {
        recomp_context context{};
        context.r29 = guest_register(stack_top);
        uint64_t* argument_registers[] = {&context.r4, &context.r5, &context.r6, &context.r7};
        size_t n = 0;
        for (uint64_t value : arguments) {
            *argument_registers[n++] = value;
        }
        output.functions.at(program.function(name))(rdram(), &context);
        return context;
    }

    MipsFixture program = live_program();
    int32_t section_addresses[1] = {};
    int32_t reference_addresses[1] = {static_cast<int32_t>(0x80000400)};
    LiveGeneratorInputs inputs;
};

struct MainCase {
    uint64_t count;
    uint64_t selector;
    int32_t expected;
};

// live_array holds 1, 2, ... 8, 1000, -7; the sum is tripled, then case 0
// adds 1, case 1 adds 100, case 2 negates and any other selector gives -1.
const MainCase main_cases[] = {
    {4, 0, 31}, {9, 1, 3208}, {10, 2, -3087}, {0, 0, 1}, {3, 3, -1}, {3, guest_register(0xFFFFFFFF), -1},
};

TEST_F(LiveGeneratorTest, SumsCallsAndDispatchesWhereTheSectionWasPlaced) {
    LiveGeneratorOutput output = translate();
    ASSERT_TRUE(output.good);
    EXPECT_GT(output.code_size, 0u);
    for (const MainCase& c : main_cases) {
        const recomp_context context = run(output, "live_main", {c.count, c.selector});
        EXPECT_EQ(context.r2, guest_register(static_cast<uint32_t>(c.expected)))
            << "count " << c.count << ", selector " << c.selector;
        EXPECT_EQ(context.r29, guest_register(stack_top));
    }
}

TEST_F(LiveGeneratorTest, SectionAddressIsReadWhenTheCodeRuns) {
    LiveGeneratorOutput output = translate();
    ASSERT_TRUE(output.good);
    // The copy at the new place differs from the old one, which is wiped:
    // only the relocated addresses can reach the array now. At the second
    // place the addresses' low halves are negative, so their high halves
    // carry one; at the third the array's low half is exactly 0x8000, the
    // first value that carries.
    const uint32_t exactly_carrying_address = 0x80158000 - (program.address("live_array") - fixture_vram);
    uint32_t previous = run_address;
    for (const uint32_t address : {moved_address, carrying_address, exactly_carrying_address}) {
        place_section(address);
        mem.fill(previous, program.context.rom.size(), 0);
        previous = address;
        mem.set_u32(address + (program.address("live_array") - fixture_vram), 50);
        for (const MainCase& c : main_cases) {
            const int32_t expected = c.count == 0 || c.selector > 2 ? c.expected
                                     : c.selector == 0             ? c.expected + 49 * 3
                                     : c.selector == 1             ? c.expected + 49 * 3
                                                                   : c.expected - 49 * 3;
            EXPECT_EQ(run(output, "live_main", {c.count, c.selector}).r2,
                      guest_register(static_cast<uint32_t>(expected)))
                << fmt::format("section at 0x{:08X}, count {}, selector {}", address, c.count, c.selector);
        }
    }
}

TEST_F(LiveGeneratorTest, FixedSectionRunsAtItsLinkAddress) {
    // A section that never moves keeps its assembled addresses: its
    // relocations change nothing and its switch subtracts the table's own
    // address.
    program.context.sections[0].relocatable = false;
    mem.write_be_bytes(fixture_vram, program.context.rom);
    section_addresses[0] = static_cast<int32_t>(moved_address); // never read
    LiveGeneratorOutput output = translate();
    ASSERT_TRUE(output.good);
    for (const MainCase& c : main_cases) {
        EXPECT_EQ(run(output, "live_main", {c.count, c.selector}).r2, guest_register(static_cast<uint32_t>(c.expected)))
            << "count " << c.count << ", selector " << c.selector;
    }
}

TEST_F(LiveGeneratorTest, EntryAndReturnHooksRunWithTheirSlots) {
    const size_t main_index = program.function("live_main");
    const size_t triple_index = program.function("live_triple");
    inputs.entry_func_hooks = {{main_index, 1}, {triple_index, 7}};
    inputs.return_func_hooks = {{triple_index, 9}, {main_index, 2}};
    LiveGeneratorOutput output = translate();
    ASSERT_TRUE(output.good);

    recomp_context context{};
    context.r29 = guest_register(stack_top);
    context.r4 = 4;
    output.functions[main_index](rdram(), &context);

    ASSERT_EQ(hook_calls.size(), 4u);
    const uint64_t slots[] = {1, 7, 9, 2};
    for (size_t n = 0; n < 4; n++) {
        EXPECT_EQ(hook_calls[n].slot, slots[n]) << n;
        EXPECT_EQ(hook_calls[n].rdram, rdram()) << n;
        EXPECT_EQ(hook_calls[n].context, &context) << n;
    }
    // The callee's entry hook sees the argument its delay slot set.
    EXPECT_EQ(hook_calls[1].a0, 10u);
    EXPECT_EQ(context.r2, guest_register(31));
}

TEST_F(LiveGeneratorTest, ImportAndReferenceCallsAreBoundThroughTheOutput) {
    LiveGeneratorOutput output = translate();
    ASSERT_TRUE(output.good);
    ASSERT_EQ(output.num_reference_symbol_jumps(), 1u);
    EXPECT_EQ(output.get_reference_symbol_jump(0), (std::pair<uint16_t, uint32_t>{0, 0x40}));
    EXPECT_EQ(output.import_jumps_by_index.count(0), 2u);

    ASSERT_TRUE(output.populate_import_symbol_jumps(0, &import_times_ten));
    ASSERT_TRUE(output.set_reference_symbol_jump(0, &reference_plus_five));
    EXPECT_EQ(run(output, "live_calls", {3}).r2, 405u);

    // Binding again redirects every call of the import.
    ASSERT_TRUE(output.populate_import_symbol_jumps(0, &reference_plus_five));
    EXPECT_EQ(run(output, "live_calls", {3}).r2, 19u);

    // A call the output does not have is refused, not bound; an import
    // without calls has nothing to bind.
    EXPECT_EQ(output.get_reference_symbol_jump(1), std::nullopt);
    EXPECT_FALSE(output.set_reference_symbol_jump(1, &import_times_ten));
    EXPECT_TRUE(output.populate_import_symbol_jumps(7, &import_times_ten));
    EXPECT_EQ(run(output, "live_calls", {3}).r2, 19u);
}

TEST_F(LiveGeneratorTest, TrampolinePassesItsValue) {
    const uint64_t value = 0x123456789ABCDEF0;
    TrampolineCode trampoline = compile_trampoline(&bound_target, value);
    ASSERT_NE(trampoline.entry, nullptr);

    recomp_context context{};
    context.r4 = 7;
    context.r29 = guest_register(stack_top);
    trampoline.entry(rdram(), &context);
    EXPECT_EQ(bound_values, std::vector<uint64_t>{value});
    EXPECT_EQ(context.r2, 70u);

    // Bound as an import, as the mod system binds an unmet dependency.
    LiveGeneratorOutput output = translate();
    ASSERT_TRUE(output.good);
    ASSERT_TRUE(output.populate_import_symbol_jumps(0, trampoline.entry));
    ASSERT_TRUE(output.set_reference_symbol_jump(0, &reference_plus_five));
    EXPECT_EQ(run(output, "live_calls", {3}).r2, 405u);
    EXPECT_EQ(bound_values, (std::vector<uint64_t>{value, value, value}));

    free_trampoline_code(trampoline);
    EXPECT_EQ(trampoline.entry, nullptr);
}

TEST_F(LiveGeneratorTest, SwitchDispatchesEveryEntryOffset) {
    LiveGeneratorOutput output = translate();
    ASSERT_TRUE(output.good);
    for (uint32_t n = 0; n < 3; n++) {
        EXPECT_EQ(run(output, "live_raw_switch", {4 * n}).r2, 10u + n) << n;
    }
}

TEST_F(LiveGeneratorTest, SwitchGoesWhereItsRegisterPointedBeforeTheDelaySlot) {
    LiveGeneratorOutput output = translate();
    ASSERT_TRUE(output.good);
    for (uint32_t n = 0; n < 3; n++) {
        EXPECT_EQ(run(output, "live_slot_switch", {4 * n}).r2, 20u + n) << n;
    }
}

// The program as C text, compiled and run: the same sums, switches and
// calls as the live code gives (the bound import and reference functions
// defined in C beside it).
TEST_F(LiveGeneratorTest, CTextOfTheProgramComputesWhatTheLiveCodeDoes) {
    std::ostringstream text;
    for (const Function& function : program.context.functions) {
        text << fmt::format("RECOMP_FUNC void {}(uint8_t* rdram, recomp_context* ctx);\n", function.name);
    }
    text << "RECOMP_FUNC void times_ten(uint8_t* rdram, recomp_context* ctx) { (void)rdram; ctx->r2 = ctx->r4 * 10; }\n"
            "RECOMP_FUNC void plus_five(uint8_t* rdram, recomp_context* ctx) { (void)rdram; ctx->r2 = ctx->r4 + 5; }\n";
    std::vector<std::vector<uint32_t>> static_funcs;
    testing::internal::CaptureStdout();
    for (size_t i = 0; i < program.context.functions.size(); i++) {
        EXPECT_TRUE(walk_function_c(program.context, i, text, static_funcs, true)) << program.context.functions[i].name;
    }
    testing::internal::GetCapturedStdout();
    std::string messages;
    const std::unique_ptr<CompiledC> compiled = compile_c(text.str(), messages);
    ASSERT_NE(compiled, nullptr) << messages << text.str();
    compiled->section_addresses()[0] = section_addresses[0];
    compiled->reference_section_addresses()[0] = reference_addresses[0];

    const auto run_c = [&](const std::string& name, std::initializer_list<uint64_t> arguments) {
        recomp_context context{};
        context.r29 = guest_register(stack_top);
        uint64_t* argument_registers[] = {&context.r4, &context.r5, &context.r6, &context.r7};
        size_t n = 0;
        for (uint64_t argument : arguments) {
            *argument_registers[n++] = argument;
        }
        compiled->function(name)(rdram(), &context);
        return context;
    };
    for (const MainCase& c : main_cases) {
        const recomp_context context = run_c("live_main", {c.count, c.selector});
        EXPECT_EQ(context.r2, guest_register(static_cast<uint32_t>(c.expected)))
            << "count " << c.count << ", selector " << c.selector;
        EXPECT_EQ(context.r29, guest_register(stack_top));
    }
    for (uint32_t n = 0; n < 3; n++) {
        EXPECT_EQ(run_c("live_raw_switch", {4 * n}).r2, 10u + n) << n;
        EXPECT_EQ(run_c("live_slot_switch", {4 * n}).r2, 20u + n) << n;
    }
    EXPECT_EQ(run_c("live_calls", {3}).r2, 405u);
}

class LiveSwitchErrorTest : public LiveGeneratorTest, public ::testing::WithParamInterface<uint32_t> {};

// Past the table, below it (unsigned, so far past) and between two entries.
INSTANTIATE_TEST_SUITE_P(Offsets, LiveSwitchErrorTest, ::testing::Values(12u, 400u, 0xFFFFFFFCu, 2u, 5u, 11u));

TEST_P(LiveSwitchErrorTest, OffsetWithoutAnEntryCallsSwitchError) {
    LiveGeneratorOutput output = translate();
    ASSERT_TRUE(output.good);
    const std::string message = "switch_error live_raw_switch 0x800000A0 0x80000118\n";
    EXPECT_EXIT(run(output, "live_raw_switch", {guest_register(GetParam())}), ::testing::ExitedWithCode(3),
                exact_message(message));
}

TEST_F(LiveGeneratorTest, SyscallWithoutHandlerIsAFatalErrorNamingItsAddress) {
    LiveGeneratorOutput output = translate();
    ASSERT_TRUE(output.good);
    EXPECT_EXIT(run(output, "live_syscall", {}), ::testing::ExitedWithCode(1),
                fatal_error_pattern("Encountered syscall at original vram 0x80000100, which has no handler",
                                    "syscall_without_handler", "live_generator_operations.cpp"));
}

TEST_F(LiveGeneratorTest, SyscallCallsTheHandlerAndReturns) {
    inputs.syscall_handler = &syscall_double;
    LiveGeneratorOutput output = translate();
    ASSERT_TRUE(output.good);
    recomp_context context = run(output, "live_syscall", {});
    ASSERT_EQ(syscall_calls.size(), 1u);
    EXPECT_EQ(syscall_calls[0].rdram, rdram());
    EXPECT_EQ(syscall_calls[0].vram, static_cast<int32_t>(0x80000100));
    (void)context;
}

// The upper half of a 64-bit register does not take an access out of guest
// memory: the address is the low 32 bits, sign-extended, as the console's
// 32-bit addressing has it.
class LiveMemoryTest : public LiveGeneratorTest, public ::testing::WithParamInterface<uint64_t> {};

INSTANTIATE_TEST_SUITE_P(AddressForms, LiveMemoryTest,
                         ::testing::Values(0xFFFFFFFF80000010ull, 0x0000000080000010ull, 0x1234567880000010ull));

TEST_P(LiveMemoryTest, AccessesStayInGuestMemoryWhateverTheUpperHalf) {
    LiveGeneratorOutput output = translate();
    ASSERT_TRUE(output.good);
    mem.set_u32(0x80000010, 0x11223344);
    const recomp_context context = run(output, "live_memory", {GetParam(), 0xAABBCCDD});
    EXPECT_EQ(context.r2, 0x11223344u);
    EXPECT_EQ(context.r3, 0x22u);
    EXPECT_EQ(mem.u32(0x80000014), 0xAABBCCDDu);
    EXPECT_EQ(mem.u16(0x8000001A), 0xCCDDu);
    EXPECT_EQ(mem.u16(0x80000018), 0u);
}

TEST_F(LiveGeneratorTest, FunctionNeverStartedHasNoEntry) {
    LiveGenerator generator(3, inputs);
    Context context;
    generator.emit_function_start("only", 1);
    generator.emit_return(context, 1);
    generator.emit_function_end();
    LiveGeneratorOutput output = generator.finish();
    ASSERT_TRUE(output.good);
    ASSERT_EQ(output.functions.size(), 3u);
    EXPECT_EQ(output.functions[0], nullptr);
    EXPECT_NE(output.functions[1], nullptr);
    EXPECT_EQ(output.functions[2], nullptr);
}

// --- Runtime services -----------------------------------------------------------

struct ServiceCall {
    std::string service;
    uint64_t value;
};
std::vector<ServiceCall> service_calls;

// One function made of a single operation, translated and run on a context
// whose a0 is 0xFFFFFFFF00000003.
recomp_context run_one_operation(uint8_t* rdram, const LiveGeneratorInputs& inputs,
                                 const std::function<void(LiveGenerator&)>& operation) {
    LiveGenerator generator(1, inputs);
    Context context;
    generator.emit_function_start("service", 0);
    operation(generator);
    generator.emit_return(context, 0);
    generator.emit_function_end();
    LiveGeneratorOutput output = generator.finish();
    recomp_context guest{};
    guest.r4 = 0xFFFFFFFF00000003ull;
    EXPECT_TRUE(output.good);
    if (output.good) {
        output.functions[0](rdram, &guest);
    }
    return guest;
}

TEST_F(LiveGeneratorTest, RuntimeServicesAreCalledWithTheirArguments) {
    service_calls.clear();
    inputs.cop0_status_read = [](recomp_context*) -> gpr {
        service_calls.push_back({"cop0_status_read", 0});
        return 0xFFFFFFFF80001234ull;
    };
    inputs.cop0_status_write = [](recomp_context*, gpr value) { service_calls.push_back({"cop0_status_write", value}); };
    inputs.do_break = [](uint32_t vram) { service_calls.push_back({"do_break", vram}); };
    inputs.pause_self = [](uint8_t* rdram) {
        service_calls.push_back({"pause_self", reinterpret_cast<uint64_t>(rdram)});
    };

    EXPECT_EQ(run_one_operation(rdram(), inputs, [](LiveGenerator& g) { g.emit_cop0_status_read(2); }).r2,
              0xFFFFFFFF80001234ull);
    run_one_operation(rdram(), inputs, [](LiveGenerator& g) { g.emit_cop0_status_write(4); });
    run_one_operation(rdram(), inputs, [](LiveGenerator& g) { g.emit_break(0x80000040); });
    run_one_operation(rdram(), inputs, [](LiveGenerator& g) { g.emit_pause_self(); });
    ASSERT_EQ(service_calls.size(), 4u);
    EXPECT_EQ(service_calls[0].service, "cop0_status_read");
    EXPECT_EQ(service_calls[1].service, "cop0_status_write");
    EXPECT_EQ(service_calls[1].value, 3u); // the low 32 bits only
    EXPECT_EQ(service_calls[2].service, "do_break");
    EXPECT_EQ(service_calls[2].value, 0x80000040u);
    EXPECT_EQ(service_calls[3].service, "pause_self");
    EXPECT_EQ(service_calls[3].value, reinterpret_cast<uint64_t>(rdram()));
}

TEST_F(LiveGeneratorTest, RoundingModeFieldWritesAndReadsTheHostMode) {
    const int before = fegetround();
    // a0's low bits are 3: toward minus infinity.
    const recomp_context guest = run_one_operation(rdram(), inputs, [](LiveGenerator& g) {
        g.emit_cop1_cs_write(4);
        g.emit_cop1_cs_read(2);
    });
    const int during = fegetround();
    fesetround(before);
    EXPECT_EQ(during, FE_DOWNWARD);
    EXPECT_EQ(guest.r2, 3u);
}

// --- Batches that finish reports as failed -----------------------------------

Context one_function_context(std::vector<uint32_t> words) {
    Context context;
    Section& section = context.sections.emplace_back();
    section.vram = 0x80000000;
    section.size = static_cast<uint32_t>(words.size() * 4);
    section.relocatable = true;
    Function& function = context.functions.emplace_back();
    function.vram = 0x80000000;
    function.name = "failing";
    for (uint32_t word : words) {
        function.code_words.push_back(__builtin_bswap32(word));
    }
    context.function_indices_by_vram[0x80000000].push_back(0);
    return context;
}

JumpTable table_of(std::vector<uint32_t> entries) {
    JumpTable table{};
    table.vram = 0x80000100;
    table.jr_vram = 0x80000008;
    table.entries = std::move(entries);
    return table;
}

const BranchOp beq{BinaryOpKind::equal, {{UnaryOpKind::none, UnaryOpKind::none}, {OperandKind::rs, OperandKind::rt}},
                   false, false};

struct FailingBatch {
    const char* name;
    std::function<void(LiveGenerator&, Context&)> drive;
};

// Each case, and a control that differs only by the fault, through the same
// start and end of function 0.
const FailingBatch failing_batches[] = {
    {"LocalCallToAFunctionNeverStarted", [](LiveGenerator& g, Context& c) { g.emit_local_call(c, 1); }},
    {"GotoToALabelNeverDefined", [](LiveGenerator& g, Context&) { g.emit_goto("L_80000040"); }},
    {"NestedBranchBlocks",
     [](LiveGenerator& g, Context&) {
         InstrContext ctx;
         g.emit_branch_condition(beq, ctx);
         g.emit_branch_condition(beq, ctx);
         g.emit_branch_close();
         g.emit_branch_close();
     }},
    {"BranchCloseWithoutOpen", [](LiveGenerator& g, Context&) { g.emit_branch_close(); }},
    {"BranchBlockLeftOpen", [](LiveGenerator& g, Context&) { g.emit_branch_condition(beq, InstrContext{}); }},
    {"RelocatedBranch",
     [](LiveGenerator& g, Context&) {
         InstrContext ctx;
         ctx.reloc_type = reloc_mips_lo16;
         g.emit_branch_condition(beq, ctx);
         g.emit_branch_close();
     }},
    {"NamedCall", [](LiveGenerator& g, Context&) { g.emit_named_call("static_0_80000010"); }},
    {"SwitchTargetWithoutLabel",
     [](LiveGenerator& g, Context& c) {
         g.emit_switch(c, table_of({0x80000000, 0x80000010}), 4);
         g.emit_label("L_80000000");
     }},
    {"ImportPastTheImports",
     [](LiveGenerator& g, Context& c) { g.emit_symbol_call(c, section_import, c.imports.size(), 0); }},
    {"BinaryOpOnAHighWordView",
     [](LiveGenerator& g, Context&) {
         InstrContext ctx;
         ctx.rd = 2;
         g.emit_binary_op({BinaryOpKind::add32, OperandKind::rd,
                           {{UnaryOpKind::none, UnaryOpKind::none}, {OperandKind::fs_u32h, OperandKind::rt}}, false,
                           false},
                          ctx);
     }},
    {"AlwaysTrue",
     [](LiveGenerator& g, Context&) {
         InstrContext ctx;
         ctx.rd = 2;
         g.emit_binary_op({BinaryOpKind::always_true, OperandKind::rd,
                           {{UnaryOpKind::none, UnaryOpKind::none}, {OperandKind::rs, OperandKind::rt}}, false, false},
                          ctx);
     }},
    {"LowHalfRelocationOnLui",
     [](LiveGenerator& g, Context&) {
         InstrContext ctx;
         ctx.rt = 2;
         ctx.reloc_type = reloc_mips_lo16;
         g.emit_unary_op({UnaryOpKind::lui, OperandKind::rt, OperandKind::imm_u16, false, false}, ctx);
     }},
};

class LiveFailingBatchTest : public LiveGeneratorTest, public ::testing::WithParamInterface<FailingBatch> {};

INSTANTIATE_TEST_SUITE_P(Cases, LiveFailingBatchTest, ::testing::ValuesIn(failing_batches),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(LiveFailingBatchTest, FinishReportsNotGood) {
    Context context = one_function_context({0x03E00008, 0x00000000});
    LiveGenerator generator(2, inputs);
    generator.emit_function_start("failing", 0);
    GetParam().drive(generator, context);
    generator.emit_return(context, 0);
    generator.emit_function_end();
    LiveGeneratorOutput output = generator.finish();
    EXPECT_FALSE(output.good);
    EXPECT_EQ(output.code, nullptr);
    EXPECT_TRUE(output.functions.empty());
}

TEST_F(LiveGeneratorTest, ControlBatchWithEveryFaultMendedIsGood) {
    Context context = one_function_context({0x03E00008, 0x00000000});
    context.imports.push_back({{"times_ten", section_import, 0, true}, 0});
    LiveGenerator generator(2, inputs);
    generator.emit_function_start("passing", 0);
    generator.emit_local_call(context, 0);
    generator.emit_goto("L_80000040");
    generator.emit_label("L_80000040");
    generator.emit_branch_condition(beq, InstrContext{});
    generator.emit_branch_close();
    generator.emit_switch(context, table_of({0x80000000, 0x80000010}), 4);
    generator.emit_label("L_80000000");
    generator.emit_label("L_80000010");
    generator.emit_symbol_call(context, section_import, 0, 0);
    generator.emit_return(context, 0);
    generator.emit_function_end();
    EXPECT_TRUE(generator.finish().good);
}

struct FailingWalk {
    const char* name;
    std::vector<uint32_t> words;
    std::vector<Reloc> relocs;
};

const FailingWalk failing_walks[] = {
    // tlbp: no translation exists.
    {"UnhandledInstruction", {0x42000008, 0x03E00008, 0x00000000}, {}},
    // A jal relocated against event 0 of a Context that provides none.
    {"EventPastTheProvidedEvents",
     {0x0C000000, 0x00000000, 0x03E00008, 0x00000000},
     {{0x80000000, 0, 0, section_event, reloc_mips_26, true}}},
};

class LiveFailingWalkTest : public LiveGeneratorTest, public ::testing::WithParamInterface<FailingWalk> {};

INSTANTIATE_TEST_SUITE_P(Cases, LiveFailingWalkTest, ::testing::ValuesIn(failing_walks),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(LiveFailingWalkTest, FailedWalkFailsTheBatch) {
    Context context = one_function_context(GetParam().words);
    context.sections[0].relocs = GetParam().relocs;
    LiveGenerator generator(1, inputs);
    std::ostringstream text;
    std::vector<std::vector<uint32_t>> static_funcs;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(recompile_function_live(generator, context, 0, text, static_funcs, true));
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(generator.finish().good);
}

TEST_F(LiveGeneratorTest, EventProvidedByTheContextIsTriggered) {
    Context context = one_function_context({0x0C000000, 0x00000000, 0x03E00008, 0x00000000});
    context.sections[0].relocs = {{0x80000000, 0, 0, section_event, reloc_mips_26, true}};
    context.add_event_symbol("provided");
    static std::vector<uint32_t> events;
    events.clear();
    inputs.base_event_index = 40;
    inputs.trigger_event = [](uint8_t*, recomp_context*, uint32_t index) { events.push_back(index); };
    LiveGenerator generator(1, inputs);
    std::ostringstream text;
    std::vector<std::vector<uint32_t>> static_funcs;
    ASSERT_TRUE(recompile_function_live(generator, context, 0, text, static_funcs, true));
    LiveGeneratorOutput output = generator.finish();
    ASSERT_TRUE(output.good);
    recomp_context guest{};
    output.functions[0](rdram(), &guest);
    EXPECT_EQ(events, std::vector<uint32_t>{40});
}

// --- Jumps through registers and transfers in delay slots ------------------------

// Entries of the translated functions by guest address, for get_function.
std::vector<std::pair<int32_t, recomp_func_t*>> entries_by_vram;

recomp_func_t* entry_by_vram(int32_t vram) {
    for (const auto& [address, function] : entries_by_vram) {
        if (address == vram) {
            return function;
        }
    }
    std::fprintf(stderr, "no function at 0x%08X\n", static_cast<uint32_t>(vram));
    std::exit(4);
}

struct RegisterJumpCase {
    const char* name;
    MipsInstr jump; // through t9, which holds the first callee's address
};

const RegisterJumpCase register_jump_cases[] = {
    {"Jalr", {.op = MipsOp::jalr, .rs = 25, .rd = 31}},
    {"IndirectTailCall", {.op = MipsOp::jr, .rs = 25}},
};

void PrintTo(const RegisterJumpCase& c, std::ostream* os) { *os << c.name; }

class LiveRegisterJumpTest : public GuestTest, public ::testing::WithParamInterface<RegisterJumpCase> {};

INSTANTIATE_TEST_SUITE_P(Forms, LiveRegisterJumpTest, ::testing::ValuesIn(register_jump_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The jump's delay slot moves t9 on to the second callee; the processor has
// read t9 already, so the first one runs.
TEST_P(LiveRegisterJumpTest, GoesWhereTheRegisterPointedBeforeTheDelaySlot) {
    constexpr uint16_t callee_words = 3;
    std::vector<std::vector<MipsInstr>> functions = {
        {{.op = MipsOp::lui, .rt = 25}, {.op = MipsOp::ori, .rs = 25, .rt = 25}, GetParam().jump,
         {.op = MipsOp::addiu, .rs = 25, .rt = 25, .imm = 4 * callee_words}, {.op = MipsOp::jr, .rs = 31}, {}},
        {{.op = MipsOp::addiu, .rt = 2, .imm = 111}, {.op = MipsOp::jr, .rs = 31}, {}},
        {{.op = MipsOp::addiu, .rt = 2, .imm = 222}, {.op = MipsOp::jr, .rs = 31}, {}},
    };
    const std::vector<uint32_t> addresses = function_addresses(functions);
    ASSERT_EQ(addresses[2] - addresses[1], 4u * callee_words);
    functions[0][0].imm = static_cast<uint16_t>(addresses[1] >> 16);
    functions[0][1].imm = static_cast<uint16_t>(addresses[1]);

    LiveGeneratorInputs inputs;
    inputs.get_function = &entry_by_vram;
    std::string messages;
    const LiveGeneratorOutput output = translate_live(functions, inputs, &messages);
    ASSERT_TRUE(output.good) << messages;
    entries_by_vram.clear();
    for (size_t f = 0; f < functions.size(); f++) {
        entries_by_vram.emplace_back(static_cast<int32_t>(addresses[f]), output.functions[f]);
    }

    recomp_context context{};
    output.functions[0](rdram(), &context);
    EXPECT_EQ(context.r2, 111u);
    EXPECT_EQ(context.r25, sext32(addresses[2])); // the slot itself ran
}

struct SlotTransferCase {
    const char* name;
    std::vector<MipsInstr> code; // the transfer in the delay slot is the second word
};

const SlotTransferCase slot_transfer_cases[] = {
    {"BranchAfterBranch", {{.op = MipsOp::beq, .rs = 4, .target = 2}, {.op = MipsOp::bne, .rs = 4, .target = 0}}},
    {"JumpAfterCall", {{.op = MipsOp::jal}, {.op = MipsOp::j}}},
    {"JalrAfterReturn", {{.op = MipsOp::jr, .rs = 31}, {.op = MipsOp::jalr, .rs = 25, .rd = 31}}},
    {"ReturnAfterJalr", {{.op = MipsOp::jalr, .rs = 25, .rd = 31}, {.op = MipsOp::jr, .rs = 31}}},
    {"LinkAfterIndirectJump", {{.op = MipsOp::jr, .rs = 25}, {.op = MipsOp::bgezal, .rs = 4, .target = 0}}},
    {"FpuBranchAfterLikely", {{.op = MipsOp::beql, .rs = 4, .target = 0}, {.op = MipsOp::bc1t, .target = 0}}},
};

void PrintTo(const SlotTransferCase& c, std::ostream* os) { *os << c.name; }

class LiveSlotTransferTest : public GuestTest, public ::testing::WithParamInterface<SlotTransferCase> {};

INSTANTIATE_TEST_SUITE_P(Forms, LiveSlotTransferTest, ::testing::ValuesIn(slot_transfer_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(LiveSlotTransferTest, FailsTheWalkNamingTheSlot) {
    std::vector<MipsInstr> code = GetParam().code;
    code.push_back({.op = MipsOp::jr, .rs = 31});
    code.push_back({});
    std::string messages;
    EXPECT_FALSE(translate_live({code}, {}, &messages).good);
    EXPECT_NE(messages.find("Branch in a delay slot at 0x80000004 in live_test_0\n"
                            "Error in recompiling live_test_0, clearing output file\n"),
              std::string::npos)
        << messages;
}

// Each branch in the previous one's delay slot: translated inside its
// branch, every word would nest one walk deeper, past the host stack.
TEST_F(LiveGeneratorTest, LongChainOfBranchesInDelaySlotsFailsWithoutNesting) {
    std::vector<MipsInstr> code(12500, MipsInstr{.op = MipsOp::beq, .rs = 4, .target = 0});
    code.push_back({.op = MipsOp::jr, .rs = 31});
    code.push_back({});
    std::string messages;
    EXPECT_FALSE(translate_live({code}, {}, &messages).good);
    EXPECT_NE(messages.find("Branch in a delay slot at 0x80000004 in live_test_0\n"), std::string::npos);
}

// --- The host's registers --------------------------------------------------

// Calls a generated function the way host code does, with distinct values in
// every callee-saved register, and writes what those registers hold after the
// call into results.
using CalleeSavedProbe = void(recomp_func_t* function, uint8_t* rdram, recomp_context* context, uint64_t* results);

constexpr x86emitter::Reg probed_registers[] = {x86emitter::Reg::rbx, x86emitter::Reg::rbp, x86emitter::Reg::r12,
                                                x86emitter::Reg::r13, x86emitter::Reg::r14, x86emitter::Reg::r15};

uint64_t probe_value(size_t n) { return 0x5A17C0DE00000000ull + 0x1111 * (n + 1); }

struct CalleeSavedProbeCode {
    std::unique_ptr<x86emitter::ExecutableCode> code;
    CalleeSavedProbe* entry = nullptr;
};

CalleeSavedProbeCode make_callee_saved_probe() {
    using namespace x86emitter;
    Emitter emitter;
    const Label entry = emitter.new_label();
    emitter.place(entry);
    emitter.enter_function({Reg::rbx, Reg::rbp, Reg::r12, Reg::r13, Reg::r14, Reg::r15}, 8);
    emitter.store(StoreSize::b64, Mem(Reg::rsp, 0), Reg::rcx);
    emitter.mov(Width::w64, Reg::rax, Reg::rdi);
    emitter.mov(Width::w64, Reg::rdi, Reg::rsi);
    emitter.mov(Width::w64, Reg::rsi, Reg::rdx);
    for (size_t n = 0; n < std::size(probed_registers); n++) {
        emitter.mov(Width::w64, probed_registers[n], static_cast<int64_t>(probe_value(n)));
    }
    emitter.call(Reg::rax);
    emitter.load(Access::u64, Reg::rax, Mem(Reg::rsp, 0));
    for (size_t n = 0; n < std::size(probed_registers); n++) {
        emitter.store(StoreSize::b64, Mem(Reg::rax, static_cast<int32_t>(8 * n)), probed_registers[n]);
    }
    emitter.return_from_function();
    CalleeSavedProbeCode probe;
    probe.code = emitter.finalize();
    if (probe.code) {
        probe.entry = probe.code->function_at<CalleeSavedProbe>(entry);
    }
    return probe;
}

// Registers 2 to 15 each used twice, more than the code keeps in host
// registers; with a call to the first function of the batch when asked
// (`before` instructions precede this one in the batch).
std::vector<MipsInstr> many_registers_function(bool with_call, int before) {
    std::vector<MipsInstr> code;
    for (int reg = 2; reg <= 15; reg++) {
        code.push_back({.op = MipsOp::addiu, .rs = reg, .rt = reg, .imm = static_cast<uint16_t>(reg * 3)});
    }
    if (with_call) {
        code.push_back({.op = MipsOp::bgezal, .rs = 0, .target = -before});
        code.push_back({});
    }
    for (int reg = 2; reg <= 15; reg++) {
        code.push_back({.op = MipsOp::addu, .rs = reg, .rt = reg, .rd = reg});
    }
    code.push_back({.op = MipsOp::jr, .rs = 31});
    code.push_back({});
    return code;
}

class LiveHostRegistersTest : public GuestTest {};

TEST_F(LiveHostRegistersTest, GeneratedFunctionsKeepTheCalleeSavedRegistersOfHostCallers) {
    const std::vector<MipsInstr> callee = {{.op = MipsOp::jr, .rs = 31}, {}};
    const std::vector<MipsInstr> few_registers = {{.op = MipsOp::addu, .rs = 4, .rt = 5, .rd = 2},
                                                  {.op = MipsOp::addu, .rs = 2, .rt = 2, .rd = 2},
                                                  {.op = MipsOp::jr, .rs = 31},
                                                  {}};
    const std::vector<MipsInstr> many_registers = many_registers_function(false, 0);
    const int before_last = static_cast<int>(callee.size() + few_registers.size() + many_registers.size());
    const std::vector<std::vector<MipsInstr>> functions = {callee, few_registers, many_registers,
                                                           many_registers_function(true, before_last)};
    const LiveGeneratorOutput output = translate_live(functions);
    ASSERT_TRUE(output.good);
    const CalleeSavedProbeCode probe = make_callee_saved_probe();
    ASSERT_NE(probe.entry, nullptr);
    for (size_t function = 1; function < functions.size(); function++) {
        recomp_context context{};
        context.r4 = 0x1234;
        context.r5 = 0x4321;
        context.r29 = guest_register(stack_top);
        uint64_t results[std::size(probed_registers)] = {};
        probe.entry(output.functions.at(function), rdram(), &context, results);
        for (size_t n = 0; n < std::size(probed_registers); n++) {
            EXPECT_EQ(results[n], probe_value(n)) << "function " << function << ", register " << n;
        }
    }
    // The many-register function did its work in host registers.
    recomp_context context{};
    context.r29 = guest_register(stack_top);
    for (int reg = 2; reg <= 15; reg++) {
        (&context.r0)[reg] = static_cast<uint64_t>(reg);
    }
    output.functions.at(2)(rdram(), &context);
    for (int reg = 2; reg <= 15; reg++) {
        EXPECT_EQ((&context.r0)[reg], static_cast<uint64_t>(2 * (reg + reg * 3))) << "r" << reg;
    }
}

// What a multiply leaves in lo is read at the top of the next round of a
// loop, what it leaves in hi after the loop: both must be kept, though no
// read follows the multiply in the code's order.
TEST_F(LiveHostRegistersTest, MultiplyResultsReadAroundALoopAreKept) {
    const std::vector<MipsInstr> function = {
        {.op = MipsOp::mtlo, .rs = 0},
        {.op = MipsOp::mthi, .rs = 7},
        {.op = MipsOp::mflo, .rd = 5}, // the loop's top
        {.op = MipsOp::addu, .rs = 2, .rt = 5, .rd = 2},
        {.op = MipsOp::addiu, .rs = 4, .rt = 4, .imm = 0xFFFF},
        {.op = MipsOp::multu, .rs = 4, .rt = 6},
        {.op = MipsOp::bne, .rs = 4, .rt = 0, .target = 2},
        {},
        {.op = MipsOp::mfhi, .rd = 3},
        {.op = MipsOp::jr, .rs = 31},
        {},
    };
    const LiveGeneratorOutput output = translate_live({function});
    ASSERT_TRUE(output.good);
    recomp_context context{};
    context.r4 = 5;
    context.r6 = 3;
    context.r7 = 0x1234;
    context.r29 = guest_register(stack_top);
    output.functions.at(0)(rdram(), &context);
    EXPECT_EQ(context.r2, guest_register(3 * (4 + 3 + 2 + 1 + 0)));
    EXPECT_EQ(context.r3, 0u); // hi of the last product, not the 0x1234 before the loop
}

// A likely branch not taken skips its slot: hi from the multiply before the
// branch is read after it, though the slot (run when taken) writes hi again.
TEST_F(LiveHostRegistersTest, MultiplyResultsPastALikelyBranchAreKept) {
    const std::vector<MipsInstr> function = {
        {.op = MipsOp::multu, .rs = 4, .rt = 5},
        {.op = MipsOp::beql, .rs = 6, .rt = 0, .target = 4},
        {.op = MipsOp::multu, .rs = 7, .rt = 7},
        {},
        {.op = MipsOp::mfhi, .rd = 2},
        {.op = MipsOp::jr, .rs = 31},
        {},
    };
    const LiveGeneratorOutput output = translate_live({function});
    ASSERT_TRUE(output.good);
    struct Row {
        uint64_t r6;
        uint64_t hi;
    };
    // 0x10000 * 0x30000 has hi 3; 0x20000 * 0x20000 has hi 4.
    for (const Row row : {Row{1, 3}, Row{0, 4}}) {
        recomp_context context{};
        context.r4 = 0x10000;
        context.r5 = 0x30000;
        context.r6 = row.r6;
        context.r7 = 0x20000;
        context.r29 = guest_register(stack_top);
        output.functions.at(0)(rdram(), &context);
        EXPECT_EQ(context.r2, row.hi) << "r6 " << row.r6;
    }
}

// A branch that leaves the function is a tail call: the function it goes to
// starts with the hi its delay slot's multiply left.
TEST_F(LiveHostRegistersTest, MultiplyInTheSlotOfATailCallIsKept) {
    const std::vector<MipsInstr> callee = {{.op = MipsOp::mfhi, .rd = 2}, {.op = MipsOp::jr, .rs = 31}, {}};
    const std::vector<MipsInstr> caller = {{.op = MipsOp::beq, .rs = 0, .rt = 0, .target = -3},
                                           {.op = MipsOp::multu, .rs = 4, .rt = 5}};
    const LiveGeneratorOutput output = translate_live({callee, caller});
    ASSERT_TRUE(output.good);
    recomp_context context{};
    context.r4 = 0x10000;
    context.r5 = 0x50000; // hi 5
    context.r29 = guest_register(stack_top);
    output.functions.at(1)(rdram(), &context);
    EXPECT_EQ(context.r2, 5u);
}

// A jump through a register other than ra leaves for code that may read hi
// and lo: the multiply in its slot is kept for the function it reaches.
recomp_func_t* jump_target = nullptr;

recomp_func_t* jump_target_by_vram(int32_t) {
    return jump_target;
}

TEST_F(LiveHostRegistersTest, MultiplyInTheSlotOfAJumpThroughARegisterIsKept) {
    const std::vector<MipsInstr> callee = {{.op = MipsOp::mfhi, .rd = 2}, {.op = MipsOp::jr, .rs = 31}, {}};
    const std::vector<MipsInstr> caller = {{.op = MipsOp::jr, .rs = 25}, {.op = MipsOp::multu, .rs = 4, .rt = 5}};
    Recompiler::LiveGeneratorInputs inputs;
    inputs.get_function = &jump_target_by_vram;
    const LiveGeneratorOutput output = translate_live({callee, caller}, inputs);
    ASSERT_TRUE(output.good);
    jump_target = output.functions.at(0);
    recomp_context context{};
    context.r4 = 0x10000;
    context.r5 = 0x50000; // hi 5
    context.r25 = guest_register(live_functions_vram);
    context.r29 = guest_register(stack_top);
    output.functions.at(1)(rdram(), &context);
    EXPECT_EQ(context.r2, 5u);
}

} // namespace
} // namespace zbc::test
