// Floating-point conversions of the game's formatted print: the class and
// binary exponent of a double, up to 19 decimal digits generated eight at a
// time, rounding at the precision, and the fixed or exponent layout.
#include <cmath>
#include <initializer_list>

#include "sdk/print_field.h"
#include "sdk/translated.h"

namespace {

using namespace zbc::game;
using namespace zbc::game::print;

constexpr int32_t class_not_a_number = 2;
constexpr int32_t class_infinity = 1;
constexpr int32_t class_zero = 0;
constexpr int32_t max_digits = 19;

bool is_general(uint8_t conversion) {
    return conversion == 'g' || conversion == 'G';
}

// Writes the field's main text and tail one character at a time.
class TextWriter {
public:
    TextWriter(uint8_t* rdram, uint32_t at) : rdram_(rdram), at_(at) {}
    void put(uint8_t c) { recomp::guest_write_u8(rdram_, at_ + length_++, c); }
    void copy(uint32_t source, int32_t count) {
        copy_bytes(rdram_, at_ + length_, source, count);
        length_ += count > 0 ? (uint32_t)count : 0;
    }
    int32_t length() const { return (int32_t)length_; }

private:
    uint8_t* rdram_;
    uint32_t at_;
    uint32_t length_ = 0;
};

} // namespace

RECOMP_FUNC void float_unscale(uint8_t* rdram, recomp_context* ctx) {
    uint32_t exponent_result = arg0(ctx);
    uint32_t value = arg1(ctx);
    uint32_t high = recomp::guest_read_u32(rdram, value);
    uint32_t exponent_field = (high >> 20) & 0x7FF;
    if (exponent_field == 0x7FF) {
        bool fraction = (high & 0xFFFFF) != 0 || recomp::guest_read_u32(rdram, value + 4) != 0;
        recomp::guest_write_u16(rdram, exponent_result, 0);
        set_result(ctx, (uint32_t)(fraction ? class_not_a_number : class_infinity));
        return;
    }
    if (exponent_field == 0) {
        // Zero and subnormal values have no significant digits.
        recomp::guest_write_u16(rdram, exponent_result, 0);
        set_result(ctx, (uint32_t)class_zero);
        return;
    }
    // The magnitude is brought into [1, 2) in place.
    recomp::guest_write_u32(rdram, value, (high & 0x800FFFFF) | (0x3FFu << 20));
    recomp::guest_write_u16(rdram, exponent_result, (uint16_t)(exponent_field - 1022));
    set_result(ctx, (uint32_t)-1);
}

RECOMP_FUNC void print_float(uint8_t* rdram, recomp_context* ctx) {
    // Frame: home slots, the exponent stack argument, the exponent result of
    // float_unscale, ldiv's record and the digit buffer.
    GuestFrame frame(ctx, 0x58);
    uint32_t exponent_result = frame.sp() + 20;
    uint32_t record = frame.sp() + 24;
    uint32_t buffer = frame.sp() + 32;
    PrintField field(rdram, arg0(ctx));
    uint8_t conversion = (uint8_t)arg1(ctx);

    int32_t precision = field.get(field_precision);
    if (precision < 0) {
        precision = 6;
    } else if (precision == 0 && is_general(conversion)) {
        precision = 1;
    }
    field.set(field_precision, precision);

    double value = read_double(rdram, field.address(field_value));
    call_routine(float_unscale, rdram, ctx, exponent_result, field.address(field_value));
    int32_t value_class = (int32_t)ctx->r2;
    if (value_class == class_not_a_number || value_class == class_infinity) {
        copy_bytes(rdram, field.text(), value_class == class_not_a_number ? not_a_number_text : infinity_text, 3);
        field.set(field_text_count, 3);
        return;
    }

    uint32_t digits = buffer + 1;
    int32_t significant = 0;
    int32_t decimal_exponent = 0;
    if (value_class != class_zero) {
        double v = std::fabs(value);
        int32_t binary_exponent = (int16_t)recomp::guest_read_u16(rdram, exponent_result);
        int32_t e = binary_exponent * 30103 / 100000 - 4;
        if (e < 0) {
            int32_t n = (-e + 3) & ~3;
            e = -n;
            for (uint32_t bit = 0; n != 0; bit++, n >>= 1) {
                if (n & 1) {
                    v *= read_double(rdram, decimal_shift_factors + 8 * bit);
                }
            }
        } else if (e > 0) {
            e &= ~3;
            double factor = read_double(rdram, divisor_start);
            for (uint32_t bit = 0, n = (uint32_t)e; n != 0; bit++, n >>= 1) {
                if (n & 1) {
                    factor *= read_double(rdram, decimal_shift_factors + 8 * bit);
                }
            }
            v /= factor;
        }

        int32_t wanted = wrapping_add(precision, conversion == 'f' ? e + 10 : 6);
        if (wanted > max_digits) {
            wanted = max_digits;
        }
        recomp::guest_write_u8(rdram, buffer, '0');
        uint32_t end = digits;
        while (wanted > 0 && v > 0) {
            int32_t group = TRUNC_W_D(v);
            wanted -= 8;
            if (wanted > 0) {
                v = (v - group) * read_double(rdram, next_digits_factor);
            }
            for (uint32_t i = 8; i-- > 0;) {
                call_routine(game_ldiv, rdram, ctx, record, (uint32_t)group, 10);
                group = (int32_t)recomp::guest_read_u32(rdram, record);
                recomp::guest_write_u8(rdram, end + i, (uint8_t)('0' + recomp::guest_read_u32(rdram, record + 4)));
            }
            end += 8;
        }

        int32_t generated = (int32_t)(end - digits);
        decimal_exponent = e + 7;
        while (generated > 0 && recomp::guest_read_u8(rdram, digits) == '0') {
            digits++;
            generated--;
            decimal_exponent--;
        }

        significant = wrapping_add(precision, conversion == 'f' ? decimal_exponent + 1
                                              : is_general(conversion) ? 0 : 1);
        if (significant > generated) {
            significant = generated;
        }
        if (significant > 0) {
            auto digit_at = [&](int32_t i) { return recomp::guest_read_u8(rdram, digits + (uint32_t)i); };
            uint8_t dropped = significant < generated && digit_at(significant) >= '5' ? '9' : '0';
            while (significant > 0 && digit_at(significant - 1) == dropped) {
                significant--;
            }
            if (dropped == '9') {
                if (significant == 0) {
                    // Every kept digit carried: the character before them
                    // (a '0') becomes the first digit.
                    digits--;
                    significant = 1;
                    decimal_exponent++;
                }
                uint32_t last = digits + (uint32_t)significant - 1;
                recomp::guest_write_u8(rdram, last, (uint8_t)(recomp::guest_read_u8(rdram, last) + 1));
            }
        }
    }

    recomp::guest_write_u32(rdram, frame.sp() + 16, (uint32_t)decimal_exponent);
    call_routine(print_float_digits, rdram, ctx, field.address(0), conversion, digits, (uint32_t)significant);
}

