#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "game_fixture.h"
#include "game_print.h"
#include "guest_table.h"

namespace {

using namespace zbc::test;

constexpr uint32_t sprintf_vram = game_sprintf_vram;
constexpr uint32_t print_format_vram = game_print_format_vram;
constexpr uint32_t destination = 0x80200000;
constexpr uint32_t format_text = 0x80210000;
constexpr uint32_t string_argument = 0x80220000;
constexpr uint32_t count_target = 0x80230000;

// Decimal and hexadecimal digits as the planted tables spell them.
std::string dec(const std::string& digits) {
    std::string out;
    for (char c : digits) {
        out += (char)('A' + (c - '0'));
    }
    return out;
}

std::string hex(const std::string& digits, bool upper = false) {
    std::string out;
    for (char c : digits) {
        int v = c <= '9' ? c - '0' : c - 'a' + 10;
        out += (char)((upper ? 'a' : 'A') + v);
    }
    return out;
}

// Argument words after the destination and the format: doubles and 64-bit
// values take an aligned pair, as the caller lays them out.
class Args {
public:
    Args& i(uint32_t value) { words_.push_back(value); return *this; }
    Args& l(uint64_t value) { align(); words_.push_back((uint32_t)(value >> 32)); words_.push_back((uint32_t)value); return *this; }
    Args& d(double value) { return l(double_bits(value)); }
    const std::vector<uint32_t>& words() const { return words_; }

private:
    void align() {
        if ((words_.size() + 2) % 2 != 0) {
            words_.push_back(0);
        }
    }
    std::vector<uint32_t> words_;
};

class Print : public GameTest {
public:
    void SetUp() override {
        plant_print_tables(mem);
        mem.fill(destination, 0x1000, 0xEE);
        mem.write_cstring(string_argument, "blokko");
    }

    std::string print(const std::string& format, const Args& args = Args()) {
        mem.write_cstring(format_text, format);
        recomp_context ctx = make_call_context(rdram(), {destination, format_text});
        uint32_t sp = (uint32_t)ctx.r29;
        const std::vector<uint32_t>& words = args.words();
        for (size_t n = 0; n < words.size(); n++) {
            if (n < 2) {
                (&ctx.r6)[n] = (gpr)(int64_t)(int32_t)words[n];
            } else {
                mem.set_u32(sp + 16 + 4 * (uint32_t)(n - 2), words[n]);
            }
        }
        find_function_for_vram((int32_t)sprintf_vram)(rdram(), &ctx);
        std::string text = mem.read_cstring(destination, 0x4000);
        EXPECT_EQ((uint32_t)ctx.r29, sp) << "stack pointer restored";
        EXPECT_EQ((int32_t)ctx.r2, (int32_t)text.size()) << format;
        return text;
    }
};

struct Case {
    const char* format;
    Args args;
    std::string expected;
};

void expect_cases(Print& test, std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        EXPECT_EQ(test.print(c.format, c.args), c.expected) << "format " << c.format;
    }
}

TEST_F(Print, LiteralsPercentAndUnknownConversions) {
    expect_cases(*this, {
        {"Zorvane Blokko", Args(), "Zorvane Blokko"},
        {"", Args(), ""},
        {"100%%", Args(), "100%"},
        {"%k", Args(), "k"},
        {"%5k", Args(), "____k"},
        {"%-3k|", Args(), "k__|"},
        {"%c%c", Args().i('o').i(0x100 + 'k'), "ok"},
        {"%05c", Args().i('x'), "____x"},
    });
}

