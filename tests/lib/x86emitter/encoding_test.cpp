// Every instruction form of the emitter against the bytes GNU as produces for
// the same instruction, over the register numbers and addressing forms whose
// encodings are special: r8-r15 (REX), rsp/r12 as a base (SIB), rbp/r13 as a
// base (forced displacement), spl-dil as byte registers (forced REX).
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "gnu_as.h"
#include "x86emitter/emitter.h"

namespace {

using namespace x86emitter;

const char* const reg64[] = {"rax", "rcx", "rdx", "rbx", "rsp", "rbp", "rsi", "rdi",
                             "r8",  "r9",  "r10", "r11", "r12", "r13", "r14", "r15"};
const char* const reg32[] = {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi",  "edi",
                             "r8d", "r9d", "r10d", "r11d", "r12d", "r13d", "r14d", "r15d"};
const char* const reg16[] = {"ax",  "cx",  "dx",   "bx",   "sp",   "bp",   "si",   "di",
                             "r8w", "r9w", "r10w", "r11w", "r12w", "r13w", "r14w", "r15w"};
const char* const reg8[] = {"al",  "cl",  "dl",   "bl",   "spl",  "bpl",  "sil",  "dil",
                            "r8b", "r9b", "r10b", "r11b", "r12b", "r13b", "r14b", "r15b"};
const char* const condition_suffix[] = {"o", "no", "b", "ae", "e", "ne", "be", "a",
                                        "s", "ns", "p", "np", "l", "ge", "le", "g"};

std::string r64(Reg reg) { return reg64[static_cast<int>(reg)]; }
std::string r32(Reg reg) { return reg32[static_cast<int>(reg)]; }
std::string r8(Reg reg) { return reg8[static_cast<int>(reg)]; }
std::string rw(Width width, Reg reg) { return width == Width::w64 ? r64(reg) : r32(reg); }
std::string xmm(Xmm reg) { return "xmm" + std::to_string(static_cast<int>(reg)); }
std::string suffix(Condition condition) { return condition_suffix[static_cast<int>(condition)]; }

struct MemoryCase {
    Mem mem;
    std::string text;
};

const MemoryCase memories[] = {
    {Mem(Reg::rax), "[rax]"},
    {Mem(Reg::rsp), "[rsp]"},
    {Mem(Reg::rbp), "[rbp]"},
    {Mem(Reg::r12), "[r12]"},
    {Mem(Reg::r13), "[r13]"},
    {Mem(Reg::rbx, 127), "[rbx+127]"},
    {Mem(Reg::rsi, -128), "[rsi-128]"},
    {Mem(Reg::rdi, 128), "[rdi+128]"},
    {Mem(Reg::r15, -0x12345678), "[r15-0x12345678]"},
    {Mem(Reg::rsp, 8), "[rsp+8]"},
    {Mem(Reg::r12, 0x1000), "[r12+0x1000]"},
    {Mem(Reg::r13, 0x10), "[r13+0x10]"},
    {Mem(Reg::rax, Reg::rcx, Scale::x1), "[rax+rcx*1]"},
    {Mem(Reg::rsp, Reg::rbp, Scale::x2, 8), "[rsp+rbp*2+8]"},
    {Mem(Reg::rbp, Reg::r8, Scale::x4), "[rbp+r8*4]"},
    {Mem(Reg::r13, Reg::r12, Scale::x8, -4), "[r13+r12*8-4]"},
    {Mem(Reg::r9, Reg::r15, Scale::x8, 0x7FFFFFFF), "[r9+r15*8+0x7fffffff]"},
    {Mem(Reg::r12, Reg::r13, Scale::x1, -0x80000000LL), "[r12+r13*1-0x80000000]"},
};

// Register pairs covering low and high numbers on both sides and the
// registers with special encodings.
const std::pair<Reg, Reg> register_pairs[] = {
    {Reg::rax, Reg::rcx}, {Reg::rdx, Reg::rbx}, {Reg::rsp, Reg::rbp}, {Reg::rsi, Reg::rdi},
    {Reg::r8, Reg::rax},  {Reg::rcx, Reg::r9},  {Reg::r12, Reg::r13}, {Reg::r15, Reg::r14},
};

const Reg single_registers[] = {Reg::rax, Reg::rbx, Reg::rsp, Reg::rbp, Reg::rsi,
                                Reg::rdi, Reg::r8,  Reg::r11, Reg::r12, Reg::r13, Reg::r15};

const Reg memory_registers[] = {Reg::rax, Reg::rsi, Reg::r9};

const Xmm xmm_pairs[][2] = {{Xmm::xmm0, Xmm::xmm1}, {Xmm::xmm7, Xmm::xmm8}, {Xmm::xmm15, Xmm::xmm2}, {Xmm::xmm9, Xmm::xmm12}};

const Width widths[] = {Width::w32, Width::w64};

const std::pair<AluOp, const char*> alu_ops[] = {{AluOp::add, "add"},     {AluOp::bit_or, "or"},
                                                 {AluOp::bit_and, "and"}, {AluOp::sub, "sub"},
                                                 {AluOp::bit_xor, "xor"}, {AluOp::cmp, "cmp"}};
const std::pair<ShiftOp, const char*> shift_ops[] = {
    {ShiftOp::rol, "rol"}, {ShiftOp::ror, "ror"}, {ShiftOp::shl, "shl"}, {ShiftOp::shr, "shr"}, {ShiftOp::sar, "sar"}};
const std::pair<FloatOp, const char*> float_ops[] = {
    {FloatOp::add, "add"}, {FloatOp::sub, "sub"}, {FloatOp::mul, "mul"}, {FloatOp::div, "div"}, {FloatOp::sqrt, "sqrt"}};

struct GoldenCase {
    std::string assembly;
    std::function<void(Emitter&)> emit;
};

std::vector<GoldenCase> integer_cases() {
    std::vector<GoldenCase> cases;
    auto add = [&](std::string text, std::function<void(Emitter&)> emit) { cases.push_back({text, emit}); };

    for (Width w : widths) {
        for (const auto& a_b_entry : register_pairs) {
            const auto a = std::get<0>(a_b_entry);
            const auto b = std::get<1>(a_b_entry);
            add("mov " + rw(w, a) + ", " + rw(w, b), [=](Emitter& e) { e.mov(w, a, b); });
            add("test " + rw(w, a) + ", " + rw(w, b), [=](Emitter& e) { e.test(w, a, b); });
            add("imul " + rw(w, a) + ", " + rw(w, b), [=](Emitter& e) { e.multiply(w, a, b); });
            for (const auto& op_name_entry : alu_ops) {
                const auto op = std::get<0>(op_name_entry);
                const auto name = std::get<1>(op_name_entry);
                add(std::string(name) + " " + rw(w, a) + ", " + rw(w, b), [=](Emitter& e) { e.alu(op, w, a, b); });
            }
            for (int c = 0; c < 16; ++c) {
                auto condition = static_cast<Condition>(c);
                add("cmov" + suffix(condition) + " " + rw(w, a) + ", " + rw(w, b),
                    [=](Emitter& e) { e.conditional_move(condition, w, a, b); });
            }
        }
        for (Reg r : single_registers) {
            add("neg " + rw(w, r), [=](Emitter& e) { e.negate(w, r); });
            add("not " + rw(w, r), [=](Emitter& e) { e.bitwise_not(w, r); });
            add("mul " + rw(w, r), [=](Emitter& e) { e.multiply_wide(false, w, r); });
            add("imul " + rw(w, r), [=](Emitter& e) { e.multiply_wide(true, w, r); });
            add("div " + rw(w, r), [=](Emitter& e) { e.divide(false, w, r); });
            add("idiv " + rw(w, r), [=](Emitter& e) { e.divide(true, w, r); });
            for (const auto& op_name_entry : shift_ops) {
                const auto op = std::get<0>(op_name_entry);
                const auto name = std::get<1>(op_name_entry);
                std::string text = std::string(name) + " " + rw(w, r);
                add(text + ", 1", [=](Emitter& e) { e.shift(op, w, r, 1); });
                add(text + ", 13", [=](Emitter& e) { e.shift(op, w, r, 13); });
                add(text + ", cl", [=](Emitter& e) { e.shift_by_cl(op, w, r); });
            }
            // Immediates: the sign-extended 8-bit form, the rax short form,
            // the full 32-bit form.
            for (int64_t value : {int64_t{1}, int64_t{-128}, int64_t{127}, int64_t{128}, int64_t{-0x80000000LL},
                                  int64_t{0x12345678}}) {
                for (const auto& op_name_entry : alu_ops) {
                    const auto op = std::get<0>(op_name_entry);
                    const auto name = std::get<1>(op_name_entry);
                    add(std::string(name) + " " + rw(w, r) + ", " + std::to_string(value),
                        [=](Emitter& e) { e.alu(op, w, r, value); });
                }
                add("test " + rw(w, r) + ", " + std::to_string(value), [=](Emitter& e) { e.test(w, r, value); });
            }
        }
        // 32-bit operations take immediates written unsigned as well.
        add("and " + rw(w, Reg::rcx) + ", -1", [=](Emitter& e) {
            e.alu(AluOp::bit_and, w, Reg::rcx, w == Width::w32 ? int64_t{0xFFFFFFFF} : int64_t{-1});
        });
        add("cdq", [](Emitter& e) { e.sign_extend_rax_into_rdx(Width::w32); });
        add("cqo", [](Emitter& e) { e.sign_extend_rax_into_rdx(Width::w64); });
    }

    // Immediate moves pick the shortest exact form.
    const std::tuple<Width, Reg, int64_t, const char*> immediates[] = {
        {Width::w64, Reg::rax, 0, "mov eax, 0"},
        {Width::w64, Reg::r9, 0xFFFFFFFF, "mov r9d, 0xffffffff"},
        {Width::w64, Reg::rsp, 0x7FFFFFFF, "mov esp, 0x7fffffff"},
        {Width::w64, Reg::rax, -1, "mov rax, -1"},
        {Width::w64, Reg::r13, -0x80000000LL, "mov r13, -0x80000000"},
        {Width::w64, Reg::r15, 0x123456789ABCDEF0, "movabs r15, 0x123456789abcdef0"},
        {Width::w64, Reg::rdi, 0x100000000, "movabs rdi, 0x100000000"},
        {Width::w64, Reg::rbx, INT64_MIN, "movabs rbx, 0x8000000000000000"},
        {Width::w32, Reg::rcx, -1, "mov ecx, 0xffffffff"},
        {Width::w32, Reg::r12, 0x80000000, "mov r12d, 0x80000000"},
    };
    for (const auto& w_r_value_text_entry : immediates) {
        const auto w = std::get<0>(w_r_value_text_entry);
        const auto r = std::get<1>(w_r_value_text_entry);
        const auto value = std::get<2>(w_r_value_text_entry);
        const auto text = std::get<3>(w_r_value_text_entry);
        add(text, [=](Emitter& e) { e.mov(w, r, value); });
    }

    // Register-to-register widening and set-on-condition, including the byte
    // registers that need a REX prefix.
    for (const auto& a_b_entry : register_pairs) {
        const auto a = std::get<0>(a_b_entry);
        const auto b = std::get<1>(a_b_entry);
        add("movzx " + r32(a) + ", " + r8(b), [=](Emitter& e) { e.extend(Access::u8, a, b); });
        add("movsx " + r64(a) + ", " + r8(b), [=](Emitter& e) { e.extend(Access::s8, a, b); });
        add("movzx " + r32(a) + ", " + std::string(reg16[static_cast<int>(b)]),
            [=](Emitter& e) { e.extend(Access::u16, a, b); });
        add("movsx " + r64(a) + ", " + std::string(reg16[static_cast<int>(b)]),
            [=](Emitter& e) { e.extend(Access::s16, a, b); });
        add("mov " + r32(a) + ", " + r32(b), [=](Emitter& e) { e.extend(Access::u32, a, b); });
        add("movsxd " + r64(a) + ", " + r32(b), [=](Emitter& e) { e.extend(Access::s32, a, b); });
        add("mov " + r64(a) + ", " + r64(b), [=](Emitter& e) { e.extend(Access::u64, a, b); });
    }
    for (int c = 0; c < 16; ++c) {
        auto condition = static_cast<Condition>(c);
        for (Reg r : single_registers) {
            add("set" + suffix(condition) + " " + r8(r) + "; movzx " + r32(r) + ", " + r8(r),
                [=](Emitter& e) { e.set_on_condition(condition, r); });
        }
    }
    return cases;
}

std::vector<GoldenCase> memory_cases() {
    std::vector<GoldenCase> cases;
    auto add = [&](std::string text, std::function<void(Emitter&)> emit) { cases.push_back({text, emit}); };
    const std::tuple<Access, const char*, const char*> loads[] = {
        {Access::u8, "movzx", "byte"},   {Access::s8, "movsx", "byte"},   {Access::u16, "movzx", "word"},
        {Access::s16, "movsx", "word"},  {Access::u32, "mov", "dword"},   {Access::s32, "movsxd", "dword"},
        {Access::u64, "mov", "qword"},
    };
    const std::tuple<StoreSize, const char* const*, const char*> stores[] = {
        {StoreSize::b8, reg8, "byte"}, {StoreSize::b16, reg16, "word"},
        {StoreSize::b32, reg32, "dword"}, {StoreSize::b64, reg64, "qword"}};

    for (const MemoryCase& m : memories) {
        Mem mem = m.mem;
        for (Reg r : memory_registers) {
            for (const auto& access_mnemonic_size_entry : loads) {
                const auto access = std::get<0>(access_mnemonic_size_entry);
                const auto mnemonic = std::get<1>(access_mnemonic_size_entry);
                const auto size = std::get<2>(access_mnemonic_size_entry);
                bool narrow_dst = access == Access::u8 || access == Access::u16 || access == Access::u32;
                add(std::string(mnemonic) + " " + (narrow_dst ? r32(r) : r64(r)) + ", " + size + " ptr " + m.text,
                    [=](Emitter& e) { e.load(access, r, mem); });
            }
            for (const auto& store_size_names_size_entry : stores) {
                const auto store_size = std::get<0>(store_size_names_size_entry);
                const auto names = std::get<1>(store_size_names_size_entry);
                const auto size = std::get<2>(store_size_names_size_entry);
                add(std::string("mov ") + size + " ptr " + m.text + ", " + names[static_cast<int>(r)],
                    [=](Emitter& e) { e.store(store_size, mem, r); });
            }
            add("lea " + r64(r) + ", " + m.text, [=](Emitter& e) { e.lea(r, mem); });
            for (Width w : widths) {
                for (const auto& op_name_entry : alu_ops) {
                    const auto op = std::get<0>(op_name_entry);
                    const auto name = std::get<1>(op_name_entry);
                    add(std::string(name) + " " + rw(w, r) + ", " + (w == Width::w64 ? "qword" : "dword") +
                            " ptr " + m.text,
                        [=](Emitter& e) { e.alu(op, w, r, mem); });
                }
            }
        }
        for (Xmm x : {Xmm::xmm0, Xmm::xmm11}) {
            for (const auto& size_suffix_ptr :
                 {std::tuple{FloatSize::f32, "ss", "dword"}, std::tuple{FloatSize::f64, "sd", "qword"}}) {
                const auto size = std::get<0>(size_suffix_ptr);
                const auto suffix_text = std::get<1>(size_suffix_ptr);
                const auto ptr = std::get<2>(size_suffix_ptr);
                std::string operand = std::string(ptr) + " ptr " + m.text;
                add(std::string("mov") + suffix_text + " " + xmm(x) + ", " + operand,
                    [=](Emitter& e) { e.float_load(size, x, mem); });
                add(std::string("mov") + suffix_text + " " + operand + ", " + xmm(x),
                    [=](Emitter& e) { e.float_store(size, mem, x); });
                for (const auto& op_name_entry : float_ops) {
                    const auto op = std::get<0>(op_name_entry);
                    const auto name = std::get<1>(op_name_entry);
                    add(std::string(name) + suffix_text + " " + xmm(x) + ", " + operand,
                        [=](Emitter& e) { e.float_op(op, size, x, mem); });
                }
            }
        }
        add("jmp qword ptr " + m.text, [=](Emitter& e) { e.jump(mem); });
    }
    // The byte store of every register that needs a REX to be a byte register.
    for (Reg r : {Reg::rsp, Reg::rbp, Reg::rsi, Reg::rdi, Reg::rbx, Reg::r12}) {
        add("mov byte ptr [rax], " + r8(r), [=](Emitter& e) { e.store(StoreSize::b8, Mem(Reg::rax), r); });
    }
    return cases;
}

std::vector<GoldenCase> float_cases() {
    std::vector<GoldenCase> cases;
    auto add = [&](std::string text, std::function<void(Emitter&)> emit) { cases.push_back({text, emit}); };
    for (const auto& pair : xmm_pairs) {
        const Xmm a = pair[0];
        const Xmm b = pair[1];
        for (const auto& size_s_entry : {std::pair{FloatSize::f32, std::string("ss")}, std::pair{FloatSize::f64, std::string("sd")}}) {
            const auto size = std::get<0>(size_s_entry);
            const auto s = std::get<1>(size_s_entry);
            add("mov" + s + " " + xmm(a) + ", " + xmm(b), [=](Emitter& e) { e.float_move(size, a, b); });
            add("ucomi" + s + " " + xmm(a) + ", " + xmm(b), [=](Emitter& e) { e.float_compare(size, a, b); });
            for (const auto& op_name_entry : float_ops) {
                const auto op = std::get<0>(op_name_entry);
                const auto name = std::get<1>(op_name_entry);
                add(std::string(name) + s + " " + xmm(a) + ", " + xmm(b), [=](Emitter& e) { e.float_op(op, size, a, b); });
            }
        }
        add("andps " + xmm(a) + ", " + xmm(b), [=](Emitter& e) { e.float_bitwise(FloatBitOp::bit_and, a, b); });
        add("xorps " + xmm(a) + ", " + xmm(b), [=](Emitter& e) { e.float_bitwise(FloatBitOp::bit_xor, a, b); });
        add("cvtss2sd " + xmm(a) + ", " + xmm(b), [=](Emitter& e) { e.float_convert(FloatSize::f64, a, b); });
        add("cvtsd2ss " + xmm(a) + ", " + xmm(b), [=](Emitter& e) { e.float_convert(FloatSize::f32, a, b); });
    }
    for (Xmm x : {Xmm::xmm0, Xmm::xmm5, Xmm::xmm8, Xmm::xmm15}) {
        for (Reg r : {Reg::rax, Reg::rsp, Reg::rdi, Reg::r8, Reg::r13}) {
            for (Width w : widths) {
                add("cvtsi2ss " + xmm(x) + ", " + rw(w, r), [=](Emitter& e) { e.int_to_float(FloatSize::f32, w, x, r); });
                add("cvtsi2sd " + xmm(x) + ", " + rw(w, r), [=](Emitter& e) { e.int_to_float(FloatSize::f64, w, x, r); });
                add("cvttss2si " + rw(w, r) + ", " + xmm(x),
                    [=](Emitter& e) { e.float_to_int_truncate(w, FloatSize::f32, r, x); });
                add("cvttsd2si " + rw(w, r) + ", " + xmm(x),
                    [=](Emitter& e) { e.float_to_int_truncate(w, FloatSize::f64, r, x); });
                std::string move = w == Width::w64 ? "movq " : "movd ";
                add(move + xmm(x) + ", " + rw(w, r), [=](Emitter& e) { e.move_to_float(w, x, r); });
                add(move + rw(w, r) + ", " + xmm(x), [=](Emitter& e) { e.move_from_float(w, r, x); });
            }
        }
    }
    return cases;
}

std::vector<GoldenCase> control_flow_cases() {
    std::vector<GoldenCase> cases;
    auto add = [&](std::string text, std::function<void(Emitter&)> emit) { cases.push_back({text, emit}); };

    // Jumps to labels always take a 32-bit displacement, so that a label
    // placed later can lie anywhere.
    add("{disp32} jmp 1f; add eax, eax; 1:", [](Emitter& e) {
        Label l = e.new_label();
        e.jump(l);
        e.alu(AluOp::add, Width::w32, Reg::rax, Reg::rax);
        e.place(l);
    });
    add("1: add eax, eax; {disp32} jmp 1b", [](Emitter& e) {
        Label l = e.new_label();
        e.place(l);
        e.alu(AluOp::add, Width::w32, Reg::rax, Reg::rax);
        e.jump(l);
    });
    for (int c = 0; c < 16; ++c) {
        auto condition = static_cast<Condition>(c);
        add("{disp32} j" + suffix(condition) + " 1f; 2: {disp32} j" + suffix(condition) + " 2b; 1:", [=](Emitter& e) {
            Label forward = e.new_label();
            Label backward = e.new_label();
            e.jump_if(condition, forward);
            e.place(backward);
            e.jump_if(condition, backward);
            e.place(forward);
        });
    }
    add("call 1f; 1:", [](Emitter& e) {
        Label l = e.new_label();
        e.call(l);
        e.place(l);
    });
    for (Reg r : single_registers) {
        add("jmp " + r64(r), [=](Emitter& e) { e.jump(r); });
        add("call " + r64(r), [=](Emitter& e) { e.call(r); });
    }
    add("mov r11d, 0x401000; call r11", [](Emitter& e) { e.call_absolute(reinterpret_cast<const void*>(0x401000)); });
    add("movabs r11, 0x7f0012345678; call r11",
        [](Emitter& e) { e.call_absolute(reinterpret_cast<const void*>(0x7F0012345678)); });
    // A rewritable call keeps the full 64-bit form even for a small target.
    add("movabs r11, 0x1000; call r11", [](Emitter& e) { e.call_rewritable(reinterpret_cast<const void*>(0x1000)); });

    // Frames: an odd number of pushes keeps the stack aligned, an even one pads.
    add("push rbx; push r12; push r13; push r14; push r15; pop r15; pop r14; pop r13; pop r12; pop rbx; ret",
        [](Emitter& e) {
            e.enter_function({Reg::rbx, Reg::r12, Reg::r13, Reg::r14, Reg::r15});
            e.return_from_function();
        });
    add("push rbx; push rbp; sub rsp, 8; add rsp, 8; pop rbp; pop rbx; ret", [](Emitter& e) {
        e.enter_function({Reg::rbx, Reg::rbp});
        e.return_from_function();
    });
    // A local area rounds up to 8 bytes, then pads to keep the alignment.
    add("push rbx; sub rsp, 32; add rsp, 32; pop rbx; ret", [](Emitter& e) {
        e.enter_function({Reg::rbx}, 17);
        e.return_from_function();
    });
    add("push rbx; push rbp; sub rsp, 24; add rsp, 24; pop rbp; pop rbx; ret", [](Emitter& e) {
        e.enter_function({Reg::rbx, Reg::rbp}, 16);
        e.return_from_function();
    });
    add("push rbx; sub rsp, 16; add rsp, 16; pop rbx; ret", [](Emitter& e) {
        e.enter_function({Reg::rbx}, 16);
        e.return_from_function();
    });
    add("sub rsp, 8; add rsp, 8; movabs r11, 0x7f0012345678; jmp r11", [](Emitter& e) {
        e.enter_function({});
        e.tail_call_absolute(reinterpret_cast<const void*>(0x7F0012345678));
    });
    add("push rbx; mov r11, rbx; pop rbx; jmp r11", [](Emitter& e) {
        e.enter_function({Reg::rbx});
        e.tail_call(Reg::rbx);
    });
    add("push r12; pop r12; jmp r11", [](Emitter& e) {
        e.enter_function({Reg::r12});
        e.tail_call(Reg::r11);
    });
    add("1: push rbp; pop rbp; {disp32} jmp 1b", [](Emitter& e) {
        Label self = e.new_label();
        e.place(self);
        e.enter_function({Reg::rbp});
        e.tail_call(self);
    });
    return cases;
}

void expect_golden(const std::vector<GoldenCase>& cases) {
    std::vector<std::string> sources;
    for (const GoldenCase& c : cases) {
        sources.push_back(c.assembly);
    }
    zbc::test::AssembledSnippets reference = zbc::test::assemble_with_gnu_as(sources);
    ASSERT_EQ(reference.error, "");
    ASSERT_EQ(reference.code.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        Emitter emitter;
        cases[i].emit(emitter);
        std::span<const uint8_t> bytes = emitter.bytes();
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), reference.code[i]) << cases[i].assembly;
    }
}

TEST(EmitterEncoding, IntegerFormsMatchGnuAs) { expect_golden(integer_cases()); }
TEST(EmitterEncoding, MemoryFormsMatchGnuAs) { expect_golden(memory_cases()); }
TEST(EmitterEncoding, FloatFormsMatchGnuAs) { expect_golden(float_cases()); }
TEST(EmitterEncoding, ControlFlowFormsMatchGnuAs) { expect_golden(control_flow_cases()); }

} // namespace
