// The reverb unit: its construction from the parameter table of the effect
// type, the delay-line transfers split at the line's end, the commands of one
// chunk and the run-time parameters.
#include <gtest/gtest.h>

#include "audio_synth.h"
#include "game_fixture.h"

namespace {

using namespace zbc::test;

using Words = std::vector<std::pair<uint32_t, uint32_t>>;

constexpr uint32_t fx_param = 0x8005FC00, fx_load_output = 0x8005FDF0, fx_load = 0x80060000, fx_save = 0x80060128,
                   fx_pull = 0x8005F8F0;
constexpr uint32_t own_table = 0x80470000;
constexpr uint32_t list = 0x80478000;

// Unit, section and record fields.
constexpr uint32_t unit_base = 0x14, unit_input = 0x18, unit_length = 0x1C, unit_sections = 0x20, unit_count = 0x24;
constexpr uint32_t d_input = 0, d_output = 4, d_ffcoef = 8, d_fbcoef = 10, d_gain = 12, d_rsinc = 16, d_rsval = 20,
                   d_rsdelta = 24, d_rsgain = 28, d_lp = 32, d_rs = 36;

class ReverbUnit : public GameTest {
protected:
    uint32_t unit() const {
        uint32_t bus = mem.u32(SynthScene::driver + 0x40);
        return mem.u32(bus + 0x20);
    }
    uint32_t section(uint32_t n) const { return mem.u32(unit() + unit_sections) + 40 * n; }

