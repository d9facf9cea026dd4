// The live back end of the recompiler: turns the functions of one Context into
// x86-64 machine code in write-xor-execute memory while the program runs.
// One generator serves one batch (the code of one mod, or the game functions
// that mods hook): every function is walked into it, then finish() hands over
// one block of code, an entry per function and the calls whose targets the
// mod system binds afterwards (imports and game functions named by reference
// symbols).
//
// Every generated function has the signature of a translated game function,
// (rdram, context), so the three kinds call each other freely. Guest general
// and FPU registers live in the register context; the general registers a
// function uses most are kept in host registers from its entry on, written
// back before every call and exit (and read again after a call), so that
// whatever reads the context sees them. hi, lo and the FPU condition signal
// live in the frame of one generated function, which starts with its
// caller's, as does the target of an indirect jump between the read of its
// register and the jump.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "recomp.h"
#include "recompiler/context.h"
#include "recompiler/generator.h"
#include "recompiler/jump_tables.h"
#include "recompiler/operations.h"
#include "x86emitter/emitter.h"

namespace Recompiler {

// A host function that takes a bound value besides (rdram, context).
using BoundValueFunction = void(uint8_t* rdram, recomp_context* context, uint64_t value);

// The runtime and mod-system services that generated code calls, and the
// tables it reads at run time.
struct LiveGeneratorInputs {
    uint32_t base_event_index = 0; // added to every event number of a trigger
    // Given the low 32 bits of the register, zero-extended.
    void (*cop0_status_write)(recomp_context* context, gpr value) = nullptr;
    gpr (*cop0_status_read)(recomp_context* context) = nullptr;
    // switch_error and do_break do not return.
    void (*switch_error)(const char* function_name, uint32_t jr_vram, uint32_t table_vram) = nullptr;
    void (*do_break)(uint32_t instr_vram) = nullptr;
    recomp_func_t* (*get_function)(int32_t vram) = nullptr;
    // The mod system leaves this unset; a syscall then ends the program with
    // a message naming its address.
    void (*syscall_handler)(uint8_t* rdram, recomp_context* context, int32_t instr_vram) = nullptr;
    void (*pause_self)(uint8_t* rdram) = nullptr;
    void (*trigger_event)(uint8_t* rdram, recomp_context* context, uint32_t event_index) = nullptr;
    // Run-time guest addresses of the reference sections and of the batch's
    // own sections; read by the generated code each time it runs.
    int32_t* reference_section_addresses = nullptr;
    int32_t* local_section_addresses = nullptr;
    BoundValueFunction* run_hook = nullptr;
    std::unordered_map<size_t, size_t> entry_func_hooks;  // function index to hook slot
    std::unordered_map<size_t, size_t> return_func_hooks; // function index to hook slot
    // When not empty: a section index of the Context to its index in
    // local_section_addresses (the low 16 bits of the entry).
    std::vector<uint64_t> section_address_indices;
};

struct ReferenceSymbolJump {
    uint16_t section_index;
    uint32_t target_offset;
    uint64_t call_address; // where the call's 64-bit target is kept
};

// A jal whose target lies inside a function of the batch rather than at its
// start: no code can be made for it.
struct CallIntoFunction {
    size_t function_index; // of the function that holds the jal
    uint32_t target;
};

// What finish() produces. Owns the code block, the dispatch tables and the
// strings the code refers to, so it must outlive every run of the code.
struct LiveGeneratorOutput {
    bool good = false; // code was generated for the whole batch
    std::vector<std::unique_ptr<char[]>> string_literals;
    std::vector<std::unique_ptr<uint64_t[]>> jump_tables;
    std::unique_ptr<x86emitter::ExecutableCode> code;
    uint64_t code_size = 0;
    std::vector<recomp_func_t*> functions; // by function index; null for one never started
    std::vector<ReferenceSymbolJump> reference_symbol_jumps;
    std::unordered_multimap<size_t, uint64_t> import_jumps_by_index; // import index to call address
    // Why a batch is not good, where a jal is the cause (also when not good).
    std::vector<CallIntoFunction> calls_into_functions;

    size_t num_reference_symbol_jumps() const { return reference_symbol_jumps.size(); }
    // (section index, target offset) of reference call n; none when n is not
    // below the count.
    std::optional<std::pair<uint16_t, uint32_t>> get_reference_symbol_jump(size_t n) const;
    // Binding: before any of the code runs, since the code pages are not
    // executable while a target is written. False when n is not below the
    // count, or when the code could not be patched (then it must not run).
    [[nodiscard]] bool set_reference_symbol_jump(size_t n, recomp_func_t* function);
    // Every call of the import; true with nothing to do when it has none.
    [[nodiscard]] bool populate_import_symbol_jumps(size_t import_index, recomp_func_t* function);
};

class LiveGenerator final : public Generator {
public:
    LiveGenerator(size_t function_count, const LiveGeneratorInputs& inputs);
    LiveGenerator(const LiveGenerator&) = delete;
    LiveGenerator& operator=(const LiveGenerator&) = delete;
    ~LiveGenerator();

