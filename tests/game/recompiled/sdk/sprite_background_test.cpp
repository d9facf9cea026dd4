#include <gtest/gtest.h>

#include "death.h"
#include "game_fixture.h"

namespace {

using namespace zbc::test;

constexpr uint32_t s2d_bg_init_vram = 0x80066D30;
constexpr uint32_t bg_record = 0x80300000;

struct Description {
    uint16_t image_width, frame_width, load_mode;
    uint8_t format, texel_size;
};

struct Fields {
    uint16_t line_width, lines_x4, f32, f34, f36, f38;
    bool operator==(const Fields&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Fields& f) {
    return out << f.line_width << " " << f.lines_x4 << " " << f.f32 << " " << f.f34 << " " << f.f36 << " " << f.f38;
}

class SpriteBackground : public GameTest {
protected:
    void plant(const Description& d) {
        mem.fill(bg_record, 40, 0xEE);
        mem.set_u16(bg_record + 2, d.image_width);
        mem.set_u16(bg_record + 6, d.frame_width);
        mem.set_u16(bg_record + 20, d.load_mode);
        mem.set_u8(bg_record + 22, d.format);
        mem.set_u8(bg_record + 23, d.texel_size);
    }

    Fields fields() const {
        return {mem.u16(bg_record + 28), mem.u16(bg_record + 30), mem.u16(bg_record + 32),
                mem.u16(bg_record + 34), mem.u16(bg_record + 36), mem.u16(bg_record + 38)};
    }
};

TEST_F(SpriteBackground, WorkedExamples) {
    const struct {
        Description description;
        Fields expected;
    } cases[] = {
        // The game's usual 320-texel 16-bit record, frame-width path.
        {{1280, 1280, 0xFFF4, 0, 2}, {83, 24, 3840, 23, 160, 0}},
        // Block mode, colour-indexed and not.
        {{1280, 1280, 0x33, 2, 2}, {80, 12, 959, 26, 160, 1920}},
        {{1280, 1280, 0x33, 0, 2}, {80, 24, 1919, 26, 160, 3840}},
        // 8-bit, frame 320 texels, image 640 texels, frame-width path.
        {{2560, 1280, 0xFFF4, 0, 1}, {43, 44, 7040, 43, 160, 0}},
        {{2560, 1280, 0xFFF4, 2, 1}, {43, 20, 3200, 19, 160, 0}},
        // A product above 16 bits splits into offsets 32 (low) and 38 (high).
        {{0xFFFC, 4, 0xFFF4, 0, 3}, {3, 680, 0xFAB0, 679, 0x3FFE, 0xA9}},
    };
    for (const auto& c : cases) {
        plant(c.description);
        call(s2d_bg_init_vram, {bg_record});
        EXPECT_EQ(fields(), c.expected) << c.description.image_width << "/" << c.description.load_mode;
        // It reads only fields it does not write: a second call changes nothing.
        call(s2d_bg_init_vram, {bg_record});
        EXPECT_EQ(fields(), c.expected);
        EXPECT_EQ(mem.u16(bg_record), 0xEEEEu) << "other fields pass untouched";
        EXPECT_EQ(mem.u32(bg_record + 8), 0xEEEEEEEEu);
    }
}

TEST_F(SpriteBackground, ZeroLineWidthBreaksBeforeWriting) {
    const struct {
        Description description;
        const char* message;
    } cases[] = {
        {{15, 1280, 0x33, 0, 2}, "Encountered break at original vram 0x80066D7C\n"},
        // Texel size 6 makes the shift 0, and a frame width of 0xFFFD + 3 wraps to 0.
        {{1280, 0xFFFD, 0xFFF4, 0, 6}, "Encountered break at original vram 0x80066E18\n"},
    };
    for (const auto& c : cases) {
        plant(c.description);
        EXPECT_EXIT(
            {
                stdout_to_stderr();
                call(s2d_bg_init_vram, {bg_record});
            },
            ::testing::ExitedWithCode(1), exact_message(c.message));
    }
}

} // namespace
