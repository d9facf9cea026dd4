// The game's audio microcode, translated into one host function. Its
// indirect jumps (the command dispatch and the returns after its own DMA
// transfers) go through one switch over the microcode's entry points; every
// other value ends the task with a report, as a jump into unknown code would.
// All scalar and vector state lives in the registers below and dies with the
// call; what lasts between tasks is DMEM and the voice records in guest memory.
#include <climits>
#include <cstdio>

#include "rsp/dmem.h"
#include "rsp/rsp.h"
#include "rsp/vector_unit.h"

namespace {

using namespace rsp;

// Entry points in the RSP's instruction memory.
constexpr uint32_t entry_list_loaded = 0x10B8;
constexpr uint32_t entry_loop_head = 0x10EC;
constexpr uint32_t entry_chunk_end = 0x1104;
constexpr uint32_t entry_command_end = 0x1144;
constexpr uint32_t entry_clear = 0x119C;
constexpr uint32_t entry_load = 0x11C8;
constexpr uint32_t entry_load_done = 0x11F4;
constexpr uint32_t entry_save = 0x1208;
constexpr uint32_t entry_save_done = 0x1234;
constexpr uint32_t entry_load_codebook = 0x1248;
constexpr uint32_t entry_codebook_done = 0x1264;
constexpr uint32_t entry_set_volume = 0x127C;
constexpr uint32_t entry_interleave = 0x12D4;
constexpr uint32_t entry_move = 0x1348;
constexpr uint32_t entry_set_loop = 0x1384;
constexpr uint32_t entry_adpcm = 0x139C;
constexpr uint32_t entry_adpcm_done = 0x1640;
constexpr uint32_t entry_adpcm_state_loaded = 0x17D4;
constexpr uint32_t entry_resample = 0x17EC;
constexpr uint32_t entry_resample_done = 0x1A4C;
constexpr uint32_t entry_envmix = 0x1A64;
constexpr uint32_t entry_envmix_state_loaded = 0x1A98;
constexpr uint32_t entry_envmix_done = 0x1C6C;
constexpr uint32_t entry_mix = 0x1C84;

// The DMEM map of the commands.
constexpr uint32_t dispatch_table = 0x000;
constexpr uint32_t loop_state_word = 0x00E;
constexpr uint32_t adpcm_masks = 0x020;
constexpr uint32_t adpcm_multipliers = 0x028;
constexpr uint32_t constant_c30 = 0x030;
constexpr uint32_t constant_c40 = 0x040;
constexpr uint32_t constant_c50 = 0x050;
constexpr uint32_t constant_c60 = 0x060;
constexpr uint32_t constant_c70 = 0x070;
constexpr uint32_t constant_c80 = 0x080;
constexpr uint32_t constant_c90 = 0x090;
constexpr uint32_t constant_ca0 = 0x0A0;
constexpr uint32_t resample_table = 0x0B0;
constexpr uint32_t list_buffer = 0x2B0;
constexpr uint32_t list_chunk_bytes = 320;
constexpr uint32_t codebook_area = 0x3F0;
constexpr uint32_t main_buffer = 0x4F0;
constexpr uint32_t second_buffer = 0x660;
constexpr uint32_t dry_left = 0x9D0;
constexpr uint32_t dry_right = 0xB40;
constexpr uint32_t wet_left = 0xCB0;
constexpr uint32_t wet_right = 0xE20;
constexpr uint32_t state_scratch = 0xFA0;
constexpr uint32_t resample_input_addresses = 0xFB0;
constexpr uint32_t resample_coefficient_addresses = 0xFC0;
constexpr uint32_t volume_block = 0xFE0;
constexpr uint32_t left_volume_rate = 0xFE2;
constexpr uint32_t right_volume_rate = 0xFE8;
constexpr uint32_t dry_wet_gains = 0xFEC;
constexpr uint32_t left_start_volume = 0xFF0;
constexpr uint32_t task_data_ptr = 0xFF0;
constexpr uint32_t task_data_size = 0xFF4;

// One audio frame: 184 samples in 23 groups of 8.
constexpr uint32_t frame_groups = 23;

// Entries that dispatch to the loop head or back to the list start run no
// command and change nothing but the command pointer, which has only 512
// places in DMEM: after 512 such entries in a row one has come round again,
// and the walk would repeat them forever.
constexpr uint32_t endless_walk_entries = dmem_size / 8;

// Vector registers of each command.
namespace adpcm_reg {
constexpr int K = 1, mask_a = 2, mask_b = 3, mult = 4, row1 = 5, row2 = 6;
constexpr int shift1 = 7; // shift1 ... shift7 are 7 ... 13
constexpr int prev = 14, res_a = 15, res_b = 16, out_a = 17, out_b = 18, scale_mul = 19, data = 20;
constexpr int t0 = 21, t1 = 22, t2 = 23, t3 = 24, mid = 25, hi = 26;
} // namespace adpcm_reg

namespace resample_reg {
constexpr int one = 1, step = 2, K = 3, sel0 = 4; // sel0 ... sel3 are 4 ... 7
constexpr int params = 8, pos_int = 9, pos_frac = 10, in_addr = 11, coef_index = 12, coef_addr = 13;
constexpr int history = 14, samples0 = 15, coefs0 = 19, out = 23, scratch = 24;
} // namespace resample_reg

namespace envmix_reg {
constexpr int K = 1, ramp = 2, one = 3, zero = 4, vol = 5;
constexpr int left_int = 6, left_frac = 7, right_int = 8, right_frac = 9;
constexpr int gain_dry = 10, gain_wet = 11, input_group = 12, buffer = 13, scratch = 14;
} // namespace envmix_reg

namespace mix_reg {
constexpr int K = 1, gain = 2, out = 3, in = 4;
} // namespace mix_reg

constexpr int move_reg = 1;
constexpr int zero_reg = 1;

// out = out x K_5 + input x gain, one group of a buffer.
[[gnu::always_inline]] inline void envmix_buffer(RspVectorUnit& vu, uint32_t address, int gain) {
    using namespace envmix_reg;
    lqv(vu, buffer, 0, address);
    vmulf(vu, buffer, buffer, K, 13);
    vmacf(vu, buffer, input_group, gain, 0);
    sqv(vu, buffer, 0, address);
}

[[gnu::always_inline]] inline void envmix_gains(RspVectorUnit& vu, int volume) {
    using namespace envmix_reg;
    vmulf(vu, gain_dry, volume, vol, 14);
    vmulf(vu, gain_wet, volume, vol, 15);
}

// A volume moves towards its target and stops there: a falling volume (negative
// rate) keeps the larger of the two, a rising one the smaller.
[[gnu::always_inline]] inline void envmix_clamp(RspVectorUnit& vu, int volume, uint32_t rate_address, int target_lane) {
    if ((int16_t)dmem_read_u16(rate_address) < 0) {
        vge(vu, volume, volume, envmix_reg::vol, 8 + target_lane);
    } else {
        vlt(vu, volume, volume, envmix_reg::vol, 8 + target_lane);
    }
}

// Volume += rate: the fraction's carries go into the integer part once.
[[gnu::always_inline]] inline void envmix_step(RspVectorUnit& vu, int volume_int, int volume_frac, int rate_high_lane) {
    using namespace envmix_reg;
    vaddc(vu, volume_frac, volume_frac, vol, 8 + rate_high_lane + 1);
    vadd(vu, volume_int, volume_int, vol, 8 + rate_high_lane);
}

// Whether no lane has both nibble masks set, as the command's own
// setup leaves them (each register cleared, then one half loaded): then each
// lane of a residual chain adds one product, of signed 16 by unsigned 16 bits,
// which stays inside 32 bits, and the chain is the wrapped sum of 16-bit
// products. Only an entry straight into the decode finds other masks.
bool adpcm_masks_are_disjoint(const RspVectorUnit& vu) {
    using namespace adpcm_reg;
    const __m128i zero = _mm_setzero_si128();
    const __m128i either_clear = _mm_or_si128(_mm_cmpeq_epi16(vu.vr[mask_a], zero), _mm_cmpeq_epi16(vu.vr[mask_b], zero));
    return _mm_movemask_epi8(either_clear) == 0xFFFF;
}

// The decode loop: 16 samples a frame until the count runs out. The loop
// keeps the registers it uses, vector and scalar, in host locals, which the
// compiler holds in host registers, and writes them back after it; every
// DMEM access stays where the microcode makes it.
template <bool DisjointMasks>
[[gnu::noinline]] void adpcm_frames(RspVectorUnit& vu, uint32_t& input_register, uint32_t& output_register,
                                    uint32_t& count_register, uint32_t& value_register, uint32_t& address_register) {
    using namespace adpcm_reg;
    uint32_t input = input_register, output = output_register, count = count_register;
    uint32_t value = value_register, address = address_register;
    Accumulator acc = accumulator_of(vu);
    const __m128i K_v = vu.vr[K], mask_a_v = vu.vr[mask_a], mask_b_v = vu.vr[mask_b], mult_v = vu.vr[mult];
    __m128i row1_v = vu.vr[row1], row2_v = vu.vr[row2], prev_v = vu.vr[prev], data_v = vu.vr[data];
    __m128i shifts[7];
    for (int j = 0; j < 7; j++) {
        shifts[j] = vu.vr[shift1 + j];
    }
    __m128i t_v[4] = {vu.vr[t0], vu.vr[t1], vu.vr[t2], vu.vr[t3]};
    __m128i res_a_v = vu.vr[res_a], res_b_v = vu.vr[res_b], out_a_v = vu.vr[out_a], out_b_v = vu.vr[out_b];
    __m128i scale_mul_v = vu.vr[scale_mul], mid_v = vu.vr[mid], hi_v = vu.vr[hi];
    // ADPCM prediction of 8 samples from the two previous outputs in
    // lanes 6 and 7 of history and 8 residuals; the sum is scaled by K_1.
    auto predict = [&](__m128i history, __m128i residuals) {
        held::UpperRun run(row1_v, element(history, 14));
        run.add(row2_v, element(history, 15));
#pragma GCC unroll 3
        for (int j = 0; j < 6; j += 2) {
            run.add_pair(shifts[j], element(residuals, 8 + j), shifts[j + 1], element(residuals, 9 + j));
        }
        run.add_pair(shifts[6], element(residuals, 14), residuals, element(K_v, 11));
        run.end(acc);
        mid_v = held::vsar(acc, 9);
        hi_v = held::vsar(acc, 8);
        held::vmudn(acc, mid_v, element(K_v, 9));
        return held::vmadh(acc, hi_v, element(K_v, 9));
    };
    for (;;) {
        value = dmem_read_u8(input);
        address = codebook_area + 32 * (value & 0xF);
        row1_v = held::lqv(row1_v, address);
        row2_v = held::lqv(row2_v, address + 16);
        // shift_k holds b0 ... in lanes k ... 7 and keeps zeros below. The
        // codebook entries are 16-byte aligned, so each lrv reads the quad
        // just loaded into row2.
#pragma GCC unroll 7
        for (int j = 0; j < 7; j++) {
            shifts[j] = held::lrv_from_quad(shifts[j], row2_v, 14 - 2 * j);
        }
        data_v = held::ldv(data_v, 0, input + 1);
        t_v[0] = held::vand(acc, mask_a_v, element(data_v, 8));
        t_v[1] = held::vand(acc, mask_b_v, element(data_v, 9));
        t_v[2] = held::vand(acc, mask_a_v, element(data_v, 10));
        t_v[3] = held::vand(acc, mask_b_v, element(data_v, 11));
        if constexpr (DisjointMasks) {
            // The accumulator is set again by the scaling or the prediction.
            res_a_v = _mm_add_epi16(_mm_mullo_epi16(t_v[0], mult_v), _mm_mullo_epi16(t_v[1], mult_v));
            res_b_v = _mm_add_epi16(_mm_mullo_epi16(t_v[2], mult_v), _mm_mullo_epi16(t_v[3], mult_v));
        } else {
            held::vmudn(acc, t_v[0], mult_v);
            res_a_v = held::vmadn(acc, t_v[1], mult_v);
            held::vmudn(acc, t_v[2], mult_v);
            res_b_v = held::vmadn(acc, t_v[3], mult_v);
        }
        value >>= 4;
        if ((int32_t)(12 - value) > 0) {
            scale_mul_v = held::with_lane0(scale_mul_v, 0x8000u >> ((11 - value) & 31));
            res_a_v = held::vmudm(acc, res_a_v, element(scale_mul_v, 8));
            res_b_v = held::vmudm(acc, res_b_v, element(scale_mul_v, 8));
        }
        out_a_v = predict(prev_v, res_a_v);
        out_b_v = predict(out_a_v, res_b_v);
        held::sqv(out_a_v, output);
        held::sqv(out_b_v, output + 16);
        prev_v = out_b_v;
        count -= 32;
        if ((int32_t)count < 1) {
            break;
        }
        input += 9;
        output += 32;
    }
    vu.vr[row1] = row1_v;
    vu.vr[row2] = row2_v;
    vu.vr[prev] = prev_v;
    vu.vr[data] = data_v;
    for (int j = 0; j < 7; j++) {
        vu.vr[shift1 + j] = shifts[j];
    }
    vu.vr[t0] = t_v[0];
    vu.vr[t1] = t_v[1];
    vu.vr[t2] = t_v[2];
    vu.vr[t3] = t_v[3];
    vu.vr[res_a] = res_a_v;
    vu.vr[res_b] = res_b_v;
    vu.vr[out_a] = out_a_v;
    vu.vr[out_b] = out_b_v;
    vu.vr[scale_mul] = scale_mul_v;
    vu.vr[mid] = mid_v;
    vu.vr[hi] = hi_v;
    set_accumulator(vu, acc);
    input_register = input;
    output_register = output;
    count_register = count;
    value_register = value;
    address_register = address;
}

// Resample's eight 8-byte loads into four registers: register k takes lanes
// 0-3 from the address in lane k and lanes 4-7 from the one in lane k + 4.
[[gnu::always_inline]] inline void load_resample_pairs(__m128i addresses, __m128i (&registers)[4]) {
    const held::EightByteLoads loads(addresses);
    if (loads.in_dmem()) [[likely]] {
#pragma GCC unroll 4
        for (int k = 0; k < 4; k++) {
            registers[k] = held::with_upper_half(loads[k + 4], loads[k]);
        }
        return;
    }
    const held::LaneValues lanes = held::lanes(addresses);
    for (int k = 0; k < 4; k++) {
        registers[k] = held::with_upper_half(held::eight_bytes(lanes[k + 4]), held::eight_bytes(lanes[k]));
    }
}

// Whether resample's constants are the game's: ones in every lane of the
// register of ones, and output selectors of 0 or 1. With those, each of its
// multiply-accumulate chains but the position update stays inside 32 bits and
// comes down to 16-bit adds and multiplies; any other constants take the
// general accumulator arithmetic.
bool resample_constants_are_plain(const RspVectorUnit& vu) {
    using namespace resample_reg;
    const __m128i ones = _mm_set1_epi16(1);
    __m128i plain = _mm_cmpeq_epi16(vu.vr[one], ones);
    for (int k = 0; k < 4; k++) {
        plain = _mm_and_si128(plain, _mm_cmpeq_epi16(_mm_min_epu8(vu.vr[sel0 + k], ones), vu.vr[sel0 + k]));
    }
    return _mm_movemask_epi8(plain) == 0xFFFF;
}

// The 23 output groups; see adpcm_frames for the registers.
template <bool PlainConstants>
[[gnu::noinline]] void resample_groups(RspVectorUnit& vu, uint32_t& output_register, uint32_t& group_register) {
    using namespace resample_reg;
    uint32_t output = output_register, group;
    Accumulator acc = accumulator_of(vu);
    const __m128i one_v = vu.vr[one], step_v = vu.vr[step], K_v = vu.vr[K], params_v = vu.vr[params];
    const __m128i selectors[4] = {vu.vr[sel0], vu.vr[sel0 + 1], vu.vr[sel0 + 2], vu.vr[sel0 + 3]};
    __m128i pos_int_v = vu.vr[pos_int], pos_frac_v = vu.vr[pos_frac];
    __m128i in_addr_v, coef_index_v, coef_addr_v;
    __m128i samples[4], coefs[4];
    for (int k = 0; k < 4; k++) {
        samples[k] = vu.vr[samples0 + k];
        coefs[k] = vu.vr[coefs0 + k];
    }
    __m128i out_v = vu.vr[out], scratch_v = vu.vr[scratch];
    // Input and coefficient addresses of the 8 outputs at the current positions.
    auto addresses = [&] {
        if constexpr (PlainConstants) {
            // Each chain is a signed 16-bit value times one plus a signed
            // times an unsigned 16-bit value: at most 2^31 in size, so the
            // clamp keeps the low 16 bits of the sum. The accumulator is set
            // again by the output's vmudn.
            in_addr_v = _mm_add_epi16(element(params_v, 10), _mm_mullo_epi16(element(K_v, 10), pos_int_v));
            held::sqv(in_addr_v, resample_input_addresses);
            coef_index_v = held::vmudl(acc, pos_frac_v, element(params_v, 13));
            coef_addr_v = _mm_add_epi16(_mm_mullo_epi16(element(K_v, 12), coef_index_v), element(params_v, 11));
            held::sqv(coef_addr_v, resample_coefficient_addresses);
            return;
        }
        in_addr_v = held::vmudn(acc, one_v, element(params_v, 10));
        in_addr_v = held::vmadn(acc, pos_int_v, element(K_v, 10));
        held::sqv(in_addr_v, resample_input_addresses);
        coef_index_v = held::vmudl(acc, pos_frac_v, element(params_v, 13));
        coef_addr_v = held::vmudn(acc, coef_index_v, element(K_v, 12));
        coef_addr_v = held::vmadn(acc, one_v, element(params_v, 11));
        held::sqv(coef_addr_v, resample_coefficient_addresses);
    };
    // The output: sample k's lane 0 or 4 (k = lane mod 4) times the lane of
    // selector k, summed.
    auto select_outputs = [&] {
        out_v = held::vmudn(acc, selectors[0], element(samples[0], 4));
#pragma GCC unroll 4
        for (int k = 1; k < 4; k++) {
            out_v = held::vmadn(acc, selectors[k], element(samples[k], 4));
        }
    };
    // With selectors of 0 or 1 the sum is at most four samples, inside the
    // clamp: the wrapped 16-bit sum of the samples selected.
    const __m128i zero = _mm_setzero_si128();
    const __m128i selected[4] = {_mm_sub_epi16(zero, selectors[0]), _mm_sub_epi16(zero, selectors[1]),
                                 _mm_sub_epi16(zero, selectors[2]), _mm_sub_epi16(zero, selectors[3])};
    addresses();
    for (group = 0; group < frame_groups; group++) {
        // Outputs k and k + 4 share a register: k in lanes 0-3, k + 4 in
        // 4-7. The addresses are the lanes just stored to DMEM.
        load_resample_pairs(in_addr_v, samples);
        load_resample_pairs(coef_addr_v, coefs);
        if constexpr (PlainConstants) {
            // vmudm and vmadh of ones: the accumulator holds the last
            // position, integer part over fraction, and vd its integer part.
            acc.low = element(pos_frac_v, 15);
            acc.middle = element(pos_int_v, 15);
            acc.high = _mm_srai_epi16(acc.middle, 15);
            scratch_v = acc.middle;
        } else {
            scratch_v = held::vmudm(acc, one_v, element(pos_frac_v, 15));
            scratch_v = held::vmadh(acc, one_v, element(pos_int_v, 15));
        }
        pos_int_v = held::vmadm(acc, step_v, element(params_v, 12));
        pos_frac_v = held::vmadn(acc, one_v, element(K_v, 8));
        addresses();
#pragma GCC unroll 4
        for (int k = 0; k < 4; k++) {
            // The accumulator is set again by the vmudn below.
            samples[k] = held::vmulf_result(samples[k], coefs[k]);
            // vadd with no carry in (the vsubs before the loop clear VCO and
            // vadd leaves it clear): a saturating add. Its accumulator lanes
            // are set again by the vmudn below.
            samples[k] = _mm_adds_epi16(samples[k], element(samples[k], 3));
            samples[k] = _mm_adds_epi16(samples[k], element(samples[k], 6));
        }
        if (PlainConstants && group != frame_groups - 1) {
            // The accumulator of all but the last group is set again by the
            // next group's position update.
            out_v = _mm_add_epi16(_mm_add_epi16(_mm_and_si128(selected[0], element(samples[0], 4)),
                                                _mm_and_si128(selected[1], element(samples[1], 4))),
                                  _mm_add_epi16(_mm_and_si128(selected[2], element(samples[2], 4)),
                                                _mm_and_si128(selected[3], element(samples[3], 4))));
        } else {
            select_outputs();
        }
        held::sqv(out_v, output);
        output += 16;
    }
    vu.vr[pos_int] = pos_int_v;
    vu.vr[pos_frac] = pos_frac_v;
    vu.vr[in_addr] = in_addr_v;
    vu.vr[coef_index] = coef_index_v;
    vu.vr[coef_addr] = coef_addr_v;
    for (int k = 0; k < 4; k++) {
        vu.vr[samples0 + k] = samples[k];
        vu.vr[coefs0 + k] = coefs[k];
    }
    vu.vr[out] = out_v;
    vu.vr[scratch] = scratch_v;
    set_accumulator(vu, acc);
    output_register = output;
    group_register = group;
}

// The groups after the first; see adpcm_frames for the registers.
[[gnu::noinline]] void envmix_groups(RspVectorUnit& vu, uint32_t& input_register, uint32_t& output_register,
                                     uint32_t& group_register) {
    using namespace envmix_reg;
    uint32_t input = input_register, output = output_register, group = group_register;
    Accumulator acc = accumulator_of(vu);
    VectorFlags vector_flags = flags_of(vu);
    const __m128i K_v = vu.vr[K], vol_v = vu.vr[vol];
    __m128i left_int_v = vu.vr[left_int], left_frac_v = vu.vr[left_frac];
    __m128i right_int_v = vu.vr[right_int], right_frac_v = vu.vr[right_frac];
    __m128i gain_dry_v = vu.vr[gain_dry], gain_wet_v = vu.vr[gain_wet];
    __m128i input_v = vu.vr[input_group], buffer_v = vu.vr[buffer];
    // See envmix_step, envmix_clamp, envmix_gains and envmix_buffer.
    auto step = [&](__m128i& volume_int, __m128i& volume_frac, int rate_high_lane) {
        volume_frac = held::vaddc(acc, vector_flags, volume_frac, element(vol_v, 8 + rate_high_lane + 1));
        volume_int = held::vadd(acc, vector_flags, volume_int, element(vol_v, 8 + rate_high_lane));
    };
    // The rates lie above every buffer and the state this loop stores, so
    // their signs hold for the whole command.
    const bool left_falls = (int16_t)dmem_read_u16(left_volume_rate) < 0;
    const bool right_falls = (int16_t)dmem_read_u16(right_volume_rate) < 0;
    static_assert(wet_right + frame_groups * 16 <= state_scratch && state_scratch + 32 <= left_volume_rate);
    auto clamp = [&](__m128i& volume, bool falls, int target_lane) {
        if (falls) {
            volume = held::vge(acc, vector_flags, volume, element(vol_v, 8 + target_lane));
        } else {
            volume = held::vlt(acc, vector_flags, volume, element(vol_v, 8 + target_lane));
        }
    };
    auto gains = [&](__m128i volume) {
        // The accumulator is set again by the next buffer's vmulf.
        gain_dry_v = held::vmulf_result(volume, element(vol_v, 14));
        gain_wet_v = held::vmulf_result(volume, element(vol_v, 15));
    };
    // The input and the output offset start at a group and advance in groups,
    // so every buffer access here is an aligned quad.
    static_assert((main_buffer | dry_left | dry_right | wet_left | wet_right | state_scratch) % 16 == 0);
    // The accumulator of a buffer's mix is set again by the next one's; the
    // last mix of the command keeps it.
    auto mix_into = [&](uint32_t address, __m128i gain, bool keeps_accumulator) {
        buffer_v = held::lqv_aligned(address);
        if (keeps_accumulator) {
            buffer_v = held::vmulf(acc, buffer_v, element(K_v, 13));
            buffer_v = held::vmacf(acc, input_v, gain);
        } else {
            buffer_v = held::vmulf_vmacf_result(buffer_v, element(K_v, 13), input_v, gain);
        }
        held::sqv_aligned(buffer_v, address);
    };
    for (; group != 0; group--) {
        step(right_int_v, right_frac_v, 4);
        clamp(left_int_v, left_falls, 0);
        clamp(right_int_v, right_falls, 3);
        held::sqv_aligned(left_int_v, state_scratch);
        held::sqv_aligned(left_frac_v, state_scratch + 16);
        gains(left_int_v);
        input_v = held::lqv_aligned(input);
        mix_into(dry_left + output, gain_dry_v, false);
        mix_into(wet_left + output, gain_wet_v, false);
        step(left_int_v, left_frac_v, 1);
        gains(right_int_v);
        mix_into(dry_right + output, gain_dry_v, false);
        mix_into(wet_right + output, gain_wet_v, group == 1);
        input += 16;
        output += 16;
    }
    vu.vr[left_int] = left_int_v;
    vu.vr[left_frac] = left_frac_v;
    vu.vr[right_int] = right_int_v;
    vu.vr[right_frac] = right_frac_v;
    vu.vr[gain_dry] = gain_dry_v;
    vu.vr[gain_wet] = gain_wet_v;
    vu.vr[input_group] = input_v;
    vu.vr[buffer] = buffer_v;
    set_accumulator(vu, acc);
    set_flags(vu, vector_flags);
    input_register = input;
    output_register = output;
    group_register = group;
}

// The mixer's 23 groups; see adpcm_frames for the registers.
[[gnu::noinline]] void mix_groups(RspVectorUnit& vu, uint32_t& input_register, uint32_t& output_register,
                                  uint32_t& group_register) {
    using namespace mix_reg;
    uint32_t input = input_register, output = output_register, group;
    Accumulator acc = accumulator_of(vu);
    const __m128i K_v = vu.vr[K], gain_v = vu.vr[gain];
    __m128i out_v = vu.vr[out], in_v = vu.vr[in];
    for (group = 0; group < frame_groups; group++) {
        out_v = held::lqv(out_v, output);
        in_v = held::lqv(in_v, input);
        // Each group sets the whole accumulator again; the last one keeps it.
        if (group == frame_groups - 1) {
            out_v = held::vmulf(acc, out_v, element(K_v, 13));
            out_v = held::vmacf(acc, in_v, element(gain_v, 8));
        } else {
            out_v = held::vmulf_vmacf_result(out_v, element(K_v, 13), in_v, element(gain_v, 8));
        }
        held::sqv(out_v, output);
        input += 16;
        output += 16;
    }
    vu.vr[out] = out_v;
    vu.vr[in] = in_v;
    set_accumulator(vu, acc);
    input_register = input;
    output_register = output;
    group_register = group;
}

// Eight samples of each of two 16-byte-aligned buffers, alternating, left
// first. The halfword at DMEM a is host halfword a XOR 2: each pair of lanes
// arrives swapped, and output word i is host halfwords (right i, left i).
static_assert(dry_left % 16 == 0 && dry_right % 16 == 0 && main_buffer % 16 == 0);
static_assert(main_buffer + frame_groups * 32 <= dmem_size && dry_right + frame_groups * 16 <= dmem_size);
inline void interleave_eight(uint32_t left, uint32_t right, uint32_t output) {
    const __m128i left_v = _mm_load_si128((const __m128i*)(rsp_dmem + left));
    const __m128i right_v = _mm_load_si128((const __m128i*)(rsp_dmem + right));
    _mm_store_si128((__m128i*)(rsp_dmem + output), _mm_shuffle_epi32(_mm_unpacklo_epi16(right_v, left_v), 0xB1));
    _mm_store_si128((__m128i*)(rsp_dmem + output + 16), _mm_shuffle_epi32(_mm_unpackhi_epi16(right_v, left_v), 0xB1));
}

void report_unhandled_jump(uint32_t target, const char* file, int line, const uint32_t* r) {
    std::printf("Unhandled jump target 0x%04X in microcode aspMain, coming from [%s:%d]\n", target, file, line);
    std::printf("Register dump: r0  = %08X r1  = %08X r2  = %08X r3  = %08X r4  = %08X r5  = %08X r6  = %08X r7  = %08X\n"
                "               r8  = %08X r9  = %08X r10 = %08X r11 = %08X r12 = %08X r13 = %08X r14 = %08X r15 = %08X\n"
                "               r16 = %08X r17 = %08X r18 = %08X r19 = %08X r20 = %08X r21 = %08X r22 = %08X r23 = %08X\n"
                "               r24 = %08X r25 = %08X r26 = %08X r27 = %08X r28 = %08X r29 = %08X r30 = %08X r31 = %08X\n",
                r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8], r[9], r[10], r[11], r[12], r[13], r[14], r[15],
                r[16], r[17], r[18], r[19], r[20], r[21], r[22], r[23], r[24], r[25], r[26], r[27], r[28], r[29],
                r[30], r[31]);
}

} // namespace