    // Called once, after the last function; the generator is spent afterwards.
    LiveGeneratorOutput finish();

    // A walk that failed part-way leaves its function unfinished.
    void mark_failed() { errored_ = true; }

    // Chooses which guest registers the next function started keeps in host
    // registers, from its code: the most used, loops weighing more. A
    // function started without a plan keeps them all in the context.
    void plan_registers(const Function& function);

    void emit_binary_op(const BinaryOp& op, const InstrContext& ctx) override;
    void emit_unary_op(const UnaryOp& op, const InstrContext& ctx) override;
    void emit_store_op(const StoreOp& op, const InstrContext& ctx) override;
    void emit_function_start(const std::string& function_name, size_t func_index) override;
    void emit_function_end() override;
    void emit_lookup_call(uint32_t target_vram) override;
    void emit_jump_target(int reg) override;
    // Both go where the last emit_jump_target pointed.
    void emit_register_lookup_call(int reg) override;
    void emit_symbol_call(const Context& context, uint16_t section_index, size_t symbol_index,
                          uint32_t target_section_offset) override;
    void emit_local_call(const Context& context, size_t func_index) override;
    void emit_named_call(const std::string& function_name) override;
    void emit_goto(const std::string& label) override;
    void emit_label(const std::string& label) override;
    void emit_jump_table_addend(const JumpTable&, uint32_t) override {}
    void emit_branch_condition(const BranchOp& op, const InstrContext& ctx) override;
    void emit_branch_close() override;
    void emit_switch(const Context& context, const JumpTable& table, int reg) override;
    // The switch is complete after emit_switch; finish() makes the error stubs.
    void emit_case(uint32_t, const std::string&) override {}
    void emit_switch_error(uint32_t, uint32_t) override {}
    void emit_switch_close() override {}
    void emit_return(const Context& context, size_t func_index) override;
    void emit_check_fr(int) override {}
    void emit_nan_check(int, bool) override {}
    void emit_cop0_status_read(int reg) override;
    void emit_cop0_status_write(int reg) override;
    void emit_cop1_cs_read(int reg) override;
    void emit_cop1_cs_write(int reg) override;
    void emit_muldiv(mipsdecoder::InstrId instr_id, int reg1, int reg2, uint32_t instr_vram) override;
    void emit_syscall(uint32_t instr_vram) override;
    void emit_break(uint32_t instr_vram) override;
    void emit_pause_self() override;
    void emit_trigger_event(uint32_t event_index) override;
    void emit_comment(const std::string&) override {}
    bool wants_text() const override { return false; }
    bool hoists_delay_slots() const override { return true; }

private:
    struct Switch {
        std::vector<std::string> label_names;
        std::vector<x86emitter::Label> labels; // resolved at the function's end
        std::unique_ptr<uint64_t[]> dispatch_table;
    };
    struct SwitchError {
        uint32_t jr_vram;
        uint32_t table_vram;
        x86emitter::Label stub;
        std::string function_name;
    };
    struct ReferenceCall {
        uint16_t section_index;
        uint32_t target_offset;
        x86emitter::RewritableCall call;
    };

    // Which guest registers live in host registers during one function.
    struct RegisterHomes {
        std::array<int8_t, 32> home{};      // index into the home registers, or -1
        std::array<bool, 32> written{};     // may be written: written back at calls and exits
        std::vector<int> registers;         // the guest registers with a home
        // No instruction of the function calls out of the code (calls,
        // syscalls, FPU and system-register operations, tail calls).
        bool calls_nothing = false;
        // By instruction from vram: whether a later instruction may read hi
        // (bit 0) and lo (bit 1) before they are written again.
        uint32_t vram = 0;
        std::vector<uint8_t> hi_lo_read_after;
        RegisterHomes() { home.fill(-1); }
    };

