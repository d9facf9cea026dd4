// The game's formatted print: sprintf, its format walker and the conversion of
// one field into prefix, text and tail pieces with their zero pads.
#include "sdk/print_field.h"
#include "sdk/translated.h"

namespace {

using namespace zbc::game;
using namespace zbc::game::print;

constexpr uint32_t print_out_to_buffer_vram = 0x80066CF8;
constexpr uint32_t print_format_frame_size = 136;
constexpr uint32_t field_frame_offset = 16;
constexpr uint32_t prefix_frame_offset = 72;
constexpr int32_t pad_piece = 32;

bool is_digit(uint8_t c) {
    return c >= '0' && c <= '9';
}

// Position of c in a zero-terminated table of the game's data, or -1. The
// terminator itself is never a match here: a format that ends inside a
// conversion stops instead of walking on behind its end.
int32_t table_index(const uint8_t* rdram, uint32_t table, uint8_t c) {
    if (c == 0) {
        return -1;
    }
    for (int32_t i = 0;; i++) {
        uint8_t entry = recomp::guest_read_u8(rdram, table + (uint32_t)i);
        if (entry == 0) {
            return -1;
        }
        if (entry == c) {
            return i;
        }
    }
}

// The variable arguments: the word at argument_slot points at the next one;
// each fetch aligns it to the value's size first.
uint32_t fetch_word(uint8_t* rdram, uint32_t argument_slot) {
    uint32_t at = (recomp::guest_read_u32(rdram, argument_slot) + 3) & ~3u;
    recomp::guest_write_u32(rdram, argument_slot, at + 4);
    return recomp::guest_read_u32(rdram, at);
}

uint64_t fetch_doubleword(uint8_t* rdram, uint32_t argument_slot) {
    uint32_t at = (recomp::guest_read_u32(rdram, argument_slot) + 7) & ~7u;
    recomp::guest_write_u32(rdram, argument_slot, at + 8);
    return recomp::guest_read_u64(rdram, at);
}

uint64_t sign_extend(uint32_t word) {
    return (uint64_t)(int64_t)(int32_t)word;
}

// A width or precision written in digits: digits past the point where the value
// exceeds 998 are skipped.
int32_t read_decimal(const uint8_t* rdram, uint32_t& format) {
    int32_t value = 0;
    for (; is_digit(recomp::guest_read_u8(rdram, format)); format++) {
        if (value < 999) {
            value = value * 10 + (recomp::guest_read_u8(rdram, format) - '0');
        }
    }
    return value;
}

// The prefix buffer fills one character at a time.
class Prefix {
public:
    Prefix(uint8_t* rdram, uint32_t buffer) : rdram_(rdram), buffer_(buffer) {}
    void put(uint8_t c) { recomp::guest_write_u8(rdram_, buffer_ + count_++, c); }
    uint32_t end() const { return buffer_ + count_; }
    uint32_t count() const { return count_; }

private:
    uint8_t* rdram_;
    uint32_t buffer_;
    uint32_t count_ = 0;
};

void put_sign(Prefix& prefix, bool negative, uint32_t flags) {
    if (negative) {
        prefix.put('-');
    } else if (flags & flag_plus) {
        prefix.put('+');
    } else if (flags & flag_space) {
        prefix.put(' ');
    }
}

// Calls the output routine through the function table; its result becomes
// the next output argument, and 0 means stop.
class Output {
public:
    Output(uint8_t* rdram, recomp_context* ctx, uint32_t routine, uint32_t argument, PrintField field)
        : rdram_(rdram), ctx_(ctx), routine_(routine), argument_(argument), field_(field) {}

    bool emit(uint32_t characters, int32_t count) {
        call_routine(LOOKUP_FUNC(routine_), rdram_, ctx_, argument_, characters, (uint32_t)count);
        argument_ = (uint32_t)ctx_->r2;
        if (argument_ == 0) {
            return false;
        }
        field_.set(field_count, wrapping_add(field_.get(field_count), count));
        return true;
    }