    Words commands(uint32_t from, uint32_t end) const {
        Words words;
        for (uint32_t at = from; at < end; at += 8) words.emplace_back(mem.u32(at), mem.u32(at + 4));
        return words;
    }
    static uint32_t phys(uint32_t vram) { return vram & 0x1FFFFFFF; }
};

TEST_F(ReverbUnit, EachEffectTypeReadsItsOwnTable) {
    struct Case {
        uint8_t type;
        uint32_t table;
    };
    for (Case c : {Case{1, 0x800A60C0}, Case{2, 0x800A6128}, Case{3, 0x800A61D8}, Case{4, 0x800A6200},
                   Case{5, 0x800A61B0}, Case{6, own_table}, Case{7, 0x800A6228}, Case{200, 0x800A6228}}) {
        SCOPED_TRACE(c.type);
        // Every table says which one it is by its line length.
        for (uint8_t t = 1; t <= 7; t++) {
            plant_reverb_table(rdram(), reverb_table_of_type(t), 0x100 + t, {});
        }
        plant_reverb_table(rdram(), own_table, 0x1FF, {{0, 0, 0, 0, 0, 0, 0, 0}});
        // A synthesizer of its own for each case.
        mem.set_u32(0x800A60B0, 0);
        mem.set_u32(0x800A60B4, 0);
        SynthScene scene(rdram(), 1, 4, c.type, own_table);
        EXPECT_EQ(mem.u32(unit() + unit_length), mem.u32(c.table + 4));
        EXPECT_EQ(mem.u8(unit() + unit_count), mem.u32(c.table));
        // The output stage runs the reverb, reached through the function table.
        EXPECT_EQ(mem.u32(mem.u32(SynthScene::driver + 0x3C) + 4), fx_pull);
        EXPECT_EQ(mem.u32(mem.u32(SynthScene::driver + 0x40) + 0x24), unit());
    }
}

TEST_F(ReverbUnit, SectionsTakeTheirWordsAndModulatedOrFilteredOnesTheirRecords) {
    plant_reverb_table(rdram(), reverb_table_of_type(1), 0x800,
                       {{0x10, 0x90, 0x1234, -0x2345, 0x3456, 0, 77, 0},
                        {0x20, 0x60, 0, 0, 0x100, 1500, 12, 0},
                        {0x300, 0x100, 0, 0, 0, 2000, 6, 0x2000}});
    // The heap holds a pattern, so the cleared line shows.
    mem.fill(SynthScene::heap_base, SynthScene::heap_length, 0x5A);
    SynthScene scene(rdram(), 1, 4, 1);
    uint32_t u = unit();
    uint32_t base = mem.u32(u + unit_base);
    EXPECT_EQ(mem.u32(u + unit_input), base);
    EXPECT_EQ(mem.u32(u + unit_length), 0x800u);
    for (uint32_t at = base; at < base + 0x1000; at += 4) ASSERT_EQ(mem.u32(at), 0u) << std::hex << at;

    uint32_t plain = section(0);
    EXPECT_EQ(mem.u32(plain + d_input), 0x10u);
    EXPECT_EQ(mem.u32(plain + d_output), 0x90u);
    EXPECT_EQ(mem.s16(plain + d_fbcoef), 0x1234);
    EXPECT_EQ(mem.s16(plain + d_ffcoef), -0x2345);
    EXPECT_EQ(mem.s16(plain + d_gain), 0x3456);
    EXPECT_EQ(mem.u32(plain + d_rs), 0u);
    EXPECT_EQ(mem.u32(plain + d_lp), 0u);

    uint32_t modulated = section(1);
    EXPECT_FLOAT_EQ(mem.f32(modulated + d_rsinc), (float)(2.0 * (double)(1500.0f / 1000.0f) / 44100.0));
    EXPECT_EQ(mem.f32(modulated + d_rsval), 1.0f);
    EXPECT_EQ(mem.u32(modulated + d_rsdelta), 0u);
    // depth / D × (output − input), D = 1000.
    EXPECT_FLOAT_EQ(mem.f32(modulated + d_rsgain), (float)(12.0 / 1000.0 * 64.0));
    uint32_t rs = mem.u32(modulated + d_rs);
    ASSERT_NE(rs, 0u);
    EXPECT_NE(mem.u32(rs + 0x14), 0u);
    EXPECT_EQ(mem.f32(rs + 0x20), 0.0f);
    EXPECT_EQ(mem.u32(rs + 0x24), 1u);
    EXPECT_EQ(mem.u32(modulated + d_lp), 0u);

    uint32_t filtered = section(2);
    // An output tap before the input tap: the span is moved up by E = 4096.
    EXPECT_FLOAT_EQ(mem.f32(filtered + d_rsgain), (float)(6.0 / 1000.0 * (double)(0x100 - 0x300 + 4096)));
    uint32_t lp = mem.u32(filtered + d_lp);
    ASSERT_NE(lp, 0u);
    EXPECT_EQ(mem.s16(lp), 0x2000);
    EXPECT_EQ(mem.u16(lp + 2), 0x3000u);
    EXPECT_EQ(mem.u32(lp + 44), 1u);
    EXPECT_NE(mem.u32(lp + 40), 0u);
}

// A unit of the test's own: the line at 0x80300000, 1000 samples long.
class LineTransfers : public ReverbUnit {
protected:
    static constexpr uint32_t own_unit = 0x80470100, line = 0x80300000, line_bytes = 2000;