int aspMain(uint8_t* rdram, [[maybe_unused]] uint32_t ucode_addr) {
    uint32_t r[32] = {};
    RspVectorUnit vu{};

    // The registers the list walk and the DMA keep their values in.
    uint32_t& dma_dmem = r[1];
    uint32_t& dma_guest = r[2];
    uint32_t& dma_length = r[3];
    uint32_t& w1 = r[25];
    uint32_t& w0 = r[26];
    uint32_t& list_remaining = r[27];
    uint32_t& list_address = r[28];
    uint32_t& command_pointer = r[29];
    uint32_t& chunk_counter = r[30];
    uint32_t& return_address = r[31];
    // Working registers of the commands. A dispatch straight to a
    // continuation point finds them as the last command left them.
    uint32_t& state_address = r[8];
    uint32_t& flags = r[9];
    uint32_t& count = r[10];
    uint32_t& input = r[11];
    uint32_t& output = r[12];
    uint32_t& pitch = r[13];
    uint32_t& group = r[14];
    uint32_t& address = r[15];
    uint32_t& value = r[16];
    uint32_t& end = r[17];

    uint32_t jump_target = 0;
    int jump_line = 0;
    // Host bookkeeping only: no microcode register, so not in the dump.
    uint32_t entries_without_command = 0;
#define JUMP(target)                  \
    do {                              \
        jump_target = (target);       \
        jump_line = __LINE__;         \
        goto dispatch;                \
    } while (0)
// A transfer through the DMA registers, and one that then returns to a
// continuation point.
#define DMA(transfer, dmem, guest, length_minus_one)                      \
    do {                                                                  \
        dma_dmem = (dmem);                                                \
        dma_guest = (guest);                                              \
        dma_length = (length_minus_one);                                  \
        transfer(rdram, dma_dmem, dma_guest, dma_length);                 \
    } while (0)
#define DMA_THEN(transfer, dmem, guest, length_minus_one, continuation)   \
    do {                                                                  \
        DMA(transfer, dmem, guest, length_minus_one);                     \
        return_address = (continuation);                                  \
        JUMP(return_address);                                             \
    } while (0)

    list_address = dmem_read_u32(task_data_ptr);
    list_remaining = dmem_read_u32(task_data_size);

load_chunk:
    entries_without_command = 0;
    // Unsigned: a size with bit 31 set must not become a 4 GiB transfer.
    chunk_counter = list_remaining > list_chunk_bytes ? list_chunk_bytes : list_remaining;
    DMA_THEN(dma_read, list_buffer, list_address, chunk_counter - 1, entry_list_loaded);

list_loaded:
    command_pointer = list_buffer;
fetch:
    if (++entries_without_command > endless_walk_entries) {
        std::fprintf(stderr,
                     "[WARN] aspMain: audio command list stopped after %u entries in a row that ran no command\n",
                     endless_walk_entries);
        // Not a finished list: the runner reports it as it reports a jump
        // into unknown code.
        return exit_unhandled_jump;
    }
    // The first command of a chunk runs without a look at the chunk counter.
    w0 = dmem_read_u32(command_pointer);
    w1 = dmem_read_u32(command_pointer + 4);
    list_address += 8;
    // The remaining length is signed to the walk, and a size with bit 31 set
    // is negative from the start: it must not wrap round to a positive length.
    list_remaining = (int32_t)list_remaining < INT32_MIN + 8 ? 0x80000000u : list_remaining - 8;
    JUMP((uint32_t)(int32_t)(int16_t)dmem_read_u16(dispatch_table + ((w0 >> 24) & 0x7F) * 2));

command_end:
    chunk_counter -= 8;
    entries_without_command = 0;
loop_head:
    command_pointer += 8;
    if ((int32_t)chunk_counter > 0) {
        goto fetch;
    }
chunk_end:
    if ((int32_t)list_remaining > 0) {
        goto load_chunk;
    }
    return exit_task_done;

clear:
    address = main_buffer + (w0 & 0xFFFF);
    count = w1 & 0xFFFF;
    vxor(vu, zero_reg, zero_reg, zero_reg, 0);
    do {
        sdv(vu, zero_reg, 0, address);
        sdv(vu, zero_reg, 0, address + 8);
        address += 16;
        count -= 16;
    } while ((int32_t)count > 0);
    goto command_end;

load:
    DMA_THEN(dma_read, main_buffer + (w0 & 0xFFF), w1, ((w0 >> 12) & 0xFFF) - 1, entry_load_done);

save:
    DMA_THEN(dma_write, main_buffer + (w0 & 0xFFF), w1, ((w0 >> 12) & 0xFFF) - 1, entry_save_done);

load_codebook:
    DMA_THEN(dma_read, codebook_area, w1, (w0 & 0xFFFF) - 1, entry_codebook_done);

set_volume:
    flags = (w0 >> 16) & 0xFF;
    value = w0 & 0xFFFF;
    if ((flags & 4) == 0) {
        dmem_write_u16(volume_block, (uint16_t)value);
        dmem_write_u32(left_volume_rate, w1);
    } else if ((flags & 2) == 0) {
        dmem_write_u16(volume_block + 6, (uint16_t)value);
        dmem_write_u32(right_volume_rate, w1);
    } else {
        dmem_write_u16(left_start_volume, (uint16_t)value);
        dmem_write_u32(dry_wet_gains, w1);
    }
    goto command_end;

interleave:
    input = dry_left;
    address = dry_right;
    output = main_buffer;
    // Halfword by halfword in the microcode; the buffers are fixed and
    // 16-byte aligned, so eight pairs at a time.
    for (group = 0; group < frame_groups * 8; group += 8) {
        interleave_eight(input, address, output);
        input += 16;
        address += 16;
        output += 32;
    }
    goto command_end;

move:
    input = main_buffer + (w0 & 0xFFFF);
    output = main_buffer + (w1 >> 16);
    end = input + (w1 & 0xFFFF);
    do {
        ldv(vu, move_reg, 0, input);
        ldv(vu, move_reg, 8, input + 8);
        sdv(vu, move_reg, 0, output);
        sdv(vu, move_reg, 8, output + 8);
        input += 16;
        output += 16;
    } while (input < end);
    goto command_end;

set_loop:
    dmem_write_u32(loop_state_word, w1 & 0xFFFFFF);
    goto command_end;

adpcm: {
    using namespace adpcm_reg;
    state_address = w0 & 0xFFFFFF;
    flags = w1 >> 28;
    count = (w1 >> 16) & 0xFFF;
    input = main_buffer + ((w1 >> 12) & 0xF);
    output = main_buffer + (w1 & 0xFFF);
    lqv(vu, K, 0, constant_c50);
    vxor(vu, mask_a, mask_a, mask_a, 0);
    vxor(vu, mask_b, mask_b, mask_b, 0);
    for (int j = 0; j < 7; j++) {
        vxor(vu, shift1 + j, shift1 + j, shift1 + j, 0);
    }
    ldv(vu, mask_a, 0, adpcm_masks);
    ldv(vu, mask_b, 8, adpcm_masks);
    ldv(vu, mult, 0, adpcm_multipliers);
    ldv(vu, mult, 8, adpcm_multipliers);
    if (flags & 1) {
        vxor(vu, prev, prev, prev, 0);
        sqv(vu, prev, 0, output);
        sqv(vu, prev, 0, output + 16);
        goto adpcm_decode;
    }
    address = (flags & 2) ? dmem_read_u32(loop_state_word) : state_address;
    DMA_THEN(dma_read, output, address, 31, entry_adpcm_state_loaded);
}

adpcm_state_loaded:
    lqv(vu, adpcm_reg::prev, 0, output + 16);
adpcm_decode: {
    using namespace adpcm_reg;
    if (count != 0) {
        output += 32;
        if (adpcm_masks_are_disjoint(vu)) {
            adpcm_frames<true>(vu, input, output, count, value, address);
        } else {
            adpcm_frames<false>(vu, input, output, count, value, address);
        }
    }
    DMA_THEN(dma_write, output, state_address, 31, entry_adpcm_done);
}

resample: {
    using namespace resample_reg;
    state_address = w0 & 0xFFFFFF;
    flags = w1 >> 30;
    pitch = (w1 >> 14) & 0xFFFF;
    input = main_buffer + ((w1 >> 2) & 0xFFF);
    output = (w1 & 3) ? second_buffer : main_buffer;
    vxor(vu, pos_int, pos_int, pos_int, 0);
    if (flags != 0) {
        vxor(vu, history, history, history, 0);
        value = 0;
    } else {
        DMA(dma_read, state_scratch, state_address, 15);
        ldv(vu, history, 0, state_scratch);
        value = dmem_read_u16(state_scratch + 8);
    }
    lqv(vu, one, 0, constant_c40);
    lqv(vu, step, 0, constant_c30);
    // Lane 0 carries the start fraction.
    mtc2(vu, params, 0, value);
    mtc2(vu, params, 4, input - 8);
    mtc2(vu, params, 6, resample_table);
    mtc2(vu, params, 8, pitch);
    mtc2(vu, params, 10, 64);
    vsub(vu, step, step, one, 0);
    vsub(vu, step, step, one, 0);
    lqv(vu, K, 0, constant_c50);
    lqv(vu, sel0, 0, constant_c60);
    lqv(vu, sel0 + 1, 0, constant_c70);
    lqv(vu, sel0 + 2, 0, constant_c80);
    lqv(vu, sel0 + 3, 0, constant_c90);
    vmudm(vu, scratch, one, params, 8);
    vmadm(vu, pos_int, step, params, 12);
    vmadn(vu, pos_frac, one, K, 8);
    // The history sits just before the input, where the first outputs read it.
    sdv(vu, history, 0, input - 8);
    lqv(vu, step, 0, constant_c30);
    if (resample_constants_are_plain(vu)) {
        resample_groups<true>(vu, output, group);
    } else {
        resample_groups<false>(vu, output, group);
    }
    // The record: the samples at the next output's position and its fraction.
    address = dmem_read_u16(resample_input_addresses);
    ldv(vu, scratch, 0, address);
    sdv(vu, scratch, 0, state_scratch);
    ssv(vu, pos_frac, 0, state_scratch + 8);
    DMA_THEN(dma_write, state_scratch, state_address, 15, entry_resample_done);
}

envmix: {
    using namespace envmix_reg;
    flags = (w0 >> 16) & 1;
    value = w0 & 0xFFFF;
    state_address = w1 & 0xFFFFFF;
    lqv(vu, K, 0, constant_c50);
    lqv(vu, ramp, 0, constant_ca0);
    lqv(vu, one, 0, constant_c40);
    vxor(vu, zero, zero, zero, 0);
    if (flags != 0) {
        goto envmix_volumes;
    }
    DMA_THEN(dma_read, state_scratch, state_address, 79, entry_envmix_state_loaded);
}

envmix_state_loaded:
    lqv(vu, envmix_reg::left_int, 0, state_scratch);
    lqv(vu, envmix_reg::left_frac, 0, state_scratch + 16);
    lqv(vu, envmix_reg::right_int, 0, state_scratch + 32);
    lqv(vu, envmix_reg::right_frac, 0, state_scratch + 48);
envmix_volumes: {
    using namespace envmix_reg;
    lqv(vu, vol, 0, volume_block);
    input = main_buffer;
    output = 0;
    group = frame_groups;
    if (flags != 0) {
        // The first group ramps from the start volumes in lane 7.
        vxor(vu, left_int, left_int, left_int, 0);
        lsv(vu, left_int, 14, left_start_volume);
        vxor(vu, left_frac, left_frac, left_frac, 0);
        vxor(vu, right_int, right_int, right_int, 0);
        mtc2(vu, right_int, 14, value);
        lqv(vu, envmix_reg::input_group, 0, input);
        vmudl(vu, scratch, ramp, vol, 10);
        vmadn(vu, scratch, ramp, vol, 9);
        vmadh(vu, left_int, one, left_int, 15);
        vmadn(vu, left_frac, one, zero, 8);
        vxor(vu, right_frac, right_frac, right_frac, 0);
        envmix_clamp(vu, left_int, left_volume_rate, 0);
        vmudl(vu, scratch, ramp, vol, 13);
        vmadn(vu, scratch, ramp, vol, 12);
        vmadh(vu, right_int, one, right_int, 15);
        vmadn(vu, right_frac, one, zero, 8);
        envmix_gains(vu, left_int);
        envmix_clamp(vu, right_int, right_volume_rate, 3);
        envmix_buffer(vu, dry_left, gain_dry);
        envmix_buffer(vu, wet_left, gain_wet);
        envmix_gains(vu, right_int);
        envmix_buffer(vu, dry_right, gain_dry);
        envmix_buffer(vu, wet_right, gain_wet);
        input += 16;
        output += 16;
        group -= 1;
    }
    envmix_step(vu, left_int, left_frac, 1);
    envmix_groups(vu, input, output, group);
    sqv(vu, right_int, 0, state_scratch + 32);
    sqv(vu, right_frac, 0, state_scratch + 48);
    sqv(vu, vol, 0, volume_block);
    DMA_THEN(dma_write, state_scratch, state_address, 79, entry_envmix_done);
}

mix: {
    using namespace mix_reg;
    input = main_buffer + (w1 >> 16);
    output = main_buffer + (w1 & 0xFFFF);
    lqv(vu, K, 0, constant_c50);
    mtc2(vu, gain, 0, w0);
    mix_groups(vu, input, output, group);
    goto command_end;
}

dispatch:
    switch ((jump_target & 0xFFF) | 0x1000) {
        case entry_list_loaded: goto list_loaded;
        case entry_loop_head: goto loop_head;
        case entry_chunk_end: goto chunk_end;
        case entry_command_end: goto command_end;
        case entry_clear: goto clear;
        case entry_load: goto load;
        case entry_load_done: goto command_end;
        case entry_save: goto save;
        case entry_save_done: goto command_end;
        case entry_load_codebook: goto load_codebook;
        case entry_codebook_done: goto command_end;
        case entry_set_volume: goto set_volume;
        case entry_interleave: goto interleave;
        case entry_move: goto move;
        case entry_set_loop: goto set_loop;
        case entry_adpcm: goto adpcm;
        case entry_adpcm_done: goto command_end;
        case entry_adpcm_state_loaded: goto adpcm_state_loaded;
        case entry_resample: goto resample;
        case entry_resample_done: goto command_end;
        case entry_envmix: goto envmix;
        case entry_envmix_state_loaded: goto envmix_state_loaded;
        case entry_envmix_done: goto command_end;
        case entry_mix: goto mix;
        default:
            report_unhandled_jump(jump_target, __FILE_NAME__, jump_line, r);
            return exit_unhandled_jump;
    }
#undef DMA_THEN
#undef DMA
#undef JUMP
}