TEST_F(Print, SignedDecimal) {
    expect_cases(*this, {
        {"%d", Args().i(0), "A"},
        {"%i", Args().i(1234), dec("1234")},
        {"%d", Args().i((uint32_t)-42), "-" + dec("42")},
        {"%05d", Args().i((uint32_t)-42), "-~~" + dec("42")},
        {"%-5d|", Args().i(42), dec("42") + "___|"},
        {"%5.3d", Args().i(7), "__~~" + dec("7")},
        {"%.0d", Args().i(0), ""},
        {"%5.0d", Args().i(0), "_____"},
        {"%+d", Args().i(5), "+" + dec("5")},
        {"%+ d", Args().i(5), "+" + dec("5")},
        {"% d", Args().i(5), " " + dec("5")},
        {"%d", Args().i(0x80000000), "-" + dec("2147483648")},
        {"%hd", Args().i(0x12345), dec("9029")},
        {"%hd", Args().i(0x8000), "-" + dec("32768")},
        {"%ld", Args().i((uint32_t)-7), "-" + dec("7")},
        {"%lld", Args().l((uint64_t)-1234567890123ll), "-" + dec("1234567890123")},
        {"%Ld", Args().l(std::numeric_limits<int64_t>::min()), "-" + dec("9223372036854775808")},
    });
}

TEST_F(Print, UnsignedOctalAndHexadecimal) {
    expect_cases(*this, {
        {"%u", Args().i((uint32_t)-1), dec("4294967295")},
        {"%lu", Args().i((uint32_t)-1), dec("18446744073709551615")},
        {"%llu", Args().l(std::numeric_limits<uint64_t>::max()), dec("18446744073709551615")},
        {"%x", Args().i((uint32_t)-1), hex("ffffffff")},
        {"%lx", Args().i((uint32_t)-1), hex("ffffffffffffffff")},
        {"%X", Args().i(0xBEEF), hex("beef", true)},
        {"%hx", Args().i(0x12345), hex("2345")},
        {"%o", Args().i(8), dec("10")},
        {"%#o", Args().i(0), "0" + dec("0")},
        {"%#o", Args().i(8), "0" + dec("10")},
        {"%#x", Args().i(0), "0x" + hex("0")},
        {"%#X", Args().i(255), "0X" + hex("ff", true)},
        {"%08x", Args().i(0xABC), "~~~~~" + hex("abc")},
        {"%p", Args().i(0x80001234), hex("ffffffff80001234")},
        {"%p", Args().i(0x1234), hex("1234")},
    });
}

TEST_F(Print, WidthsAndPrecisions) {
    expect_cases(*this, {
        // A digit is taken while the value is at most 998, the rest are
        // skipped: 10005 counts as 1000, 9995 as 999, 9985 as 9985.
        {"%10005d", Args().i(5), std::string(999, '_') + dec("5")},
        {"%9995d", Args().i(5), std::string(998, '_') + dec("5")},
        {"%9985d", Args().i(5), std::string(9984, '_') + dec("5")},
        {"%.9995d", Args().i(5), std::string(998, '~') + dec("5")},
        {"%*d", Args().i(4).i(7), "___" + dec("7")},
        {"%*d|", Args().i((uint32_t)-4).i(7), dec("7") + "___|"},
        {"%.*d", Args().i(3).i(7), "~~" + dec("7")},
        {"%.*d", Args().i((uint32_t)-1).i(7), dec("7")},
        {"%0*d", Args().i(4).i(7), "~~~" + dec("7")},
        {"%s", Args().i(string_argument), "blokko"},
        {"%.2s", Args().i(string_argument), "bl"},
        {"%.9s", Args().i(string_argument), "blokko"},
        {"%8s", Args().i(string_argument), "__blokko"},
        {"%-8s|", Args().i(string_argument), "blokko__|"},
        {"%08s", Args().i(string_argument), "__blokko"},
    });
}

TEST_F(Print, CountConversionStoresTheCharactersSoFar) {
    mem.fill(count_target, 16, 0xEE);
    EXPECT_EQ(print("ab%ncd", Args().i(count_target)), "abcd");
    EXPECT_EQ(mem.u32(count_target), 2u);
    mem.fill(count_target, 16, 0xEE);
    EXPECT_EQ(print("abc%hn", Args().i(count_target)), "abc");
    EXPECT_EQ(mem.u16(count_target), 3u);
    EXPECT_EQ(mem.u16(count_target + 2), 0xEEEEu) << "only the halfword is stored";
    EXPECT_EQ(print("abcd%lln", Args().i(count_target + 8)), "abcd");
    EXPECT_EQ(mem.u64(count_target + 8), 4u);
}