    LineTransfers() {
        mem.set_u32(own_unit + unit_base, line);
        mem.set_u32(own_unit + unit_length, line_bytes / 2);
    }
    Words load(uint32_t p, uint32_t buf, uint32_t samples) {
        return commands(list, v0(call(fx_load, {own_unit, p, buf, samples, list})));
    }
    Words save(uint32_t p, uint32_t buf) { return commands(list, v0(call(fx_save, {own_unit, p, buf, list}))); }
};

TEST_F(LineTransfers, ATransferEndingAtTheLinesEndIsOneCommandAndOneSampleMoreSplits) {
    EXPECT_EQ(load(line + line_bytes - 0x100, 0x170, 0x80), (Words{{0x04100170, phys(line + line_bytes - 0x100)}}));
    EXPECT_EQ(load(line + line_bytes - 0x100, 0x170, 0x81),
              (Words{{0x04100170, phys(line + line_bytes - 0x100)}, {0x04002270, phys(line)}}));
    // A save is always one chunk of 0x170 bytes.
    EXPECT_EQ(save(line + line_bytes - 0x170, 0x7C0), (Words{{0x061707C0, phys(line + line_bytes - 0x170)}}));
    EXPECT_EQ(save(line + line_bytes - 0x100, 0x7C0),
              (Words{{0x061007C0, phys(line + line_bytes - 0x100)}, {0x060708C0, phys(line)}}));
}

TEST_F(LineTransfers, ATapBelowTheBaseMovesUpOneLineLength) {
    EXPECT_EQ(load(line - 0x20, 0x000, 0x10), (Words{{0x04020000, phys(line + line_bytes - 0x20)}}));
    EXPECT_EQ(load(line, 0x000, 0x10), (Words{{0x04020000, phys(line)}}));
}

// One chunk's reverb commands after the voices of the bus.
class ReverbChunk : public ReverbUnit {
protected:
    Words pull(SynthScene& scene, uint32_t clock = 0) {
        (void)scene;
        return commands(list, v0(call(fx_pull, {0, clock, list})));
    }
};

TEST_F(ReverbChunk, NoSectionStillWritesTheInputClearsTheOutputAndCopiesIt) {
    plant_reverb_table(rdram(), reverb_table_of_type(2), 0x400, {});
    SynthScene scene(rdram(), 1, 4, 2);
    uint32_t base = mem.u32(unit() + unit_base);
    Words expected = {{0x020007C0, 0x2E0},      {0x0C00DA83, 0x07C007C0}, {0x0C005A82, 0x093007C0},
                      {0x061707C0, phys(base)}, {0x02000930, 0x170},      {0x0A000930, 0x07C00170}};
    EXPECT_EQ(pull(scene), expected);
    EXPECT_EQ(mem.u32(unit() + unit_input), base + 0x170);
}

TEST_F(ReverbChunk, APlainSectionMixesForwardAndBackAndSavesBothTaps) {
    plant_reverb_table(rdram(), reverb_table_of_type(3), 0x400, {{0x40, 0x80, 0x1111, 0x2222, 0x3333, 0, 0, 0}});
    SynthScene scene(rdram(), 1, 4, 3);
    uint32_t base = mem.u32(unit() + unit_base), end = base + 0x800;
    // Both taps lie below the base: each moves up one line length, and the
    // loads of 0x170 bytes run past the end and split.
    uint32_t in = end - 0x80, out = end - 0x100;
    Words expected = {{0x020007C0, 0x2E0},
                      {0x0C00DA83, 0x07C007C0},
                      {0x0C005A82, 0x093007C0},
                      {0x061707C0, phys(base)},
                      {0x02000930, 0x170},
                      {0x04080000, phys(in)},
                      {0x040F0080, phys(base)},
                      {0x04100170, phys(out)},
                      {0x04070270, phys(base)},
                      {0x0C002222, 0x00000170},
                      {0x06100170, phys(out)},
                      {0x06070270, phys(base)},
                      {0x0C001111, 0x01700000},
                      {0x06080000, phys(in)},
                      {0x060F0080, phys(base)},
                      {0x06100170, phys(out)},
                      {0x06070270, phys(base)},
                      {0x0C003333, 0x01700930},
                      {0x0A000930, 0x07C00170}};
    EXPECT_EQ(pull(scene), expected);
}

TEST_F(ReverbChunk, ASectionReadingThePreviousOutputSwapsTheBuffersInsteadOfLoading) {
    // Section 1's input tap and section 0's output tap are both 0.
    plant_reverb_table(rdram(), reverb_table_of_type(4), 0x400,
                       {{0x40, 0, 0, 0, 0x100, 0, 0, 0}, {0, 0x20, 0, 0, 0x200, 0, 0, 0}});
    SynthScene scene(rdram(), 1, 4, 4);
    Words words = pull(scene);
    uint32_t base = mem.u32(unit() + unit_base);
    // Section 1 loads only its output tap, into the buffer section 0 read
    // its input into (A and B swapped); the tap lies 0x40 bytes before the
    // line's end, so the load and the save split.
    uint32_t tap = base + 0x800 - 0x40;
    Words tail(words.end() - 6, words.end());
    Words expected = {{0x04040000, phys(tap)},   {0x04130040, phys(base)}, {0x06040000, phys(tap)},
                      {0x06130040, phys(base)}, {0x0C000200, 0x00000930}, {0x0A000930, 0x07C00170}};
    EXPECT_EQ(tail, expected);
    // Section 0 loads its input tap into A (split too) before.
    EXPECT_EQ(words[5], std::make_pair(0x04080000u, phys(base + 0x800 - 0x80)));
}

TEST_F(ReverbChunk, TheInputPointerWrapsOnlyPastTheLinesEnd) {
    // A line of 2 × 184 samples: after two chunks the pointer sits exactly at
    // the end and stays; the third chunk wraps it.
    plant_reverb_table(rdram(), reverb_table_of_type(5), 2 * 184, {});
    SynthScene scene(rdram(), 1, 4, 5);
    uint32_t base = mem.u32(unit() + unit_base);
    pull(scene);
    pull(scene);
    EXPECT_EQ(mem.u32(unit() + unit_input), base + 0x2E0);
    Words third = pull(scene);
    EXPECT_EQ(third[3], std::make_pair(0x060007C0u, phys(base + 0x2E0)));
    EXPECT_EQ(third[4], std::make_pair(0x061707C0u, phys(base)));
    EXPECT_EQ(mem.u32(unit() + unit_input), base + 0x170);
}

TEST_F(ReverbChunk, AModulatedTapIsLoadedAtItsDriftAndResampled) {
    plant_reverb_table(rdram(), reverb_table_of_type(1), 0x800, {{0x20, 0x60, 0, 0, 0x100, 1500, 12, 0}});
    SynthScene scene(rdram(), 1, 4, 1);
    uint32_t d = section(0);
    uint32_t rs = mem.u32(d + d_rs);
    uint32_t state = mem.u32(rs + 0x14);
    mem.set_u32(d + d_rsval, float_bits(0.7f));
    mem.set_u32(d + d_rsdelta, (uint32_t)-3);
    mem.set_u32(rs + 0x20, float_bits(0.5f));
    uint32_t input = mem.u32(unit() + unit_base) + 0x400;
    mem.set_u32(unit() + unit_input, input);
    float v = 184.0f * mem.f32(d + d_rsinc) + 0.7f;
    float m = (float)((double)v - 0.5) * mem.f32(d + d_rsgain);
    uint32_t end = v0(call(fx_load_output, {unit(), d, 0x170, list}));
    Words words = commands(list, end);

    float q = (float)(int32_t)((double)(m / 64.0f) * 32768.0) / 32768.0f;
    float ratio = (float)(1.0 - (double)q);
    float f = ratio * 184.0f + 0.5f;
    int32_t count = (int32_t)f;
    uint32_t p = input + 2 * (uint32_t)(-3 - 0x60);
    uint32_t align = p & 6;
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0].first, 0x04000000u | ((2 * (uint32_t)(count + (int32_t)((p & 7) >> 1))) & 0xFFE) << 12 | 0x2E0);
    EXPECT_EQ(words[0].second, phys(p - align));
    EXPECT_EQ(words[1].first, 0x05000000u | (phys(state) & 0xFFFFFF));
    EXPECT_EQ(words[1].second, (0x2E0 | align) << 2 | ((uint32_t)(int32_t)(ratio * 32768.0f) & 0xFFFF) << 14 | 1u |
                                   1u << 30);
    EXPECT_EQ(mem.u32(rs + 0x24), 0u);
    EXPECT_FLOAT_EQ(mem.f32(rs + 0x20), f - (float)count);
    EXPECT_EQ(mem.s32(d + d_rsdelta), -3 + count - 184);
}

