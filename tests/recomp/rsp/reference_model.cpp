#include "reference_model.h"

#include <algorithm>

#include "recomp.h"

namespace zbc::test::rspref {

namespace {

int32_t sat16(int64_t x) {
    return (int32_t)std::clamp<int64_t>(x, -32768, 32767);
}

int64_t u16(int16_t x) {
    return (uint16_t)x;
}

// acc bits 47-16 read as signed.
int64_t upper(int64_t acc) {
    return acc >> 16;
}

bool bit(uint8_t mask, int lane) {
    return (mask >> lane) & 1;
}

void set_low(int64_t& acc, int64_t value) {
    acc = wrap48((acc & ~(int64_t)0xFFFF) | (value & 0xFFFF));
}

} // namespace

int selected_lane(int e, int lane) {
    if (e < 2) return lane;
    if (e < 4) return (lane & ~1) + (e - 2);
    if (e < 8) return (lane & ~3) + (e - 4);
    return e - 8;
}

int64_t wrap48(int64_t value) {
    return (int64_t)((uint64_t)value << 16) >> 16;
}

uint16_t acc_high(int64_t acc) { return (uint16_t)(acc >> 32); }
uint16_t acc_middle(int64_t acc) { return (uint16_t)(acc >> 16); }
uint16_t acc_low(int64_t acc) { return (uint16_t)acc; }

void execute(Unit& unit, Op op, int vd, int vs, int vt, int e) {
    Vec result{};
    const Vec s_vec = unit.vr[vs];
    const Vec t_src = unit.vr[vt];
    uint8_t new_vcol = 0, new_vccl = 0;
    for (int i = 0; i < 8; i++) {
        int64_t s = s_vec[i];
        int64_t t = t_src[selected_lane(e, i)];
        int64_t& acc = unit.acc[i];
        int64_t r = 0;
        switch (op) {
            case Op::vmulf: acc = wrap48(s * t * 2 + 0x8000); r = sat16(upper(acc)); break;
            case Op::vmacf: acc = wrap48(acc + s * t * 2); r = sat16(upper(acc)); break;
            case Op::vmudl: acc = (u16((int16_t)s) * u16((int16_t)t)) >> 16; r = acc_low(acc); break;
            case Op::vmudm: acc = wrap48(s * u16((int16_t)t)); r = acc_middle(acc); break;
            case Op::vmadm: acc = wrap48(acc + s * u16((int16_t)t)); r = sat16(upper(acc)); break;
            case Op::vmudn: acc = wrap48(u16((int16_t)s) * t); r = acc_low(acc); break;
            case Op::vmadn:
                acc = wrap48(acc + u16((int16_t)s) * t);
                if (upper(acc) >= -32768 && upper(acc) <= 32767) {
                    r = acc_low(acc);
                } else {
                    r = acc < 0 ? 0 : 0xFFFF;
                }
                break;
            case Op::vmudh: acc = wrap48(s * t * 65536); r = sat16(upper(acc)); break;
            case Op::vmadh: acc = wrap48(acc + s * t * 65536); r = sat16(upper(acc)); break;
            case Op::vadd: {
                int64_t sum = s + t + bit(unit.vcol, i);
                set_low(acc, sum);
                r = sat16(sum);
                break;
            }
            case Op::vsub: {
                int64_t difference = s - t - bit(unit.vcol, i);
                set_low(acc, difference);
                r = sat16(difference);
                break;
            }
            case Op::vaddc: {
                int64_t sum = u16((int16_t)s) + u16((int16_t)t);
                r = sum & 0xFFFF;
                set_low(acc, r);
                if (sum > 0xFFFF) new_vcol |= (uint8_t)(1 << i);
                break;
            }
            case Op::vand: r = (s & t) & 0xFFFF; set_low(acc, r); break;
            case Op::vxor: r = (s ^ t) & 0xFFFF; set_low(acc, r); break;
            case Op::vge:
            case Op::vlt: {
                bool both = bit(unit.vcoh, i) && bit(unit.vcol, i);
                bool cond = op == Op::vge ? (s > t || (s == t && !both)) : (s < t || (s == t && both));
                r = cond ? s : t;
                set_low(acc, r);
                if (cond) new_vccl |= (uint8_t)(1 << i);
                break;
            }
        }
        result[i] = (int16_t)r;
    }
    switch (op) {
        case Op::vadd:
        case Op::vsub:
            unit.vcoh = unit.vcol = 0;
            break;
        case Op::vaddc:
            unit.vcol = new_vcol;
            unit.vcoh = 0;
            break;
        case Op::vge:
        case Op::vlt:
            unit.vccl = new_vccl;
            unit.vcch = 0;
            unit.vcoh = unit.vcol = 0;
            break;
        default:
            break;
    }
    unit.vr[vd] = result;
}

void vsar(Unit& unit, int vd, int e) {
    for (int i = 0; i < 8; i++) {
        int64_t acc = unit.acc[i];
        uint16_t part = e == 8 ? acc_high(acc) : e == 9 ? acc_middle(acc) : e == 10 ? acc_low(acc) : 0;
        unit.vr[vd][i] = (int16_t)part;
    }
}

uint8_t Rsp::reg_byte(int reg, uint32_t b) const {
    b &= 15;
    uint16_t lane = (uint16_t)unit.vr[reg][b / 2];
    return (uint8_t)(b % 2 == 0 ? lane >> 8 : lane);
}

void Rsp::set_reg_byte(int reg, uint32_t b, uint8_t value) {
    b &= 15;
    uint16_t lane = (uint16_t)unit.vr[reg][b / 2];
    lane = b % 2 == 0 ? (uint16_t)((lane & 0x00FF) | value << 8) : (uint16_t)((lane & 0xFF00) | value);
    unit.vr[reg][b / 2] = (int16_t)lane;
}

void Rsp::lqv(int vt, int e, uint32_t a) {
    uint32_t n = 16 - (a & 15);
    for (uint32_t i = 0; i < n && e + i <= 15; i++) set_reg_byte(vt, e + i, byte(a + i));
}
void Rsp::sqv(int vt, int e, uint32_t a) {
    uint32_t n = 16 - (a & 15);
    for (uint32_t i = 0; i < n; i++) byte(a + i) = reg_byte(vt, e + i);
}
void Rsp::lrv(int vt, int e, uint32_t a) {
    uint32_t n = a & 15;
    uint32_t first = 16 - n + e;
    for (uint32_t b = first; b <= 15; b++) set_reg_byte(vt, b, byte((a & ~15u) + (b - first)));
}
void Rsp::ldv(int vt, int e, uint32_t a) {
    for (uint32_t i = 0; i < 8; i++) set_reg_byte(vt, e + i, byte(a + i));
}
void Rsp::sdv(int vt, int e, uint32_t a) {
    for (uint32_t i = 0; i < 8; i++) byte(a + i) = reg_byte(vt, e + i);
}
void Rsp::lsv(int vt, int e, uint32_t a) {
    for (uint32_t i = 0; i < 2; i++) set_reg_byte(vt, e + i, byte(a + i));
}
void Rsp::ssv(int vt, int e, uint32_t a) {
    for (uint32_t i = 0; i < 2; i++) byte(a + i) = reg_byte(vt, e + i);
}
void Rsp::mtc2(int vt, int e, uint32_t value) {
    set_reg_byte(vt, e, (uint8_t)(value >> 8));
    set_reg_byte(vt, e + 1, (uint8_t)value);
}

void Rsp::dma_read(uint32_t dmem_address, uint32_t guest_address, uint32_t length_minus_one) {
    if (length_minus_one == 0xFFFFFFFF) return;
    uint32_t source = 0x80000000u + (guest_address & 0xFFFFF8u);
    for (uint64_t i = 0; i <= length_minus_one; i++) {
        byte(dmem_address + (uint32_t)i) = recomp::guest_read_u8(rdram, source + (uint32_t)i);
    }
}
void Rsp::dma_write(uint32_t dmem_address, uint32_t guest_address, uint32_t length_minus_one) {
    if (length_minus_one == 0xFFFFFFFF) return;
    uint32_t target = 0x80000000u + (guest_address & 0xFFFFF8u);
    for (uint64_t i = 0; i <= length_minus_one; i++) {
        recomp::guest_write_u8(rdram, target + (uint32_t)i, byte(dmem_address + (uint32_t)i));
    }
}

// ---- Signal commands, step by step as the microcode performs them.

namespace {
// Register names of the model; unrelated to the microcode's choice.
enum Reg {
    zero_r = 0, K, mask_a, mask_b, mult, row1, row2, prev, res_a, res_b, out_a, out_b, scale_mul, data, t0, t1,
    t2, t3, mid, hi, shift1, /* shift1 + 6 = shift7 */ last_shift = shift1 + 6, scratch,
};
// Resample and envelope names reuse the space.
enum ResampleReg {
    one = 1, step, params, pos_int, pos_frac, in_addr, coef_index, coef_addr, history, out, sel0,
    samples0 = sel0 + 4, coefs0 = samples0 + 4, tmp = coefs0 + 4, resample_k,
};
enum EnvReg {
    ramp = 2, env_one, vol, left_int, left_frac, right_int, right_frac, gain_dry, gain_wet, input_r, buffer_r, env_tmp,
};
} // namespace

void Rsp::adpcm(uint32_t w0, uint32_t w1) {
    Unit& u = unit;
    uint32_t state = w0 & 0xFFFFFF;
    uint32_t flags = w1 >> 28;
    int32_t n = (w1 >> 16) & 0xFFF;
    uint32_t in = 0x4F0 + ((w1 >> 12) & 0xF);
    uint32_t o = 0x4F0 + (w1 & 0xFFF);
    lqv(K, 0, 0x50);
    u.vr[mask_a] = u.vr[mask_b] = Vec{};
    for (int j = 0; j < 7; j++) u.vr[shift1 + j] = Vec{};
    for (int k = 0; k < 4; k++) {
        u.vr[mask_a][k] = (int16_t)u16(0x20 + 2 * k);
        u.vr[mask_b][4 + k] = (int16_t)u16(0x20 + 2 * k);
        u.vr[mult][k] = u.vr[mult][4 + k] = (int16_t)u16(0x28 + 2 * k);
    }
    if (flags & 1) {
        u.vr[prev] = Vec{};
        sqv(prev, 0, o);
        sqv(prev, 0, o + 16);
    } else {
        dma_read(o, (flags & 2) ? u32(0x0E) : state, 31);
        lqv(prev, 0, o + 16);
    }
    uint32_t last = o;
    if (n != 0) {
        uint32_t out_address = o + 32;
        for (;;) {
            uint8_t header = byte(in);
            uint32_t scale = header >> 4;
            uint32_t b = 0x3F0 + 32 * (header & 0xF);
            lqv(row1, 0, b);
            lqv(row2, 0, b + 16);
            for (int j = 0; j < 7; j++) lrv(shift1 + j, 0, b + 30 - 2 * j);
            ldv(data, 0, in + 1);
            execute(u, Op::vand, t0, mask_a, data, 8);
            execute(u, Op::vand, t1, mask_b, data, 9);
            execute(u, Op::vand, t2, mask_a, data, 10);
            execute(u, Op::vand, t3, mask_b, data, 11);
            execute(u, Op::vmudn, res_a, t0, mult, 0);
            execute(u, Op::vmadn, res_a, t1, mult, 0);
            execute(u, Op::vmudn, res_b, t2, mult, 0);
            execute(u, Op::vmadn, res_b, t3, mult, 0);
            if (scale < 12) {
                mtc2(scale_mul, 0, 0x8000u >> (11 - scale));
                execute(u, Op::vmudm, res_a, res_a, scale_mul, 8);
                execute(u, Op::vmudm, res_b, res_b, scale_mul, 8);
            }
            int histories[2] = {prev, out_a};
            int residuals[2] = {res_a, res_b};
            int outs[2] = {out_a, out_b};
            for (int half = 0; half < 2; half++) {
                int o_r = outs[half];
                execute(u, Op::vmudh, o_r, row1, histories[half], 14);
                execute(u, Op::vmadh, o_r, row2, histories[half], 15);
                for (int j = 0; j < 7; j++) execute(u, Op::vmadh, o_r, shift1 + j, residuals[half], 8 + j);
                execute(u, Op::vmadh, o_r, residuals[half], K, 11);
                rspref::vsar(u, mid, 9);
                rspref::vsar(u, hi, 8);
                execute(u, Op::vmudn, o_r, mid, K, 9);
                execute(u, Op::vmadh, o_r, hi, K, 9);
            }
            sqv(out_a, 0, out_address);
            sqv(out_b, 0, out_address + 16);
            u.vr[prev] = u.vr[out_b];
            last = out_address;
            n -= 32;
            if (n < 1) break;
            in += 9;
            out_address += 32;
        }
    }
    dma_write(last, state, 31);
}

void Rsp::resample(uint32_t w0, uint32_t w1) {
    Unit& u = unit;
    uint32_t state = w0 & 0xFFFFFF;
    bool start = (w1 >> 30) != 0;
    uint32_t pitch = (w1 >> 14) & 0xFFFF;
    uint32_t in = 0x4F0 + ((w1 >> 2) & 0xFFF);
    uint32_t q = (w1 & 3) ? 0x660 : 0x4F0;
    u.vr[pos_int] = Vec{};
    uint16_t fraction = 0;
    if (start) {
        u.vr[history] = Vec{};
    } else {
        dma_read(0xFA0, state, 15);
        ldv(history, 0, 0xFA0);
        fraction = u16(0xFA8);
    }
    lqv(one, 0, 0x40);
    lqv(step, 0, 0x30);
    mtc2(params, 0, fraction);
    mtc2(params, 4, in - 8);
    mtc2(params, 6, 0xB0);
    mtc2(params, 8, pitch);
    mtc2(params, 10, 64);
    execute(u, Op::vsub, step, step, one, 0);
    execute(u, Op::vsub, step, step, one, 0);
    lqv(resample_k, 0, 0x50);
    for (int k = 0; k < 4; k++) lqv(sel0 + k, 0, 0x60 + 16 * k);
    execute(u, Op::vmudm, tmp, one, params, 8);
    execute(u, Op::vmadm, pos_int, step, params, 12);
    execute(u, Op::vmadn, pos_frac, one, resample_k, 8);
    sdv(history, 0, in - 8);
    lqv(step, 0, 0x30);
    auto addresses = [&] {
        execute(u, Op::vmudn, in_addr, one, params, 10);
        execute(u, Op::vmadn, in_addr, pos_int, resample_k, 10);
        sqv(in_addr, 0, 0xFB0);
        execute(u, Op::vmudl, coef_index, pos_frac, params, 13);
        execute(u, Op::vmudn, coef_addr, coef_index, resample_k, 12);
        execute(u, Op::vmadn, coef_addr, one, params, 11);
        sqv(coef_addr, 0, 0xFC0);
    };
    addresses();
    for (int group = 0; group < 23; group++) {
        for (uint32_t k = 0; k < 8; k++) {
            ldv(samples0 + (k % 4), k < 4 ? 0 : 8, u16(0xFB0 + 2 * k));
            ldv(coefs0 + (k % 4), k < 4 ? 0 : 8, u16(0xFC0 + 2 * k));
        }
        execute(u, Op::vmudm, tmp, one, pos_frac, 15);
        execute(u, Op::vmadh, tmp, one, pos_int, 15);
        execute(u, Op::vmadm, pos_int, step, params, 12);
        execute(u, Op::vmadn, pos_frac, one, resample_k, 8);
        addresses();
        for (int k = 0; k < 4; k++) {
            execute(u, Op::vmulf, samples0 + k, samples0 + k, coefs0 + k, 0);
            execute(u, Op::vadd, samples0 + k, samples0 + k, samples0 + k, 3);
            execute(u, Op::vadd, samples0 + k, samples0 + k, samples0 + k, 6);
        }
        execute(u, Op::vmudn, out, sel0, samples0, 4);
        for (int k = 1; k < 4; k++) execute(u, Op::vmadn, out, sel0 + k, samples0 + k, 4);
        sqv(out, 0, q + 16 * group);
    }
    ldv(tmp, 0, u16(0xFB0));
    sdv(tmp, 0, 0xFA0);
    ssv(pos_frac, 0, 0xFA8);
    dma_write(0xFA0, state, 15);
}

void Rsp::envmix(uint32_t w0, uint32_t w1) {
    Unit& u = unit;
    bool start = (w0 >> 16) & 1;
    uint16_t right_start = (uint16_t)w0;
    uint32_t state = w1 & 0xFFFFFF;
    lqv(K, 0, 0x50);
    lqv(ramp, 0, 0xA0);
    lqv(env_one, 0, 0x40);
    u.vr[zero_r] = Vec{};
    if (!start) {
        dma_read(0xFA0, state, 79);
        lqv(left_int, 0, 0xFA0);
        lqv(left_frac, 0, 0xFB0);
        lqv(right_int, 0, 0xFC0);
        lqv(right_frac, 0, 0xFD0);
    }
    lqv(vol, 0, 0xFE0);
    auto clamp = [&](int volume, int rate_lane, int target_lane) {
        Op op = u.vr[vol][rate_lane] < 0 ? Op::vge : Op::vlt;
        execute(u, op, volume, volume, vol, 8 + target_lane);
    };
    auto gains = [&](int volume) {
        execute(u, Op::vmulf, gain_dry, volume, vol, 14);
        execute(u, Op::vmulf, gain_wet, volume, vol, 15);
    };
    auto mix_into = [&](uint32_t address, int gain) {
        lqv(buffer_r, 0, address);
        execute(u, Op::vmulf, buffer_r, buffer_r, K, 13);
        execute(u, Op::vmacf, buffer_r, input_r, gain, 0);
        sqv(buffer_r, 0, address);
    };
    auto add_rate = [&](int integer, int fraction, int high_lane) {
        execute(u, Op::vaddc, fraction, fraction, vol, 8 + high_lane + 1);
        execute(u, Op::vadd, integer, integer, vol, 8 + high_lane);
    };
    uint32_t g = 0;
    if (start) {
        u.vr[left_int] = Vec{};
        u.vr[left_int][7] = (int16_t)u16(0xFF0);
        u.vr[left_frac] = Vec{};
        u.vr[right_int] = Vec{};
        u.vr[right_int][7] = (int16_t)right_start;
        lqv(input_r, 0, 0x4F0);
        execute(u, Op::vmudl, env_tmp, ramp, vol, 10);
        execute(u, Op::vmadn, env_tmp, ramp, vol, 9);
        execute(u, Op::vmadh, left_int, env_one, left_int, 15);
        execute(u, Op::vmadn, left_frac, env_one, zero_r, 8);
        u.vr[right_frac] = Vec{};
        clamp(left_int, 1, 0);
        execute(u, Op::vmudl, env_tmp, ramp, vol, 13);
        execute(u, Op::vmadn, env_tmp, ramp, vol, 12);
        execute(u, Op::vmadh, right_int, env_one, right_int, 15);
        execute(u, Op::vmadn, right_frac, env_one, zero_r, 8);
        gains(left_int);
        clamp(right_int, 4, 3);
        mix_into(0x9D0, gain_dry);
        mix_into(0xCB0, gain_wet);
        gains(right_int);
        mix_into(0xB40, gain_dry);
        mix_into(0xE20, gain_wet);
        g = 1;
    }
    add_rate(left_int, left_frac, 1);
    for (; g < 23; g++) {
        uint32_t offset = 16 * g;
        add_rate(right_int, right_frac, 4);
        clamp(left_int, 1, 0);
        clamp(right_int, 4, 3);
        sqv(left_int, 0, 0xFA0);
        sqv(left_frac, 0, 0xFB0);
        gains(left_int);
        lqv(input_r, 0, 0x4F0 + offset);
        mix_into(0x9D0 + offset, gain_dry);
        mix_into(0xCB0 + offset, gain_wet);
        add_rate(left_int, left_frac, 1);
        gains(right_int);
        mix_into(0xB40 + offset, gain_dry);
        mix_into(0xE20 + offset, gain_wet);
    }
    sqv(right_int, 0, 0xFC0);
    sqv(right_frac, 0, 0xFD0);
    sqv(vol, 0, 0xFE0);
    dma_write(0xFA0, state, 79);
}

void Rsp::mix(uint32_t w0, uint32_t w1) {
    Unit& u = unit;
    uint32_t in = 0x4F0 + (w1 >> 16);
    uint32_t o = 0x4F0 + (w1 & 0xFFFF);
    lqv(K, 0, 0x50);
    mtc2(mult, 0, w0);
    for (int g = 0; g < 23; g++) {
        lqv(out_a, 0, o + 16 * g);
        lqv(out_b, 0, in + 16 * g);
        execute(u, Op::vmulf, out_a, out_a, K, 13);
        execute(u, Op::vmacf, out_a, out_b, mult, 8);
        sqv(out_a, 0, o + 16 * g);
    }
}

void Rsp::set_volume(uint32_t w0, uint32_t w1) {
    uint32_t flags = (w0 >> 16) & 0xFF;
    uint16_t v = (uint16_t)w0;
    if (!(flags & 4)) {
        set_u16(0xFE0, v);
        set_u16(0xFE2, (uint16_t)(w1 >> 16));
        set_u16(0xFE4, (uint16_t)w1);
    } else if (!(flags & 2)) {
        set_u16(0xFE6, v);
        set_u16(0xFE8, (uint16_t)(w1 >> 16));
        set_u16(0xFEA, (uint16_t)w1);
    } else {
        set_u16(0xFF0, v);
        set_u16(0xFEC, (uint16_t)(w1 >> 16));
        set_u16(0xFEE, (uint16_t)w1);
    }
}

void Rsp::command(uint32_t w0, uint32_t w1) {
    unit = Unit{};
    switch ((w0 >> 24) & 0x7F) {
        case 1: adpcm(w0, w1); break;
        case 2: {
            int32_t count = (int32_t)(w1 & 0xFFFF);
            uint32_t at = 0x4F0 + (w0 & 0xFFFF);
            do {
                for (uint32_t i = 0; i < 16; i++) byte(at + i) = 0;
                at += 16;
                count -= 16;
            } while (count > 0);
            break;
        }
        case 3: envmix(w0, w1); break;
        case 4: dma_read(0x4F0 + (w0 & 0xFFF), w1, ((w0 >> 12) & 0xFFF) - 1); break;
        case 5: resample(w0, w1); break;
        case 6: dma_write(0x4F0 + (w0 & 0xFFF), w1, ((w0 >> 12) & 0xFFF) - 1); break;
        case 9: set_volume(w0, w1); break;
        case 10: {
            uint32_t from = 0x4F0 + (w0 & 0xFFFF), to = 0x4F0 + (w1 >> 16), end = from + (w1 & 0xFFFF);
            do {
                uint8_t block[16];
                for (uint32_t i = 0; i < 16; i++) block[i] = byte(from + i);
                for (uint32_t i = 0; i < 16; i++) byte(to + i) = block[i];
                from += 16;
                to += 16;
            } while (from < end);
            break;
        }
        case 11: dma_read(0x3F0, w1, (w0 & 0xFFFF) - 1); break;
        case 12: mix(w0, w1); break;
        case 13: {
            uint16_t left[184], right[184];
            for (uint32_t k = 0; k < 184; k++) {
                left[k] = u16(0x9D0 + 2 * k);
                right[k] = u16(0xB40 + 2 * k);
            }
            for (uint32_t k = 0; k < 184; k++) {
                set_u16(0x4F0 + 4 * k, left[k]);
                set_u16(0x4F2 + 4 * k, right[k]);
            }
            break;
        }
        case 15:
            set_u16(0x0E, (uint16_t)((w1 & 0xFFFFFF) >> 16));
            set_u16(0x10, (uint16_t)w1);
            break;
        default: break;
    }
}

void Rsp::run_task() {
    uint32_t address = u32(0xFF0);
    int64_t remaining = (int32_t)u32(0xFF4);
    do {
        uint32_t chunk = (uint32_t)std::min<int64_t>(remaining < 0 ? 320 : remaining, 320);
        dma_read(0x2B0, address, chunk - 1);
        for (uint32_t at = 0x2B0; at < 0x2B0 + std::max<uint32_t>(chunk, 8); at += 8) {
            uint32_t w0 = u32(at), w1 = u32(at + 4);
            address += 8;
            remaining -= 8;
            command(w0, w1);
        }
    } while (remaining > 0);
}

} // namespace zbc::test::rspref
