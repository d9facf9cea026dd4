// Scalar SSE float and double operations, conversions and moves between the
// integer and float register files.
#include "internal.h"
#include "x86emitter/emitter.h"

namespace x86emitter {

namespace {

// The mandatory prefix that selects the scalar single (F3) or double (F2) form.
constexpr uint8_t scalar_prefix(FloatSize size) { return size == FloatSize::f32 ? 0xF3 : 0xF2; }

} // namespace

void Emitter::float_move(FloatSize size, Xmm dst, Xmm src) {
    op_rr(scalar_prefix(size), false, {0x0F, 0x10}, number(dst), number(src));
}

void Emitter::float_load(FloatSize size, Xmm dst, const Mem& src) {
    op_rm(scalar_prefix(size), false, {0x0F, 0x10}, number(dst), src);
}

void Emitter::float_store(FloatSize size, const Mem& dst, Xmm src) {
    op_rm(scalar_prefix(size), false, {0x0F, 0x11}, number(src), dst);
}

void Emitter::float_op(FloatOp op, FloatSize size, Xmm dst, Xmm src) {
    op_rr(scalar_prefix(size), false, {0x0F, static_cast<uint8_t>(op)}, number(dst), number(src));
}

void Emitter::float_op(FloatOp op, FloatSize size, Xmm dst, const Mem& src) {
    op_rm(scalar_prefix(size), false, {0x0F, static_cast<uint8_t>(op)}, number(dst), src);
}

void Emitter::float_bitwise(FloatBitOp op, Xmm dst, Xmm src) {
    op_rr(0, false, {0x0F, static_cast<uint8_t>(op)}, number(dst), number(src));
}

void Emitter::float_compare(FloatSize size, Xmm a, Xmm b) {
    op_rr(size == FloatSize::f32 ? 0 : 0x66, false, {0x0F, 0x2E}, number(a), number(b));
}

void Emitter::int_to_float(FloatSize to, Width from, Xmm dst, Reg src) {
    op_rr(scalar_prefix(to), is_wide(from), {0x0F, 0x2A}, number(dst), number(src));
}

void Emitter::float_to_int_truncate(Width to, FloatSize from, Reg dst, Xmm src) {
    op_rr(scalar_prefix(from), is_wide(to), {0x0F, 0x2C}, number(dst), number(src));
}

void Emitter::float_convert(FloatSize to, Xmm dst, Xmm src) {
    // cvtss2sd carries the source's prefix, so converting to double is F3.
    op_rr(to == FloatSize::f64 ? 0xF3 : 0xF2, false, {0x0F, 0x5A}, number(dst), number(src));
}

void Emitter::move_to_float(Width width, Xmm dst, Reg src) {
    op_rr(0x66, is_wide(width), {0x0F, 0x6E}, number(dst), number(src));
}

void Emitter::move_from_float(Width width, Reg dst, Xmm src) {
    op_rr(0x66, is_wide(width), {0x0F, 0x7E}, number(src), number(dst));
}

} // namespace x86emitter