TEST_F(ReverbChunk, AFilteredSectionRunsThePoleFilterOnceFromAClearedState) {
    plant_reverb_table(rdram(), reverb_table_of_type(2), 0x800, {{0x20, 0x60, 0, 0, 0x100, 0, 0, 0x2000}});
    SynthScene scene(rdram(), 1, 4, 2);
    uint32_t lp = mem.u32(section(0) + d_lp);
    Words first = pull(scene);
    Words second = pull(scene);
    auto pole = [](const Words& words) {
        for (const auto& w : words) {
            if (w.first >> 24 == 0x0E) return w;
        }
        return std::make_pair(0u, 0u);
    };
    EXPECT_EQ(pole(first), std::make_pair(0x0E013000u, 0x01000000u | (phys(mem.u32(lp + 40)) & 0xFFFFFF)));
    EXPECT_EQ(pole(second).first, 0x0E003000u);
    // The coefficients are loaded before the filter.
    for (size_t i = 0; i < first.size(); i++) {
        if (first[i].first >> 24 == 0x0E) {
            EXPECT_EQ(first[i - 1], std::make_pair(0x0B000020u, phys(lp + 8)));
        }
    }
}

struct ParamCase {
    const char* name;
    int32_t number;
    int32_t value;
    uint32_t offset; // of the field in section 1
    uint32_t expected;
};