TEST_F(Print, FixedFloatingPoint) {
    expect_cases(*this, {
        {"%f", Args().d(1.5), "1.5~~~~~"},
        {"%.0f", Args().d(2.5), "3"},
        {"%.0f", Args().d(0.5), "0"},
        {"%.2f", Args().d(0.006), "0.~~"},
        {"%10.3f", Args().d(3.14159), "_____3.142"},
        {"%-8.1f|", Args().d(2.25), "2.3_____|"},
        {"%08.2f", Args().d(-1.5), "-~~~1.5~"},
        {"%#.0f", Args().d(3.0), "3."},
        // Zeros between the point and the first digit are zero pads.
        {"%.3f", Args().d(0.0625), "0.~63"},
        {"%.1f", Args().d(9.96), "1~.~"},
        {"%.1f", Args().d(123456.0), "123456.~"},
        {"%f", Args().d(0.1), "0.1~~~~~"},
        {"%f", Args().d(1e20), "1" + std::string(20, '~') + "." + std::string(6, '~')},
        {"%f", Args().d(-0.0), "-Z.~~~~~~"},
        {"%f", Args().d(1e-320), "Z.~~~~~~"},
    });
}

TEST_F(Print, ExponentAndGeneralFloatingPoint) {
    expect_cases(*this, {
        {"%e", Args().d(0.0), "Z.~~~~~~e+00"},
        {"%e", Args().d(123.456), "1.23456~e+02"},
        {"%.3e", Args().d(9.9996), "1.~~~e+01"},
        {"%.0e", Args().d(12345.0), "1e+04"},
        {"%+.1e", Args().d(0.5), "+5.~e-01"},
        {"%E", Args().d(1.0), "1.~~~~~~E+00"},
        {"%e", Args().d(1e100), "1.~~~~~~e+100"},
        {"%e", Args().d(1.5e-300), "1.5~~~~~e-300"},
        {"%g", Args().d(100000.0), "1~~~~~"},
        {"%g", Args().d(1000000.0), "1e+06"},
        {"%g", Args().d(0.0001), "0.~~~1"},
        {"%G", Args().d(0.00001), "1E-05"},
        {"%g", Args().d(2.5), "2.5"},
        // A precision of 0 means one significant digit.
        {"%.0g", Args().d(2.5), "3"},
        {"%.0g", Args().d(123.0), "1e+02"},
        {"%#.0G", Args().d(0.25), "0.3"},
        {"%#g", Args().d(2.5), "2.5~~~~"},
    });
}

TEST_F(Print, NonNumbersAndInfinities) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    expect_cases(*this, {
        {"%f", Args().d(nan), "QNA"},
        {"%e", Args().d(-nan), "-QNA"},
        {"%g", Args().d(inf), "INF"},
        {"%+f", Args().d(inf), "+INF"},
        {"%f", Args().d(-inf), "-INF"},
        {"%010f", Args().d(inf), "_______INF"},
    });
}

TEST_F(Print, MixedArgumentsKeepTheirAlignment) {
    EXPECT_EQ(print("%d %f %s %lld", Args().i(7).d(0.25).i(string_argument).l(5)),
              dec("7") + " 0.25~~~~ blokko " + dec("5"));
}

TEST_F(Print, AFormatEndingInsideAConversionStopsThere) {
    expect_cases(*this, {
        {"ab%", Args(), "ab"},
        {"ab%-5", Args(), "ab"},
        {"ab%5.2l", Args(), "ab"},
    });
}

