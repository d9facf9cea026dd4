// An x86-64 machine-code emitter for the System V ABI. Code is assembled into
// a growing buffer; finalize() copies it into executable memory.
//
// Register r11 belongs to the emitter: calls and tail calls to absolute
// addresses, rewritable calls and tail calls through a register go through it.
// The ABI lets every call clobber r11, so a caller loses nothing it could keep.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "x86emitter/executable_code.h"
#include "x86emitter/operands.h"

namespace x86emitter {

// The arithmetic-logic group; the values are the hardware's operation numbers.
enum class AluOp : uint8_t { add = 0, bit_or = 1, bit_and = 4, sub = 5, bit_xor = 6, cmp = 7 };

// Shifts and rotates; the values are the hardware's operation numbers.
enum class ShiftOp : uint8_t { rol = 0, ror = 1, shl = 4, shr = 5, sar = 7 };

// Scalar float arithmetic; the values are the hardware's opcodes.
enum class FloatOp : uint8_t { sqrt = 0x51, add = 0x58, mul = 0x59, sub = 0x5C, div = 0x5E };

// Bitwise operations on float registers (for negation and absolute value).
enum class FloatBitOp : uint8_t { bit_and = 0x54, bit_xor = 0x57 };

class Emitter {
public:
    Emitter();

    // --- Function frames -------------------------------------------------
    // Pushes the callee-saved registers the function uses (rbx, rbp, r12-r15)
    // and keeps the stack 16-byte aligned for calls. Every return and tail
    // call until the next enter_function restores this frame. local_bytes
    // reserves a local area at [rsp, rsp + local_bytes), 8-byte aligned.
    void enter_function(std::span<const Reg> saved_registers, uint32_t local_bytes = 0);
    void enter_function(std::initializer_list<Reg> saved_registers, uint32_t local_bytes = 0) {
        enter_function(std::span<const Reg>(saved_registers.begin(), saved_registers.size()), local_bytes);
    }
    void return_from_function();

    // --- Integer moves and arithmetic --------------------------------------
    void mov(Width width, Reg dst, Reg src);
    // Any 64-bit value; picks the shortest exact encoding.
    void mov(Width width, Reg dst, int64_t value);
    void load(Access access, Reg dst, const Mem& src);
    void store(StoreSize size, const Mem& dst, Reg src);
    // Widens the low part of src into dst as a load of that access would.
    void extend(Access access, Reg dst, Reg src);
    void lea(Reg dst, const Mem& address);

    // Immediates are 32-bit: sign-extended for 64-bit operations.
    void alu(AluOp op, Width width, Reg dst, Reg src);
    void alu(AluOp op, Width width, Reg dst, int64_t value);
    void alu(AluOp op, Width width, Reg dst, const Mem& src);
    void test(Width width, Reg a, Reg b);
    void test(Width width, Reg a, int64_t value);
    void negate(Width width, Reg reg);
    void bitwise_not(Width width, Reg reg);

    void shift(ShiftOp op, Width width, Reg reg, uint8_t count);
    // The count comes from cl, taken modulo the width by the hardware.
    void shift_by_cl(ShiftOp op, Width width, Reg reg);

    // dst = dst * src, truncated to the width.
    void multiply(Width width, Reg dst, Reg src);
    // rdx:rax = rax * factor: the full double-width product.
    void multiply_wide(bool is_signed, Width width, Reg factor);
    // rdx:rax / divisor: quotient in rax, remainder in rdx. A zero divisor and
    // the signed minimum divided by -1 fault; the caller branches around them.
    void divide(bool is_signed, Width width, Reg divisor);
    // Fills rdx with the sign of rax (edx with that of eax), the dividend's
    // upper half for a signed divide.
    void sign_extend_rax_into_rdx(Width width);

    // dst = 1 when the condition holds, else 0 (all 64 bits).
    void set_on_condition(Condition condition, Reg dst);
    void conditional_move(Condition condition, Width width, Reg dst, Reg src);