    // A piece that is empty or negative outputs nothing.
    bool emit_piece(uint32_t characters, int32_t count) {
        return count <= 0 || emit(characters, count);
    }

    bool emit_pad(uint32_t pad_text, int32_t count) {
        for (; count > 0; count -= pad_piece) {
            if (!emit(pad_text, count < pad_piece ? count : pad_piece)) {
                return false;
            }
        }
        return true;
    }

private:
    uint8_t* rdram_;
    recomp_context* ctx_;
    uint32_t routine_;
    uint32_t argument_;
    PrintField field_;
};

bool emit_field(Output& out, PrintField field, uint32_t prefix) {
    int32_t width_pad = field.get(field_width);
    uint32_t text = field.text();
    int32_t text_count = field.get(field_text_count);
    bool left = (field.flags() & flag_left) != 0;
    return (left || out.emit_pad(width_pad_text, width_pad)) &&
           out.emit_piece(prefix, field.get(field_prefix_count)) &&
           out.emit_pad(zero_pad_text, field.get(field_prefix_zeros)) &&
           out.emit_piece(text, text_count) &&
           out.emit_pad(zero_pad_text, field.get(field_text_zeros)) &&
           out.emit_piece(text + (uint32_t)text_count, field.get(field_tail_count)) &&
           out.emit_pad(zero_pad_text, field.get(field_tail_zeros)) &&
           (!left || out.emit_pad(width_pad_text, width_pad));
}

int32_t field_length(PrintField field) {
    int32_t length = 0;
    for (uint32_t offset = field_prefix_count; offset <= field_tail_zeros; offset += 4) {
        length = wrapping_add(length, field.get(offset));
    }
    return length;
}

} // namespace

RECOMP_FUNC void game_sprintf(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t destination = arg0(ctx);
    recomp::guest_write_u32(rdram, frame.caller_slot(4), arg1(ctx));
    recomp::guest_write_u32(rdram, frame.caller_slot(8), arg2(ctx));
    recomp::guest_write_u32(rdram, frame.caller_slot(12), arg3(ctx));
    call_routine(print_format, rdram, ctx, print_out_to_buffer_vram, destination, arg1(ctx), frame.caller_slot(8));
    int32_t length = (int32_t)ctx->r2;
    if (length >= 0) {
        recomp::guest_write_u8(rdram, destination + (uint32_t)length, 0);
    }
    set_result(ctx, (uint32_t)length);
}

RECOMP_FUNC void print_out_to_buffer(uint8_t* rdram, recomp_context* ctx) {
    uint32_t destination = arg0(ctx);
    uint32_t count = arg2(ctx);
    game_memcpy(rdram, ctx);
    set_result(ctx, destination + count);
}