RECOMP_FUNC void print_float_digits(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x30);
    PrintField field(rdram, arg0(ctx));
    uint8_t conversion = (uint8_t)arg1(ctx);
    uint32_t digits = arg2(ctx);
    int32_t significant = (int16_t)arg3(ctx);
    int32_t exponent = (int16_t)recomp::guest_read_u32(rdram, frame.caller_slot(16));
    int32_t precision = field.get(field_precision);
    bool alternate = (field.flags() & flag_alternate) != 0;
    TextWriter text(rdram, field.text());
    int32_t text_zeros = 0;
    int32_t tail_count = 0;
    int32_t tail_zeros = 0;

    if (significant <= 0) {
        digits = no_digit_text;
        significant = 1;
    }

    if (conversion == 'f' || (is_general(conversion) && exponent >= -4 && exponent < precision)) {
        exponent++;
        if (is_general(conversion)) {
            if (!alternate && significant < precision) {
                precision = significant;
            }
            precision = wrapping_sub(precision, exponent);
            if (precision < 0) {
                precision = 0;
            }
        }
        bool point = precision > 0 || alternate;
        if (exponent <= 0) {
            text.put('0');
            if (point) {
                text.put('.');
            }
            if (precision < -exponent) {
                exponent = -precision;
            }
            text_zeros = -exponent;
            precision += exponent;
            if (significant > precision) {
                significant = precision;
            }
            tail_count = significant;
            copy_bytes(rdram, field.text() + (uint32_t)text.length(), digits, significant);
            tail_zeros = precision - significant;
        } else if (significant < exponent) {
            text.copy(digits, significant);
            text_zeros = exponent - significant;
            if (point) {
                recomp::guest_write_u8(rdram, field.text() + (uint32_t)text.length(), '.');
                tail_count = 1;
            }
            tail_zeros = precision;
        } else {
            text.copy(digits, exponent);
            if (point) {
                text.put('.');
            }
            int32_t fraction = significant - exponent < precision ? significant - exponent : precision;
            text.copy(digits + (uint32_t)exponent, fraction);
            text_zeros = precision - fraction;
        }
    } else {
        if (is_general(conversion)) {
            precision = (precision < significant ? precision : significant) - 1;
            if (precision < 0) {
                precision = 0;
            }
            conversion = conversion == 'g' ? 'e' : 'E';
        }
        text.put(recomp::guest_read_u8(rdram, digits));
        if (precision > 0 || alternate) {
            text.put('.');
        }
        if (precision > 0) {
            int32_t fraction = significant - 1 < precision ? significant - 1 : precision;
            text.copy(digits + 1, fraction);
            text_zeros = precision - fraction;
        }
        TextWriter tail(rdram, field.text() + (uint32_t)text.length());
        tail.put(conversion);
        tail.put(exponent >= 0 ? '+' : '-');
        int32_t magnitude = exponent >= 0 ? exponent : -exponent;
        if (magnitude >= 1000) {
            tail.put((uint8_t)('0' + magnitude / 1000));
        }
        if (magnitude >= 100) {
            tail.put((uint8_t)('0' + magnitude / 100 % 10));
        }
        tail.put((uint8_t)('0' + magnitude / 10 % 10));
        tail.put((uint8_t)('0' + magnitude % 10));
        tail_count = tail.length();
    }

    field.set(field_text_count, text.length());
    field.set(field_text_zeros, text_zeros);
    field.set(field_tail_count, tail_count);
    field.set(field_tail_zeros, tail_zeros);
    if (field.zero_fill()) {
        int32_t length = 0;
        for (int32_t piece : {field.get(field_prefix_count), text.length(), text_zeros, tail_count, tail_zeros}) {
            length = wrapping_add(length, piece);
        }
        if (length < field.get(field_width)) {
            field.set(field_prefix_zeros, wrapping_sub(field.get(field_width), length));
        }
    }
}
