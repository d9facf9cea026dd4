// The live generator's frame, calls, control flow and output. The data
// operations are in live_generator_operations.cpp.
#include "recompiler/live_generator.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "mipsdecoder/instruction.h"

#include "live_generator_registers.h"
#include "recompiler/instruction_walker.h"

namespace Recompiler {

using namespace x86emitter;
using namespace live_registers;

namespace {

// Targets of calls that the mod system binds after finish(); never reached.
const void* const import_placeholder = reinterpret_cast<const void*>(~uint64_t{0});
const void* const reference_placeholder = reinterpret_cast<const void*>(~uint64_t{1});

template <typename Function>
const void* host_address(Function* function) {
    return reinterpret_cast<const void*>(function);
}

bool is_word_view(OperandKind kind) {
    return kind == OperandKind::fd_u32l || kind == OperandKind::fs_u32l || kind == OperandKind::ft_u32l;
}

// Whether the instruction may be translated into a call out of the code: a
// call, a jump or branch leaving the function (a tail call) or to itself (the
// thread idles), a jump through a register other than ra, a syscall or break,
// any coprocessor operation (some call host functions), or anything not
// known here.
bool may_call_out(const mipsdecoder::Instruction& instruction, uint32_t begin, uint32_t end) {
    if (!instruction.is_valid()) {
        return true;
    }
    const uint32_t word = instruction.word();
    const uint32_t opcode = word >> 26;
    constexpr uint32_t special = 0x00, regimm = 0x01, jump_and_link = 0x03, cop0 = 0x10, cop1 = 0x11, cop2 = 0x12,
                       cop1x = 0x13;
    constexpr uint32_t funct_jr = 0x08, funct_jalr = 0x09, funct_syscall = 0x0C, funct_break = 0x0D;
    constexpr uint32_t ra = 31;
    if (opcode == special) {
        const uint32_t funct = word & 0x3F;
        if ((funct == funct_jr && instruction.rs() != ra) || funct == funct_jalr || funct == funct_syscall ||
            funct == funct_break) {
            return true;
        }
    } else if (opcode == regimm) {
        // bltzal, bgezal and their likely forms.
        if ((instruction.rt() & 0x1C) == 0x10) {
            return true;
        }
    } else if (opcode == jump_and_link || opcode == cop0 || opcode == cop1 || opcode == cop2 || opcode == cop1x) {
        return true;
    }
    if (instruction.has_target()) {
        const uint32_t target = instruction.target();
        return target < begin || target >= end || target == instruction.vram();
    }
    return false;
}

// hi and lo as bits of a set.
constexpr uint8_t hi_bit = 1;
constexpr uint8_t lo_bit = 2;

// For each instruction, which of hi and lo some instruction after it may read
// before they are written again. A call reads both (the callee starts with
// them), the function's end neither (its caller keeps its own), and so does
// anything that leaves the function other than by returning.
std::vector<uint8_t> hi_lo_read_after(const std::vector<mipsdecoder::Instruction>& instructions,
                                      const std::vector<bool>& calls_out, uint32_t begin) {
    const size_t count = instructions.size();
    const uint32_t end = begin + static_cast<uint32_t>(count * 4);
    constexpr int leaves = -1; // returns: nothing is read
    constexpr int escapes = -2; // goes where anything may be read
    constexpr uint32_t special = 0x00, regimm = 0x01, jump = 0x02, jump_and_link = 0x03, cop1 = 0x11;
    constexpr uint32_t funct_jr = 0x08, funct_jalr = 0x09;
    // At most three ways on from an instruction: the next word, the word
    // after a likely branch's slot, and where a delay slot's transfer goes.
    struct Next {
        std::array<int, 3> to;
        uint8_t count = 0;
        void push_back(int index) { to[count++] = index; }
    };
    std::vector<uint8_t> reads(count, 0);
    std::vector<uint8_t> writes(count, 0);
    std::vector<Next> next(count);
    const auto index_of = [&](uint32_t target) {
        return target >= begin && target < end ? static_cast<int>((target - begin) / 4) : escapes;
    };
    const auto following = [&](size_t n) { return n < count ? static_cast<int>(n) : leaves; };
    for (size_t n = 0; n < count; n++) {
        const mipsdecoder::Instruction& instruction = instructions[n];
        const uint32_t word = instruction.word();
        const uint32_t opcode = word >> 26;
        const uint32_t funct = word & 0x3F;
        if (opcode == special && funct == 0x10) {
            reads[n] = hi_bit;
        } else if (opcode == special && funct == 0x12) {
            reads[n] = lo_bit;
        } else if (opcode == special && funct == 0x11) {
            writes[n] = hi_bit;
        } else if (opcode == special && funct == 0x13) {
            writes[n] = lo_bit;
        } else if (opcode == special && funct >= 0x18 && funct <= 0x1F) {
            writes[n] = hi_bit | lo_bit;
        }
        if (calls_out[n]) {
            reads[n] = hi_bit | lo_bit;
        }
        next[n].push_back(following(n + 1));
        const bool likely = (opcode >= 0x14 && opcode <= 0x17) ||
                            (opcode == regimm && (instruction.rt() & 0x02) != 0) ||
                            (opcode == cop1 && (instruction.rt() & 0x02) != 0);
        if (instruction.is_branch() && likely) {
            next[n].push_back(following(n + 2)); // not taken: the slot is skipped
        }
        if (n == 0) {
            continue;
        }
        // A delay slot goes where its transfer goes, and on to the next word
        // (where a jump into the slot continues).
        const mipsdecoder::Instruction& transfer = instructions[n - 1];
        const uint32_t transfer_word = transfer.word();
        const uint32_t transfer_opcode = transfer_word >> 26;
        const bool links = transfer_opcode == jump_and_link ||
                           (transfer_opcode == special && (transfer_word & 0x3F) == funct_jalr) ||
                           (transfer_opcode == regimm && (transfer.rt() & 0x10) != 0);
        if (links) {
            // The call comes after the slot and reads what the slot leaves;
            // it returns to the word after the slot.
            next[n].push_back(escapes);
            continue;
        }
        if (transfer_opcode == special && (transfer_word & 0x3F) == funct_jr) {
            next[n].push_back(transfer.rs() == 31 ? leaves : escapes);
        } else if (transfer.is_branch() || transfer_opcode == jump) {
            next[n].push_back(index_of(transfer.target()));
        }
    }
    std::vector<uint8_t> read_before(count, 0); // at the start of each instruction
    std::vector<uint8_t> read_after(count, 0);
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t n = count; n-- > 0;) {
            uint8_t after = 0;
            for (uint8_t k = 0; k < next[n].count; k++) {
                const int to = next[n].to[k];
                after |= to == leaves ? 0 : to == escapes ? (hi_bit | lo_bit) : read_before[static_cast<size_t>(to)];
            }
            const uint8_t before = static_cast<uint8_t>(reads[n] | (after & ~writes[n]));
            if (after != read_after[n] || before != read_before[n]) {
                read_after[n] = after;
                read_before[n] = before;
                changed = true;
            }
        }
    }
    return read_after;
}

} // namespace