    // --- Scalar floats -------------------------------------------------------
    void float_move(FloatSize size, Xmm dst, Xmm src);
    void float_load(FloatSize size, Xmm dst, const Mem& src);
    void float_store(FloatSize size, const Mem& dst, Xmm src);
    void float_op(FloatOp op, FloatSize size, Xmm dst, Xmm src);
    void float_op(FloatOp op, FloatSize size, Xmm dst, const Mem& src);
    void float_bitwise(FloatBitOp op, Xmm dst, Xmm src);
    // Sets the flags as an unsigned compare of a with b would; unordered sets
    // parity (and zero and below).
    void float_compare(FloatSize size, Xmm a, Xmm b);
    void int_to_float(FloatSize to, Width from, Xmm dst, Reg src);
    // Rounds toward zero, whatever the current rounding mode.
    void float_to_int_truncate(Width to, FloatSize from, Reg dst, Xmm src);
    // float to double or double to float, in the current rounding mode.
    void float_convert(FloatSize to, Xmm dst, Xmm src);
    // Raw bit moves between the register files (the low 32 or 64 bits).
    void move_to_float(Width width, Xmm dst, Reg src);
    void move_from_float(Width width, Reg dst, Xmm src);

    // --- Labels, jumps and calls ------------------------------------------
    Label new_label();
    void place(Label label);
    bool is_placed(Label label) const;

    void jump(Label target);
    void jump_if(Condition condition, Label target);
    // Removes a conditional jump to the (unplaced) target that is the last
    // thing emitted; false, with nothing changed, when it is not.
    bool take_back_jump_if(Label target);
    void jump(Reg target);
    void jump(const Mem& target_slot);

    void call(Label target);
    void call(Reg target);
    void call_absolute(const void* target);
    // The target can be changed after mapping with ExecutableCode::set_call_target.
    RewritableCall call_rewritable(const void* initial_target);

    // Restore the frame, then jump: the callee returns to our caller.
    void tail_call(Label target);
    void tail_call(Reg target);
    void tail_call_absolute(const void* target);

    // --- Output ----------------------------------------------------------------
    std::span<const uint8_t> bytes() const { return code_; }
    // Copies the code into fresh executable memory. Returns null after a
    // misuse (an operand no form takes, a label placed twice or of another
    // emitter, a return outside a frame, a frame register that is not
    // callee-saved: the operation that found it emits nothing or a
    // placeholder), when a label that a jump or call names was never placed,
    // or when mapping fails; failure() then says why (the first misuse).
    std::unique_ptr<ExecutableCode> finalize();
    const std::string& failure() const { return failure_; }
    bool failed() const { return failed_; }

private:
    // One to three opcode bytes.
    struct Opcode {
        std::array<uint8_t, 3> bytes{};
        uint8_t length = 0;
        constexpr Opcode(std::initializer_list<uint8_t> list) {
            for (uint8_t value : list) {
                bytes[length++] = value;
            }
        }
    };
    friend struct AccessEncoding;

    void byte(uint8_t value) { code_.push_back(value); }
    void int32(int32_t value);
    void int64(int64_t value);
    void rex(bool wide, unsigned reg, unsigned index, unsigned base, bool force);
    // One instruction: optional mandatory prefix, REX, opcode, ModRM [SIB disp].
    // byte_rm / byte_reg mark the operand that is a byte register: it forces a
    // REX so that numbers 4-7 name spl-dil, not ah-bh.
    void op_rr(uint8_t prefix, bool wide, Opcode opcode, unsigned reg, unsigned rm,
               bool byte_rm = false);
    void op_rm(uint8_t prefix, bool wide, Opcode opcode, unsigned reg, const Mem& mem,
               bool byte_reg = false);
    void short_opcode(uint8_t opcode, unsigned reg); // push, pop: opcode + register
    void group_f7(unsigned operation, Width width, Reg reg);
    void rel32_to(Label target);
    bool restore_frame();
    bool check_label(Label label);
    int32_t immediate32(Width width, int64_t value);
    // Records a misuse; the first one's text is kept for failure().
    void fail(const std::string& text);

    std::vector<uint8_t> code_;
    std::vector<int64_t> label_offsets_;            // -1 until placed
    std::vector<std::vector<uint32_t>> label_uses_; // rel32 fields waiting for each label
    std::vector<uint32_t> rewritable_calls_;
    std::vector<Reg> frame_saved_;
    uint32_t frame_adjust_ = 0; // padding and local area below the pushes
    bool in_function_ = false;
    bool failed_ = false;
    std::string failure_;
};

} // namespace x86emitter