RECOMP_FUNC void print_format(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, print_format_frame_size);
    PrintField field(rdram, frame.sp() + field_frame_offset);
    uint32_t prefix = frame.sp() + prefix_frame_offset;
    uint32_t argument_slot = frame.caller_slot(12);
    recomp::guest_write_u32(rdram, argument_slot, arg3(ctx));
    uint32_t format = arg2(ctx);
    Output out(rdram, ctx, arg0(ctx), arg1(ctx), field);
    field.set(field_count, 0);
    auto finish = [&] { set_result(ctx, (uint32_t)field.get(field_count)); };

    for (;;) {
        uint32_t run = format;
        while (recomp::guest_read_u8(rdram, format) != 0 && recomp::guest_read_u8(rdram, format) != '%') {
            format++;
        }
        if (format != run && !out.emit(run, (int32_t)(format - run))) {
            return finish();
        }
        if (recomp::guest_read_u8(rdram, format) == 0) {
            return finish();
        }
        format++;

        uint32_t flags = 0;
        for (int32_t i; (i = table_index(rdram, flag_characters, recomp::guest_read_u8(rdram, format))) >= 0;
             format++) {
            flags |= recomp::guest_read_u32(rdram, flag_bits + 4 * (uint32_t)i);
        }

        int32_t width;
        if (recomp::guest_read_u8(rdram, format) == '*') {
            width = (int32_t)fetch_word(rdram, argument_slot);
            if (width < 0) {
                // The lowest int stays negative, as the console's negation leaves it.
                width = wrapping_sub(0, width);
                flags |= flag_left;
            }
            format++;
        } else {
            width = read_decimal(rdram, format);
        }

        int32_t precision = -1;
        if (recomp::guest_read_u8(rdram, format) == '.') {
            format++;
            if (recomp::guest_read_u8(rdram, format) == '*') {
                precision = (int32_t)fetch_word(rdram, argument_slot);
                format++;
            } else {
                precision = read_decimal(rdram, format);
            }
        }

        uint8_t qualifier = 0;
        if (table_index(rdram, qualifier_characters, recomp::guest_read_u8(rdram, format)) >= 0) {
            qualifier = recomp::guest_read_u8(rdram, format++);
            if (qualifier == 'l' && recomp::guest_read_u8(rdram, format) == 'l') {
                qualifier = 'L';
                format++;
            }
        }

        uint8_t conversion = recomp::guest_read_u8(rdram, format);
        if (conversion == 0) {
            return finish();
        }
        field.set(field_flags, (int32_t)flags);
        field.set(field_width, width);
        field.set(field_precision, precision);
        recomp::guest_write_u8(rdram, field.address(field_qualifier), qualifier);
        call_routine(func_8006A1E0, rdram, ctx, field.address(0), argument_slot, conversion, prefix);
        field.set(field_width, wrapping_sub(field.get(field_width), field_length(field)));
        if (!emit_field(out, field, prefix)) {
            return finish();
        }
        format++;
    }
}

RECOMP_FUNC void func_8006A1E0(uint8_t* rdram, recomp_context* ctx) {
    PrintField field(rdram, arg0(ctx));
    uint32_t argument_slot = arg1(ctx);
    uint8_t conversion = (uint8_t)arg2(ctx);
    Prefix prefix(rdram, arg3(ctx));
    for (uint32_t offset = field_prefix_count; offset <= field_tail_zeros; offset += 4) {
        field.set(offset, 0);
    }
    uint8_t qualifier = field.qualifier();
    uint32_t flags = field.flags();
    auto fetch_integer = [&] {
        return qualifier == 'L' ? fetch_doubleword(rdram, argument_slot)
                                : sign_extend(fetch_word(rdram, argument_slot));
    };
    // The numeric text starts behind the prefix written so far.
    auto convert = [&](uint64_t value, recomp_func_t* digits, uint8_t as) {
        field.set_value(value);
        field.set(field_text, (int32_t)prefix.end());
        field.set(field_prefix_count, (int32_t)prefix.count());
        call_routine(digits, rdram, ctx, field.address(0), as);
    };

    switch (conversion) {
        case 'd':
        case 'i': {
            uint64_t value = fetch_integer();
            if (qualifier == 'h') {
                value = (uint64_t)(int64_t)(int16_t)value;
            }
            put_sign(prefix, (int64_t)value < 0, flags);
            convert(value, print_integer, conversion);
            return;
        }
        case 'o':
        case 'u':
        case 'x':
        case 'X': {
            uint64_t value = fetch_integer();
            if (qualifier == 'h') {
                value &= 0xFFFF;
            } else if (qualifier == 0) {
                value &= 0xFFFFFFFF;
            }
            if (flags & flag_alternate) {
                prefix.put('0');
                if (conversion == 'x' || conversion == 'X') {
                    prefix.put(conversion);
                }
            }
            convert(value, print_integer, conversion);
            return;
        }
        case 'e':
        case 'E':
        case 'f':
        case 'g':
        case 'G': {
            uint64_t value = fetch_doubleword(rdram, argument_slot);
            put_sign(prefix, (value >> 63) != 0, flags);
            convert(value, print_float, conversion);
            return;
        }
        case 'n': {
            uint32_t target = fetch_word(rdram, argument_slot);
            int32_t count = field.get(field_count);
            if (qualifier == 'h') {
                recomp::guest_write_u16(rdram, target, (uint16_t)count);
            } else if (qualifier == 'L') {
                recomp::guest_write_u64(rdram, target, (uint64_t)(uint32_t)count);
            } else {
                recomp::guest_write_u32(rdram, target, (uint32_t)count);
            }
            return;
        }
        case 'p':
            convert(sign_extend(fetch_word(rdram, argument_slot)), print_integer, 'x');
            return;
        case 's': {
            uint32_t text = fetch_word(rdram, argument_slot);
            field.set(field_text, (int32_t)text);
            call_routine(game_strlen, rdram, ctx, text);
            int32_t length = (int32_t)ctx->r2;
            int32_t precision = field.get(field_precision);
            field.set(field_text_count, precision >= 0 && precision < length ? precision : length);
            return;
        }
        case 'c':
            prefix.put((uint8_t)fetch_word(rdram, argument_slot));
            break;
        default:
            // "%" and every character the table does not list print themselves.
            prefix.put(conversion);
            break;
    }
    field.set(field_prefix_count, (int32_t)prefix.count());
}