LiveGenerator::LiveGenerator(size_t function_count, const LiveGeneratorInputs& inputs)
    : inputs_(inputs), emitter_(std::make_unique<Emitter>()) {
    start_labels_.reserve(function_count);
    for (size_t i = 0; i < function_count; i++) {
        start_labels_.push_back(emitter_->new_label());
    }
}

LiveGenerator::~LiveGenerator() = default;

void LiveGenerator::plan_registers(const Function& function) {
    planned_homes_ = RegisterHomes{};
    const size_t count = function.code_words.size();
    std::vector<mipsdecoder::Instruction> instructions;
    instructions.reserve(count);
    for (size_t n = 0; n < count; n++) {
        instructions.emplace_back(__builtin_bswap32(function.code_words[n]),
                                  function.vram + static_cast<uint32_t>(n * 4));
    }
    // A use inside a loop (up to a branch back) weighs four times one
    // outside it, per loop around it.
    std::vector<uint64_t> weights(count, 1);
    for (size_t n = 0; n < count; n++) {
        const mipsdecoder::Instruction& instruction = instructions[n];
        if (!instruction.is_branch() && instruction.id() != mipsdecoder::InstrId::j) {
            continue;
        }
        const uint32_t target = instruction.target();
        if (target < function.vram || target > instruction.vram()) {
            continue;
        }
        const size_t first = (target - function.vram) / 4;
        for (size_t k = first; k <= std::min(n + 1, count - 1); k++) {
            weights[k] = std::min<uint64_t>(weights[k] * 4, uint64_t{1} << 40);
        }
    }
    std::array<uint64_t, 32> uses{};
    std::array<bool, 32> written{};
    for (size_t n = 0; n < count; n++) {
        const mipsdecoder::Instruction& instruction = instructions[n];
        const uint32_t opcode = instruction.word() >> 26;
        constexpr uint32_t special = 0x00, cop0 = 0x10, cop1 = 0x11, jump = 0x02, jump_and_link = 0x03;
        if (opcode == special) {
            uses[instruction.rs()] += weights[n];
            uses[instruction.rt()] += weights[n];
            uses[instruction.rd()] += weights[n];
        } else if (opcode == cop0 || opcode == cop1) {
            uses[instruction.rt()] += weights[n];
        } else if (opcode != jump && opcode != jump_and_link) {
            uses[instruction.rs()] += weights[n];
            uses[instruction.rt()] += weights[n];
        }
        // More than is written does no harm: a register written back
        // unchanged.
        if (instruction.modifies_rd()) {
            written[instruction.rd()] = true;
        }
        if (instruction.modifies_rt()) {
            written[instruction.rt()] = true;
        }
    }
    std::vector<int> candidates;
    for (int reg = 1; reg < 32; reg++) {
        // One use does not pay for the load at entry.
        if (uses[reg] >= 2) {
            candidates.push_back(reg);
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(), [&](int a, int b) { return uses[a] > uses[b]; });
    candidates.resize(std::min(candidates.size(), guest_home_count));
    std::sort(candidates.begin(), candidates.end());
    for (size_t n = 0; n < candidates.size(); n++) {
        planned_homes_.home[candidates[n]] = static_cast<int8_t>(n);
        planned_homes_.written[candidates[n]] = written[candidates[n]];
    }
    planned_homes_.registers = std::move(candidates);
    const uint32_t end = function.vram + static_cast<uint32_t>(count * 4);
    std::vector<bool> calls_out(count);
    for (size_t n = 0; n < count; n++) {
        calls_out[n] = may_call_out(instructions[n], function.vram, end);
    }
    planned_homes_.calls_nothing = std::find(calls_out.begin(), calls_out.end(), true) == calls_out.end();
    planned_homes_.vram = function.vram;
    planned_homes_.hi_lo_read_after = hi_lo_read_after(instructions, calls_out, function.vram);
}

bool LiveGenerator::read_after(uint32_t instr_vram, bool hi) const {
    const uint32_t offset = instr_vram - homes_.vram;
    if (instr_vram < homes_.vram || offset / 4 >= homes_.hi_lo_read_after.size()) {
        return true; // no plan says otherwise
    }
    return (homes_.hi_lo_read_after[offset / 4] & (hi ? hi_bit : lo_bit)) != 0;
}

std::optional<Reg> LiveGenerator::home_of(int reg) const {
    const int8_t home = homes_.home[static_cast<size_t>(reg)];
    if (home < 0 || (borrowed_ & (1u << static_cast<unsigned>(guest_homes[home]))) != 0) {
        return std::nullopt;
    }
    return guest_homes[home];
}

void LiveGenerator::borrow(std::initializer_list<Reg> registers) {
    for (Reg host : registers) {
        for (int reg : homes_.registers) {
            if (home_of(reg) == host) {
                if (homes_.written[reg]) {
                    emitter_->store(StoreSize::b64, Mem(context_register, gpr_offset(reg)), host);
                }
                borrowed_ |= 1u << static_cast<unsigned>(host);
            }
        }
    }
}

void LiveGenerator::give_back() {
    for (int reg : homes_.registers) {
        const Reg host = guest_homes[homes_.home[static_cast<size_t>(reg)]];
        if ((borrowed_ & (1u << static_cast<unsigned>(host))) != 0) {
            emitter_->load(Access::u64, host, Mem(context_register, gpr_offset(reg)));
        }
    }
    borrowed_ = 0;
}

void LiveGenerator::write_back_homes() {
    for (int reg : homes_.registers) {
        if (homes_.written[reg]) {
            emitter_->store(StoreSize::b64, Mem(context_register, gpr_offset(reg)), *home_of(reg));
        }
    }
}

void LiveGenerator::load_homes() {
    for (int reg : homes_.registers) {
        emitter_->load(Access::u64, *home_of(reg), Mem(context_register, gpr_offset(reg)));
    }
}

void LiveGenerator::before_call() {
    if (homes_.calls_nothing) {
        // Its entry saved no registers for the call to pass hi, lo and the
        // condition in: a planning fault, never code that corrupts them.
        errored_ = true;
    }
    write_back_homes();
    for (const auto& [slot, to] : passed_slots) {
        emitter_->load(Access::u64, to, Mem(Reg::rsp, slot));
    }
}

void LiveGenerator::after_call() { load_homes(); }

void LiveGenerator::pass_rdram_and_context() {
    emitter_->lea(Reg::rdi, Mem(memory_base, memory_bias));
    emitter_->mov(Width::w64, Reg::rsi, context_register);
}

void LiveGenerator::call_hook(size_t hook_slot) {
    pass_rdram_and_context();
    emitter_->mov(Width::w64, Reg::rdx, static_cast<int64_t>(hook_slot));
    emitter_->call_absolute(host_address(inputs_.run_hook));
}

void LiveGenerator::emit_function_start(const std::string& function_name, size_t func_index) {
    function_name_ = function_name;
    function_index_ = func_index;
    product_left_at_ = SIZE_MAX;
    if (func_index >= start_labels_.size() || emitter_->is_placed(start_labels_[func_index])) {
        // No entry to give it: a function index outside the batch, or one
        // started twice.
        errored_ = true;
        emitter_->place(emitter_->new_label());
    } else {
        emitter_->place(start_labels_[func_index]);
    }
    // The frame saves the callee-saved registers the function may change:
    // those the calls pass hi, lo and the condition in, or its homes among
    // them when it calls nothing.
    std::vector<Reg> saved = {memory_base, context_register};
    for (Reg reg : callee_saved_homes) {
        const bool home = std::any_of(planned_homes_.registers.begin(), planned_homes_.registers.end(),
                                      [&](int guest) { return guest_homes[planned_homes_.home[guest]] == reg; });
        if (!planned_homes_.calls_nothing || home) {
            saved.push_back(reg);
        }
    }
    emitter_->enter_function(saved, local_area_bytes);
    emitter_->mov(Width::w64, memory_base, Reg::rdi);
    emitter_->mov(Width::w64, context_register, Reg::rsi);
    emitter_->alu(AluOp::sub, Width::w64, memory_base, memory_bias);
    // A function starts with the hi, lo and condition signal its caller had.
    for (const auto& [slot, from] : passed_slots) {
        emitter_->store(StoreSize::b64, Mem(Reg::rsp, slot), from);
    }
    homes_ = RegisterHomes{};
    if (const auto hook = inputs_.entry_func_hooks.find(func_index); hook != inputs_.entry_func_hooks.end()) {
        call_hook(hook->second);
    }
    homes_ = std::move(planned_homes_);
    planned_homes_ = RegisterHomes{};
    load_homes();
}

void LiveGenerator::emit_return(const Context&, size_t func_index) {
    write_back_homes();
    if (const auto hook = inputs_.return_func_hooks.find(func_index); hook != inputs_.return_func_hooks.end()) {
        call_hook(hook->second);
    }
    emitter_->return_from_function();
}

void LiveGenerator::emit_function_end() {
    homes_ = RegisterHomes{};
    if (!pending_gotos_.empty()) {
        errored_ = true;
    }
    for (Switch& entry : switches_) {
        for (const std::string& name : entry.label_names) {
            const auto label = labels_.find(name);
            if (label == labels_.end()) {
                errored_ = true;
                continue;
            }
            entry.labels.push_back(label->second);
        }
        finished_switches_.push_back(std::move(entry));
    }
    switches_.clear();
    labels_.clear();
    // Gotos of this function never bound stay unbound; the flag already
    // fails the batch, and no later function may bind them.
    pending_gotos_.clear();
}

void LiveGenerator::emit_goto(const std::string& label) {
    Label target;
    if (const auto known = labels_.find(label); known != labels_.end()) {
        target = known->second;
    } else {
        auto pending = pending_gotos_.find(label);
        if (pending == pending_gotos_.end()) {
            pending = pending_gotos_.emplace(label, emitter_->new_label()).first;
        }
        target = pending->second;
    }
    // A branch whose block is only this goto jumps straight to the target
    // on its own condition instead of over the block.
    if (pending_branch_ && branch_jump_end_ == emitter_->bytes().size() &&
        emitter_->take_back_jump_if(*pending_branch_)) {
        emitter_->jump_if(branch_taken_, target);
        fused_branch_end_ = emitter_->bytes().size();
        return;
    }
    emitter_->jump(target);
}

void LiveGenerator::emit_label(const std::string& label) {
    Label placed;
    if (const auto pending = pending_gotos_.find(label); pending != pending_gotos_.end()) {
        placed = pending->second;
        pending_gotos_.erase(pending);
    } else {
        placed = emitter_->new_label();
    }
    emitter_->place(placed);
    product_left_at_ = SIZE_MAX;
    labels_.try_emplace(label, placed);
}

void LiveGenerator::emit_branch_condition(const BranchOp& op, const InstrContext& ctx) {
    if (pending_branch_) {
        errored_ = true; // branch blocks do not nest
        return;
    }
    const UnaryOpKind first_conversion = op.operands.operand_ops[0];
    const bool conversions_ok = (first_conversion == UnaryOpKind::none || first_conversion == UnaryOpKind::to_s64) &&
                                op.operands.operand_ops[1] == UnaryOpKind::none;
    const std::optional<Condition> taken = comparison_condition(op.comparison, first_conversion == UnaryOpKind::to_s64);
    if (!conversions_ok || !taken || is_word_view(op.operands.operands[0]) || is_word_view(op.operands.operands[1]) ||
        ctx.reloc_type != 0) {
        errored_ = true;
        return;
    }
    // Registers with a home are compared where they live; against 0, a test
    // sets the flags a compare would.
    const OperandKind first = op.operands.operands[0];
    const OperandKind second = op.operands.operands[1];
    Reg a = Reg::rax;
    if (const std::optional<Reg> home = operand_home(first, ctx)) {
        a = *home;
    } else if (!load_operand(Reg::rax, first, ctx)) {
        errored_ = true;
        return;
    }
    if (immediate_operand(second, ctx) == std::optional<int64_t>{0}) {
        emitter_->test(Width::w64, a, a);
    } else {
        Reg b = Reg::rcx;
        if (const std::optional<Reg> home = operand_home(second, ctx)) {
            b = *home;
        } else if (!load_operand(Reg::rcx, second, ctx)) {
            errored_ = true;
            return;
        }
        emitter_->alu(AluOp::cmp, Width::w64, a, b);
    }
    const Label skip_block = emitter_->new_label();
    // The jump over the block: the opposite of the branch's condition.
    emitter_->jump_if(opposite(*taken), skip_block);
    pending_branch_ = skip_block;
    branch_taken_ = *taken;
    branch_jump_end_ = emitter_->bytes().size();
    fused_branch_end_ = SIZE_MAX;
}

void LiveGenerator::emit_branch_close() {
    if (!pending_branch_) {
        errored_ = true;
        return;
    }
    if (fused_branch_end_ != SIZE_MAX && fused_branch_end_ != emitter_->bytes().size()) {
        // Code after the goto would now run on the fall-through.
        errored_ = true;
    }
    fused_branch_end_ = SIZE_MAX;
    branch_jump_end_ = SIZE_MAX;
    emitter_->place(*pending_branch_);
    product_left_at_ = SIZE_MAX;
    pending_branch_.reset();
}

void LiveGenerator::emit_lookup_call(uint32_t target_vram) {
    before_call();
    emitter_->mov(Width::w32, Reg::rdi, static_cast<int64_t>(target_vram));
    emitter_->call_absolute(host_address(inputs_.get_function));
    pass_rdram_and_context();
    emitter_->call(Reg::rax);
    after_call();
}

void LiveGenerator::emit_jump_target(int reg) {
    // Register 0's field is read like any other: it holds 0.
    load_gpr(Reg::rax, reg);
    emitter_->store(StoreSize::b64, Mem(Reg::rsp, jump_target_slot), Reg::rax);
}

void LiveGenerator::emit_register_lookup_call(int) {
    before_call();
    emitter_->load(Access::u32, Reg::rdi, Mem(Reg::rsp, jump_target_slot));
    emitter_->call_absolute(host_address(inputs_.get_function));
    pass_rdram_and_context();
    emitter_->call(Reg::rax);
    after_call();
}

void LiveGenerator::emit_local_call(const Context&, size_t func_index) {
    if (func_index >= start_labels_.size()) {
        errored_ = true;
        return;
    }
    before_call();
    pass_rdram_and_context();
    emitter_->call(start_labels_[func_index]);
    after_call();
    local_calls_.push_back(func_index);
}

void LiveGenerator::emit_symbol_call(const Context& context, uint16_t section_index, size_t symbol_index,
                                     uint32_t target_section_offset) {
    if (section_index == section_import && symbol_index >= context.imports.size()) {
        // No import to bind it to: the call would keep its placeholder.
        errored_ = true;
        return;
    }
    before_call();
    pass_rdram_and_context();
    if (section_index == section_import) {
        import_calls_.emplace_back(symbol_index, emitter_->call_rewritable(import_placeholder));
    } else {
        reference_calls_.push_back(
            {section_index, target_section_offset, emitter_->call_rewritable(reference_placeholder)});
    }
    after_call();
}

void LiveGenerator::emit_named_call(const std::string& function_name) {
    // Static functions found by the walker exist only in C output. The name
    // ends in the target's eight hex digits; the caller says who made the jal.
    errored_ = true;
    const uint32_t target = (uint32_t)std::strtoul(function_name.c_str() + function_name.rfind('_') + 1, nullptr, 16);
    calls_into_functions_.push_back({function_index_, target});
}

void LiveGenerator::emit_switch(const Context& context, const JumpTable& table, int) {
    const size_t count = table.entries.size();
    if (count == 0 || table.section_index >= context.sections.size()) {
        errored_ = true;
        return;
    }
    Switch& entry = switches_.emplace_back();
    for (uint32_t target : table.entries) {
        entry.label_names.push_back(fmt::format("L_{:08X}", target));
    }
    entry.dispatch_table = std::make_unique<uint64_t[]>(count);

    emitter_->load(Access::u64, Reg::rax, Mem(Reg::rsp, jump_target_slot));
    const Section& section = context.sections[table.section_index];
    if (section.relocatable) {
        size_t address_index = table.section_index;
        if (!inputs_.section_address_indices.empty()) {
            if (table.section_index >= inputs_.section_address_indices.size()) {
                errored_ = true;
                return;
            }
            address_index = inputs_.section_address_indices[table.section_index] & 0xFFFF;
        }
        emitter_->mov(Width::w64, Reg::rcx,
                      reinterpret_cast<int64_t>(inputs_.local_section_addresses + address_index));
        emitter_->load(Access::s32, Reg::rcx, Mem(Reg::rcx));
        const uint32_t offset = table.vram - section.vram;
        if (offset != 0) {
            emitter_->mov(Width::w64, Reg::rdx, static_cast<int64_t>(offset));
            emitter_->alu(AluOp::add, Width::w64, Reg::rcx, Reg::rdx);
        }
        emitter_->alu(AluOp::sub, Width::w64, Reg::rax, Reg::rcx);
    } else {
        emitter_->mov(Width::w64, Reg::rcx, static_cast<int64_t>(static_cast<int32_t>(table.vram)));
        emitter_->alu(AluOp::sub, Width::w64, Reg::rax, Reg::rcx);
    }

    // An offset past the table (unsigned, so a negative one too) or between
    // two entries has no target: both go to the error stub.
    const Label error_stub = emitter_->new_label();
    switch_errors_.push_back({table.jr_vram, table.vram, error_stub, function_name_});
    emitter_->mov(Width::w64, Reg::rcx, static_cast<int64_t>(4 * count));
    emitter_->alu(AluOp::cmp, Width::w64, Reg::rax, Reg::rcx);
    emitter_->jump_if(Condition::above_equal, error_stub);
    emitter_->test(Width::w32, Reg::rax, 3);
    emitter_->jump_if(Condition::not_equal, error_stub);

    // Byte offset 4n of entry n indexes 8-byte slots scaled by 2.
    emitter_->mov(Width::w64, Reg::rcx, reinterpret_cast<int64_t>(entry.dispatch_table.get()));
    emitter_->jump(Mem(Reg::rcx, Reg::rax, Scale::x2));
}

LiveGeneratorOutput LiveGenerator::finish() {
    LiveGeneratorOutput output;
    output.calls_into_functions = std::move(calls_into_functions_);
    if (errored_ || pending_branch_ || !emitter_) {
        return output;
    }
    for (size_t callee : local_calls_) {
        if (!emitter_->is_placed(start_labels_[callee])) {
            return output;
        }
    }

    if (!switch_errors_.empty()) {
        std::unordered_map<std::string, const char*> names;
        std::vector<std::unique_ptr<char[]>> literals;
        for (const SwitchError& record : switch_errors_) {
            if (names.contains(record.function_name)) {
                continue;
            }
            auto copy = std::make_unique<char[]>(record.function_name.size() + 1);
            std::memcpy(copy.get(), record.function_name.c_str(), record.function_name.size() + 1);
            names.emplace(record.function_name, copy.get());
            literals.push_back(std::move(copy));
        }
        const Label common_exit = emitter_->new_label();
        for (const SwitchError& record : switch_errors_) {
            emitter_->place(record.stub);
            emitter_->mov(Width::w64, Reg::rdi, reinterpret_cast<int64_t>(names.at(record.function_name)));
            emitter_->mov(Width::w32, Reg::rsi, static_cast<int64_t>(record.jr_vram));
            emitter_->mov(Width::w32, Reg::rdx, static_cast<int64_t>(record.table_vram));
            emitter_->call_absolute(host_address(inputs_.switch_error));
            emitter_->jump(common_exit);
        }
        // switch_error does not return; the exit only keeps the code whole.
        emitter_->place(common_exit);
        emitter_->return_from_function();
        output.string_literals = std::move(literals);
    }

    std::unique_ptr<ExecutableCode> code = emitter_->finalize();
    if (!code) {
        fmt::print(stderr, "Live recompilation failed: {}\n", emitter_->failure());
        output.string_literals.clear();
        return output;
    }

    output.good = true;
    output.code_size = code->size();
    output.functions.reserve(start_labels_.size());
    for (Label start : start_labels_) {
        output.functions.push_back(code->function_at<recomp_func_t>(start));
    }
    for (const ReferenceCall& call : reference_calls_) {
        output.reference_symbol_jumps.push_back(
            {call.section_index, call.target_offset, code->call_target_address(call.call)});
    }
    for (const auto& [import_index, call] : import_calls_) {
        output.import_jumps_by_index.emplace(import_index, code->call_target_address(call));
    }
    for (Switch& entry : finished_switches_) {
        for (size_t k = 0; k < entry.labels.size(); k++) {
            entry.dispatch_table[k] = reinterpret_cast<uint64_t>(code->label_address(entry.labels[k]));
        }
        output.jump_tables.push_back(std::move(entry.dispatch_table));
    }
    output.code = std::move(code);

    emitter_.reset();
    errored_ = false;
    return output;
}

std::optional<std::pair<uint16_t, uint32_t>> LiveGeneratorOutput::get_reference_symbol_jump(size_t n) const {
    if (n >= reference_symbol_jumps.size()) {
        return std::nullopt;
    }
    return std::pair<uint16_t, uint32_t>{reference_symbol_jumps[n].section_index,
                                         reference_symbol_jumps[n].target_offset};
}

bool LiveGeneratorOutput::set_reference_symbol_jump(size_t n, recomp_func_t* function) {
    if (n >= reference_symbol_jumps.size() || !code) {
        return false;
    }
    return code->set_call_target(reference_symbol_jumps[n].call_address, host_address(function));
}

bool LiveGeneratorOutput::populate_import_symbol_jumps(size_t import_index, recomp_func_t* function) {
    const auto [first, last] = import_jumps_by_index.equal_range(import_index);
    if (!code) {
        return first == last;
    }
    bool bound = true;
    for (auto call = first; call != last; ++call) {
        bound = code->set_call_target(call->second, host_address(function)) && bound;
    }
    return bound;
}

bool recompile_function_live(LiveGenerator& generator, const Context& context, size_t function_index,
                             std::ostream& output, std::vector<std::vector<uint32_t>>& static_funcs,
                             bool tag_reference_symbols) {
    if (function_index < context.functions.size()) {
        generator.plan_registers(context.functions[function_index]);
    }
    const bool walked = walk_function_live(generator, context, function_index, output, static_funcs,
                                           tag_reference_symbols);
    if (!walked) {
        // The function's code stops part-way; none of the batch may run.
        generator.mark_failed();
    }
    return walked;
}

TrampolineCode compile_trampoline(BoundValueFunction* target, uint64_t value) {
    Emitter emitter;
    const Label entry = emitter.new_label();
    emitter.place(entry);
    // rdram and context are already where the target takes them.
    emitter.enter_function({});
    emitter.mov(Width::w64, Reg::rdx, static_cast<int64_t>(value));
    emitter.tail_call_absolute(host_address(target));
    TrampolineCode trampoline;
    trampoline.code = emitter.finalize();
    if (trampoline.code) {
        trampoline.entry = trampoline.code->function_at<recomp_func_t>(entry);
    }
    return trampoline;
}

void free_trampoline_code(TrampolineCode& trampoline) {
    trampoline.code.reset();
    trampoline.entry = nullptr;
}

} // namespace Recompiler
