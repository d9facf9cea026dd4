// The big clears' effects and the streak panels on the synthetic cartridge,
// through the game's own routines: the four-row burst closes in on its side's
// field and rests as a ring, the five-row sparks fly out, each spark shows a
// block of its template's picture, and the panels show their label, count and
// banner texts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "cartridge_boot.h"
#include "float_conversion.h"
#include "gameplay_fixture.h"
#include "planting.h"

namespace zbc::test {
namespace {

using namespace layout;

constexpr uint32_t fx_sprite_draw_at = 0x8002E658, match_fx_start_at = 0x8002EAE0;
constexpr uint32_t burst = 0x8002EC78, burst_big = 0x8002F160, counter_panels = 0x8002DC24;
constexpr uint32_t text_draw_big_at = 0x8004EC44;
constexpr uint32_t sprite_slot = 0x801D4470, frame_index = 0x800CCB40, image_records = 0x801D8AC0;
constexpr uint32_t panel_flags = 0x801D7B9C;
constexpr double pi_value = 3.14159265358979323846;

struct Spark {
    uint32_t templ, image;
    int32_t x, y;
    bool operator==(const Spark&) const = default;
};

void PrintTo(const Spark& s, std::ostream* os) {
    *os << "{" << s.templ << ", " << s.image << ", " << s.x << ", " << s.y << "}";
}

class CartridgeMatchEffects : public GameplayTest {
protected:
    CartridgeMatchEffects() { load_cartridge(rdram(), cartridge::build_cartridge()); }

    void start(uint32_t player, uint32_t rows, uint32_t y) {
        mem.set_u32(player + last_clear, rows);
        call(match_fx_start_at, {player, y});
    }

    static std::vector<Spark> drawn(const FakeFunction& draw, size_t from) {
        std::vector<Spark> sparks;
        for (size_t k = from; k < draw.calls().size(); k++) {
            const RecordedCall& c = draw.calls()[k];
            sparks.push_back({c.a0, c.a1, (int32_t)c.a2, (int32_t)c.a3});
        }
        return sparks;
    }
};

TEST_F(CartridgeMatchEffects, TheFourRowBurstClosesInToARingAndRises) {
    FakeFunction& draw = install_entry_fake(fx_sprite_draw_at);
    start(player1, 4, 96);
    call(burst, {0});
    // Turned and spread 31/4 times: every spark 310 pixels from the centre.
    std::vector<Spark> first = drawn(draw, 0);
    ASSERT_EQ(first.size(), 14u);
    for (uint32_t i = 0; i < 14; i++) {
        EXPECT_EQ(first[i].templ, 7u);
        EXPECT_EQ(first[i].image, i);
        EXPECT_NEAR(std::hypot(first[i].x - 74, first[i].y - 112), 310.0, 1.5) << i;
    }
    for (int f = 0; f < 31; f++) {
        call(burst, {0});
    }
    // At rest: a ring of 40 pixels round the left field's centre.
    std::vector<Spark> ring = drawn(draw, draw.call_count() - 14);
    for (uint32_t i = 0; i < 14; i++) {
        const float dx = (float)(40.0 * std::cos(2 * pi_value * i / 14));
        const float dy = (float)(40.0 * std::sin(2 * pi_value * i / 14));
        EXPECT_EQ(ring[i], (Spark{7, i, 74 + (int32_t)dx, 112 + (int32_t)dy}));
    }
    for (int f = 0; f < 19; f++) {
        call(burst, {0});
    }
    EXPECT_EQ(drawn(draw, draw.call_count() - 2), (std::vector<Spark>{{8, 0, 74, 112}, {8, 0, 74, 111}}));
}

TEST_F(CartridgeMatchEffects, TheFiveRowSparksFlyOutOverTheirSide) {
    const struct {
        uint32_t player, index;
        int32_t x;
    } sides[] = {{player1, 0, 74}, {player2, 1, 246}};
    FakeFunction& draw = install_entry_fake(fx_sprite_draw_at);
    for (const auto& side : sides) {
        SCOPED_TRACE(side.index);
        start(side.player, 5, 96);
        for (int f = 0; f < 140; f++) {
            call(burst_big, {side.index});
        }
        // The last frame: 32 units of 4 pixels out from 20 below the line,
        // less the 30 frames the pair of sprites rose.
        std::vector<Spark> out = drawn(draw, draw.call_count() - 22);
        for (uint32_t i = 0; i < 22; i++) {
            const double dx = (float)(4.0 * std::cos(2 * pi_value * i / 22));
            const double dy = (float)(4.0 * std::sin(2 * pi_value * i / 22));
            EXPECT_EQ(out[i], (Spark{9, i, side.x + (int32_t)(dx * 32.0), 86 + (int32_t)(dy * 32.0)}));
        }
    }
}

TEST_F(CartridgeMatchEffects, EachSparkShowsABlockOfItsTemplatesPicture) {
    const struct {
        uint32_t templ, sparks;
    } templates[] = {{7, 14}, {9, 22}};
    for (const auto& t : templates) {
        const uint32_t picture = cartridge::gfx_set_ram(cartridge::obj_template_set(t.templ));
        for (uint32_t i = 0; i < t.sparks; i++) {
            SCOPED_TRACE(t.templ * 100 + i);
            mem.set_u32(sprite_slot, 0);
            mem.set_u32(frame_index, 0);
            mem.set_u32(display_list_pointer, display_list);
            call(fx_sprite_draw_at, {t.templ, i, 100, 100, float_bits(1.0f), 0, 255, 0});
            const uint32_t image = mem.u32(image_records + 4);
            EXPECT_EQ(image, picture + 1024 * (i % 4));
        }
    }
}

TEST_F(CartridgeMatchEffects, TheStreakPanelShowsItsLabelCountAndBanner) {
    const struct {
        uint8_t streak;
        const char* banner;
    } cases[] = {{3, "NICE"}, {7, "SUPER"}, {25, "LEGENDARY"}};
    FakeFunction& text = install_entry_fake(text_draw_big_at);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.streak);
        mem.set_u8(match_option, 1);
        mem.set_u8(panel_flags, 0);
        mem.set_u8(screen_phase, 2);
        call(counter_panels);
        mem.set_u8(screen_phase, 3);
        mem.set_u8(player1 + combo, c.streak);
        for (int f = 0; f < 40; f++) {
            call(counter_panels);
        }
        std::vector<std::pair<std::string, uint32_t>> in_place;
        for (size_t k = text.call_count() - 2; k < text.call_count(); k++) {
            in_place.emplace_back(mem.read_cstring(text.calls()[k].a0), text.calls()[k].a1);
        }
        const std::string count = std::to_string(c.streak);
        const uint32_t count_x = count.size() == 1 ? 137 - 8 : 137 - 16;
        EXPECT_EQ(in_place, (std::vector<std::pair<std::string, uint32_t>>{{"RUN", 113}, {count, count_x}}));
        // The streak ends: the banner comes in to the panel's place.
        mem.set_u8(player1 + combo, 0);
        for (int f = 0; f < 40; f++) {
            call(counter_panels);
        }
        const RecordedCall& last = text.calls().back();
        EXPECT_EQ(mem.read_cstring(last.a0), c.banner);
        EXPECT_EQ(last.a1, 137u - 32);
    }
}

} // namespace
} // namespace zbc::test