class ReverbParams : public ReverbUnit, public testing::WithParamInterface<ParamCase> {};

TEST_P(ReverbParams, ANumberSetsOneFieldOfOneSection) {
    plant_reverb_table(rdram(), reverb_table_of_type(1), 0x800,
                       {{0x20, 0x60, 0, 0, 0, 0, 0, 0}, {0x40, 0x1C0, 5, 6, 7, 1000, 10, 0x2000}});
    SynthScene scene(rdram(), 1, 4, 1);
    const ParamCase& c = GetParam();
    std::vector<uint8_t> before = mem.read_be_bytes(mem.u32(unit() + unit_sections), 80);
    mem.set_u32(0x80470200, (uint32_t)c.value);
    EXPECT_EQ(v0(call(fx_param, {unit(), (uint32_t)c.number, 0x80470200})), 0u);
    std::vector<uint8_t> after = mem.read_be_bytes(mem.u32(unit() + unit_sections), 80);
    if (c.offset == 0xFFFF) {
        EXPECT_EQ(after, before);
        return;
    }
    uint32_t at = section(1) + c.offset;
    uint32_t got = c.offset >= d_ffcoef && c.offset <= d_gain ? mem.u16(at) : mem.u32(at);
    EXPECT_EQ(got, c.expected);
    // Nothing else of the two sections changes.
    for (uint32_t b = 0; b < 80; b++) {
        uint32_t field_start = 40 + c.offset, width = c.offset >= d_ffcoef && c.offset <= d_gain ? 2 : 4;
        if (b >= field_start && b < field_start + width) continue;
        EXPECT_EQ(after[b], before[b]) << b;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fields, ReverbParams,
    testing::Values(ParamCase{"InputRoundedDown", 10, 0x77, d_input, 0x70},
                    ParamCase{"OutputRoundedDown", 11, 0x1FF, d_output, 0x1F8},
                    ParamCase{"Feedback", 12, -5, d_fbcoef, 0xFFFB}, ParamCase{"FeedForward", 13, 9, d_ffcoef, 9},
                    ParamCase{"Gain", 14, 0x4321, d_gain, 0x4321},
                    ParamCase{"Rate", 15, 3000, d_rsinc, float_bits((float)(2.0 * 3.0 / 44100.0))},
                    // depth / 500 × (0x1C0 − 0x40)
                    ParamCase{"Depth", 16, 25, d_rsgain, float_bits((float)(25.0 / 500.0 * 384.0))},
                    ParamCase{"BelowTwoIgnored", 1, 0x77, 0xFFFF, 0},
                    ParamCase{"CutoffWithoutFilterIgnored", 9, 0x1000, 0xFFFF, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReverbUnit, ACutoffChangeRecomputesTheFilter) {
    plant_reverb_table(rdram(), reverb_table_of_type(1), 0x800, {{0x20, 0x60, 0, 0, 0, 0, 0, 0x2000}});
    SynthScene scene(rdram(), 1, 4, 1);
    uint32_t lp = mem.u32(section(0) + d_lp);
    mem.set_u32(lp + 44, 0);
    mem.set_u32(0x80470200, 0);
    call(fx_param, {unit(), 9, 0x80470200});
    EXPECT_EQ(mem.s16(lp), 0);
    EXPECT_EQ(mem.u16(lp + 2), 0x4000u);
    EXPECT_EQ(mem.u32(lp + 44), 1u);
    EXPECT_EQ(mem.u32(section(0) + d_lp), lp);
}

} // namespace