RECOMP_FUNC void print_integer(uint8_t* rdram, recomp_context* ctx) {
    // Frame: home slots, the divisor stack argument of lldiv, the digit buffer
    // and lldiv's record.
    GuestFrame frame(ctx, 0x50);
    constexpr uint32_t buffer_size = 24;
    uint32_t buffer = frame.sp() + 24;
    uint32_t record = frame.sp() + 48;
    PrintField field(rdram, arg0(ctx));
    uint8_t conversion = (uint8_t)arg1(ctx);
    uint32_t digits = conversion == 'X' ? upper_digit_characters : digit_characters;
    uint32_t base = conversion == 'o' ? 8 : (conversion == 'x' || conversion == 'X') ? 16 : 10;
    auto digit = [&](uint64_t value) { return recomp::guest_read_u8(rdram, digits + (uint32_t)value); };

    uint64_t number = field.value();
    if ((conversion == 'd' || conversion == 'i') && (int64_t)number < 0) {
        number = ~number + 1;
    }
    int32_t precision = field.get(field_precision);
    uint32_t position = buffer_size;
    if (number != 0 || precision != 0) {
        call_routine(remainder_u64, rdram, ctx, (uint32_t)(number >> 32), (uint32_t)number, 0, base);
        recomp::guest_write_u8(rdram, buffer + --position, digit(result64(ctx)));
    }
    call_routine(divide_u64, rdram, ctx, (uint32_t)(number >> 32), (uint32_t)number, 0, base);
    field.set_value(result64(ctx));
    recomp::guest_write_u64(rdram, frame.sp() + 16, base);
    while ((int64_t)field.value() > 0 && position > 0) {
        uint64_t value = field.value();
        call_routine(game_lldiv, rdram, ctx, record, 0, (uint32_t)(value >> 32), (uint32_t)value);
        field.set_value(recomp::guest_read_u64(rdram, record));
        recomp::guest_write_u8(rdram, buffer + --position, digit(recomp::guest_read_u64(rdram, record + 8)));
    }

    int32_t text_count = (int32_t)(buffer_size - position);
    field.set(field_text_count, text_count);
    call_routine(game_memcpy, rdram, ctx, field.text(), buffer + position, (uint32_t)text_count);
    if (text_count < precision) {
        field.set(field_prefix_zeros, precision - text_count);
    }
    if (precision < 0 && field.zero_fill()) {
        int32_t fill = field.get(field_width) - field.get(field_prefix_count) - field.get(field_prefix_zeros) -
                       text_count;
        if (fill > 0) {
            field.set(field_prefix_zeros, field.get(field_prefix_zeros) + fill);
        }
    }
}
