// Function frames, labels, jumps, calls, tail calls and the hand-over of the
// finished code to executable memory.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "internal.h"
#include "x86emitter/emitter.h"

namespace x86emitter {

namespace {

constexpr bool is_callee_saved(Reg reg) {
    return reg == Reg::rbx || reg == Reg::rbp || reg == Reg::r12 || reg == Reg::r13 || reg == Reg::r14 ||
           reg == Reg::r15;
}

} // namespace

void Emitter::enter_function(std::span<const Reg> saved_registers, uint32_t local_bytes) {
    for (Reg reg : saved_registers) {
        if (!is_callee_saved(reg)) {
            fail("register " + std::to_string(number(reg)) + " is not callee-saved");
            return;
        }
    }
    frame_saved_.assign(saved_registers.begin(), saved_registers.end());
    in_function_ = true;
    for (Reg reg : frame_saved_) {
        short_opcode(0x50, number(reg)); // push
    }
    // The call that entered us left rsp 8 bytes short of 16-byte alignment;
    // the pushes and the local area, rounded up, restore it.
    uint32_t adjust = (local_bytes + 7) & ~7u;
    if ((8 + 8 * frame_saved_.size() + adjust) % 16 != 0) {
        adjust += 8;
    }
    frame_adjust_ = adjust;
    if (frame_adjust_ != 0) {
        alu(AluOp::sub, Width::w64, Reg::rsp, frame_adjust_);
    }
}

bool Emitter::restore_frame() {
    if (!in_function_) {
        fail("return or tail call outside a function");
        return false;
    }
    if (frame_adjust_ != 0) {
        alu(AluOp::add, Width::w64, Reg::rsp, frame_adjust_);
    }
    for (auto reg = frame_saved_.rbegin(); reg != frame_saved_.rend(); ++reg) {
        short_opcode(0x58, number(*reg)); // pop
    }
    return true;
}

void Emitter::return_from_function() {
    if (restore_frame()) {
        byte(0xC3);
    }
}

Label Emitter::new_label() {
    label_offsets_.push_back(-1);
    label_uses_.emplace_back();
    return Label{static_cast<uint32_t>(label_offsets_.size() - 1)};
}

bool Emitter::check_label(Label label) {
    if (label.id >= label_offsets_.size()) {
        fail("label " + std::to_string(label.id) + " does not belong to this emitter");
        return false;
    }
    return true;
}

bool Emitter::is_placed(Label label) const {
    return label.id < label_offsets_.size() && label_offsets_[label.id] >= 0;
}

void Emitter::place(Label label) {
    if (!check_label(label)) {
        return;
    }
    if (is_placed(label)) {
        fail("label " + std::to_string(label.id) + " placed twice");
        return;
    }
    auto here = static_cast<int64_t>(code_.size());
    label_offsets_[label.id] = here;
    for (uint32_t field : label_uses_[label.id]) {
        auto rel = static_cast<int32_t>(here - (field + 4));
        std::memcpy(&code_[field], &rel, sizeof rel);
    }
    label_uses_[label.id].clear();
    label_uses_[label.id].shrink_to_fit();
}

void Emitter::rel32_to(Label target) {
    if (!check_label(target)) {
        int32(0);
        return;
    }
    if (is_placed(target)) {
        int32(static_cast<int32_t>(label_offsets_[target.id] - static_cast<int64_t>(code_.size() + 4)));
        return;
    }
    label_uses_[target.id].push_back(static_cast<uint32_t>(code_.size()));
    int32(0);
}

void Emitter::jump(Label target) {
    byte(0xE9);
    rel32_to(target);
}

void Emitter::jump_if(Condition condition, Label target) {
    byte(0x0F);
    byte(static_cast<uint8_t>(0x80 + number(condition)));
    rel32_to(target);
}

bool Emitter::take_back_jump_if(Label target) {
    constexpr size_t length = 6; // 0F 8x rel32
    if (!check_label(target) || is_placed(target) || code_.size() < length) {
        return false;
    }
    std::vector<uint32_t>& uses = label_uses_[target.id];
    const size_t start = code_.size() - length;
    if (uses.empty() || uses.back() != start + 2 || code_[start] != 0x0F || (code_[start + 1] & 0xF0) != 0x80) {
        return false;
    }
    uses.pop_back();
    code_.resize(start);
    return true;
}

void Emitter::jump(Reg target) { op_rr(0, false, {0xFF}, 4, number(target)); }

void Emitter::jump(const Mem& target_slot) { op_rm(0, false, {0xFF}, 4, target_slot); }

void Emitter::call(Label target) {
    byte(0xE8);
    rel32_to(target);
}

void Emitter::call(Reg target) { op_rr(0, false, {0xFF}, 2, number(target)); }

void Emitter::call_absolute(const void* target) {
    // The block's final address is unknown while it is assembled, so a
    // host function may lie beyond a rel32 reach: go through r11.
    mov(Width::w64, Reg::r11, reinterpret_cast<int64_t>(target));
    call(Reg::r11);
}

RewritableCall Emitter::call_rewritable(const void* initial_target) {
    // Always the full 64-bit immediate, so that any later target fits.
    rex(true, 0, 0, number(Reg::r11), false);
    byte(static_cast<uint8_t>(0xB8 + (number(Reg::r11) & 7)));
    RewritableCall handle{static_cast<uint32_t>(code_.size())};
    rewritable_calls_.push_back(handle.target_offset);
    int64(reinterpret_cast<int64_t>(initial_target));
    call(Reg::r11);
    return handle;
}

void Emitter::tail_call(Label target) {
    if (restore_frame()) {
        jump(target);
    }
}

void Emitter::tail_call(Reg target) {
    // The target may sit in a register that the frame restores.
    if (target != Reg::r11) {
        mov(Width::w64, Reg::r11, target);
    }
    if (restore_frame()) {
        jump(Reg::r11);
    }
}

void Emitter::tail_call_absolute(const void* target) {
    if (restore_frame()) {
        mov(Width::w64, Reg::r11, reinterpret_cast<int64_t>(target));
        jump(Reg::r11);
    }
}

std::unique_ptr<ExecutableCode> Emitter::finalize() {
    if (failed_) {
        return nullptr;
    }
    for (size_t id = 0; id < label_uses_.size(); ++id) {
        if (!label_uses_[id].empty()) {
            failure_ = "label " + std::to_string(id) + " is jumped to but never placed";
            return nullptr;
        }
    }
    auto code = ExecutableCode::map(code_, label_offsets_, rewritable_calls_);
    if (code == nullptr) {
        failure_ = std::string("cannot map executable memory: ") + std::strerror(errno);
    }
    return code;
}

} // namespace x86emitter