// print_format with an output routine that takes the first two pieces only.
TEST_F(Print, AnOutputRoutineReturningZeroStopsThePrint) {
    constexpr uint32_t output_vram = 0x80400000;
    FakeFunction& output = install_fake(output_vram);
    output.behaves([&](uint8_t*, recomp_context* ctx) {
        ctx->r2 = output.call_count() <= 2 ? ctx->r4 + 1 : 0;
    });
    mem.write_cstring(format_text, "ab%dcd%d");
    mem.set_u32(0x80240000, 12);
    recomp_context ctx = call(print_format_vram, {output_vram, 0x1000, format_text, 0x80240000});
    ASSERT_EQ(output.call_count(), 3u);
    EXPECT_EQ(output.calls()[0].a0, 0x1000u);
    EXPECT_EQ(output.calls()[0].a2, 2u);
    EXPECT_EQ(output.calls()[1].a0, 0x1001u);
    EXPECT_EQ(mem.read_be_bytes(output.calls()[1].a1, 2), (std::vector<uint8_t>{'B', 'C'}));
    EXPECT_EQ(v0(ctx), 4u);
}

// Widths and precisions from "*" arguments reach the field arithmetic with
// any value; its sums wrap around as the console's do. Each of these prints
// would hand over some 2^31 characters, so a bounded output routine stops it
// and the start of the output is what is compared.
class WrappingPrint : public Print {
protected:
    static constexpr uint32_t arguments = 0x80250000;
    static constexpr size_t limit = 100;

    OutputSink sink{0x80400000, limit};

    // The output up to the limit, and the print's count (v0).
    std::pair<std::string, int32_t> print_bounded(const std::string& format, const Args& args) {
        mem.write_cstring(format_text, format);
        GuestTable table(rdram(), arguments);
        for (uint32_t word : args.words()) {
            table.u32(word);
        }
        int32_t count = sink.print(rdram(), format_text, arguments);
        EXPECT_TRUE(sink.stopped()) << format;
        return {sink.text(), count};
    }
};

TEST_F(WrappingPrint, TheLowestNegativeWidthStaysNegativeAndWrapsToAHugePad) {
    // -0x80000000 is 0x80000000 again: left-justified, and the pad of
    // 0x80000000 - 1 characters follows the digit.
    auto [text, count] = print_bounded("%*d", Args().i(0x80000000).i(5));
    EXPECT_EQ(text, dec("5") + std::string(96, '_'));
    EXPECT_EQ(sink.pieces(), (std::vector<uint32_t>{1, 32, 32, 32}));
    EXPECT_EQ(count, 97);
}

TEST_F(WrappingPrint, AHugePrecisionWrapsTheFieldLengthAndLeavesNoWidthPad) {
    // The field's length, 1 + 0x7FFFFFFE + 1, wraps to 0x80000000, so the
    // remaining width is negative and no width pad comes first.
    auto [text, count] = print_bounded("%.*d", Args().i(0x7FFFFFFF).i((uint32_t)-1));
    EXPECT_EQ(text, "-" + std::string(96, '~'));
    EXPECT_EQ(count, 97);
}

TEST_F(WrappingPrint, AHugeFloatingPointPrecisionWrapsTheDigitCounts) {
    // The digits wanted wrap below 0, so none are generated, and the count of
    // significant digits wraps to 0x80000003, whose low halfword (3) is what
    // the layout gets: three characters of the digit buffer as the stack left
    // it ('x' here), a zero pad, the point and 0x7FFFFFFF zero pads. Their
    // length wraps to 0x80000004, which leaves a width pad of 0x7FFFFFFC
    // first; with zero fill the zero pads wrap too and the width pad is 0.
    const struct {
        const char* format;
        std::string text;
        std::vector<uint32_t> pieces;
    } cases[] = {
        {"%.*f", std::string(96, '_'), {32, 32, 32}},
        {"%010.*f", "xxx~." + std::string(64, '~'), {3, 1, 1, 32, 32}},
    };
    for (const auto& c : cases) {
        mem.fill(test_stack_top - 0x400, 0x400, 'x');
        sink.clear();
        auto [text, count] = print_bounded(c.format, Args().i(0x7FFFFFFF).d(1.5));
        EXPECT_EQ(text, c.text) << c.format;
        EXPECT_EQ(sink.pieces(), c.pieces) << c.format;
        EXPECT_EQ(count, (int32_t)c.text.size()) << c.format;
    }
}

} // namespace