    // None for a register without a home, and while its home is lent.
    std::optional<x86emitter::Reg> home_of(int reg) const;
    // Whether what the multiply or divide at instr_vram leaves in hi (or lo)
    // may be read; true where the plan does not say.
    bool read_after(uint32_t instr_vram, bool hi) const;
    // Lends host registers that are homes to one operation as temporaries:
    // their guest registers go to the context (written back first) until
    // give_back reads them again, so the operation reads and writes them
    // there.
    void borrow(std::initializer_list<x86emitter::Reg> registers);
    void give_back();
    // Every call out of the code: the context gets the registers kept in
    // host registers before it, and they are read again after it (the callee
    // may change any, and host calls change the caller-saved homes). Nothing
    // may read a home between before_call and the call: it then holds what
    // the callee inherits.
    void before_call();
    void after_call();
    void write_back_homes();
    void load_homes();
    void pass_rdram_and_context();
    void call_hook(size_t hook_slot);
    void load_gpr(x86emitter::Reg dst, int reg);
    void store_gpr(int reg, x86emitter::Reg src);
    bool load_operand(x86emitter::Reg dst, OperandKind kind, const InstrContext& ctx);
    bool store_operand(OperandKind kind, const InstrContext& ctx, x86emitter::Reg src);
    void load_relocated_half(x86emitter::Reg dst, const InstrContext& ctx, bool high);
    void guest_address(x86emitter::Reg address, x86emitter::Reg base, x86emitter::Reg offset);
    void guest_address(x86emitter::Reg address, x86emitter::Reg base, int32_t offset);
    // The home of a general-register operand, if it has one.
    std::optional<x86emitter::Reg> operand_home(OperandKind kind, const InstrContext& ctx) const;
    // The value of a constant operand (register 0 included).
    std::optional<int64_t> immediate_operand(OperandKind kind, const InstrContext& ctx) const;
    bool emit_load(BinaryOpKind kind, x86emitter::Reg dst);
    x86emitter::Mem unaligned_unit(int64_t unit_mask, bool is_right);
    void emit_unaligned_load(BinaryOpKind kind, x86emitter::Reg dst);
    void emit_unaligned_store(StoreKind kind);
    bool emit_integer_binary(BinaryOpKind kind, x86emitter::Reg work, x86emitter::Reg source);
    bool emit_integer_binary_immediate(BinaryOpKind kind, int64_t value, x86emitter::Reg work);
    void emit_unaligned_load_op(const BinaryOp& op, const InstrContext& ctx, bool relocated);
    std::optional<int64_t> fold_constants(BinaryOpKind kind, OperandKind a, int64_t b, const InstrContext& ctx) const;
    // Where an operation forms its result: the output's home, or rax.
    x86emitter::Reg result_register(OperandKind kind, const InstrContext& ctx) const;
    // Moves a result formed in rax to its output; one formed in its home is
    // there already.
    bool store_result(OperandKind kind, const InstrContext& ctx, x86emitter::Reg result);
    // dst = the operand, copied from its home where it has one.
    bool load_into(x86emitter::Reg dst, OperandKind kind, const InstrContext& ctx);
    bool load_float(x86emitter::Xmm dst, OperandKind kind, const InstrContext& ctx);
    bool store_float(OperandKind kind, const InstrContext& ctx, x86emitter::Xmm src);
    bool emit_float_binary(const BinaryOp& op, const InstrContext& ctx);
    bool emit_float_unary(const UnaryOp& op, const InstrContext& ctx);
    void set_zero_divisor_results(bool is_signed);

    LiveGeneratorInputs inputs_;
    RegisterHomes planned_homes_;
    RegisterHomes homes_; // of the function being generated
    uint32_t borrowed_ = 0; // host registers lent, by register number
    // Where the code ended when a 32-bit multiply left hi in rax and lo in
    // rcx; a label placed there forgets it (code can arrive from elsewhere).
    size_t product_left_at_ = SIZE_MAX;
    uint8_t product_halves_ = 0; // which it left there: hi (bit 0), lo (bit 1)
    std::unique_ptr<x86emitter::Emitter> emitter_;
    bool errored_ = false;
    std::string function_name_;
    size_t function_index_ = 0;
    std::vector<CallIntoFunction> calls_into_functions_;
    std::unordered_map<std::string, x86emitter::Label> labels_;
    std::unordered_map<std::string, x86emitter::Label> pending_gotos_;
    std::vector<x86emitter::Label> start_labels_; // one per function index, placed at its start
    std::vector<size_t> local_calls_;             // callee function indices
    std::vector<Switch> switches_;
    std::vector<Switch> finished_switches_;
    std::vector<ReferenceCall> reference_calls_;
    std::vector<std::pair<size_t, x86emitter::RewritableCall>> import_calls_;
    std::vector<SwitchError> switch_errors_;
    std::optional<x86emitter::Label> pending_branch_;
    x86emitter::Condition branch_taken_ = x86emitter::Condition::equal; // of the pending branch
    size_t branch_jump_end_ = SIZE_MAX;  // where its jump over the block ends
    size_t fused_branch_end_ = SIZE_MAX; // where its jump to the target ends, once fused
};

// Walks one function of the Context into the generator. A failed walk fails
// the batch.
bool recompile_function_live(LiveGenerator& generator, const Context& context, size_t function_index,
                             std::ostream& output, std::vector<std::vector<uint32_t>>& static_funcs,
                             bool tag_reference_symbols);

// A function (rdram, context) that calls target (rdram, context, value): binds
// a per-mod constant to a shared host function. Code and entry are null when
// no executable memory could be had.
struct TrampolineCode {
    std::unique_ptr<x86emitter::ExecutableCode> code;
    recomp_func_t* entry = nullptr;
};
TrampolineCode compile_trampoline(BoundValueFunction* target, uint64_t value);
void free_trampoline_code(TrampolineCode& trampoline);

} // namespace Recompiler
