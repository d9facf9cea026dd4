// The scene dispatcher and the route after a match.
#include "death.h"
#include "match/match_fixture.h"

namespace zbc::test {
namespace {

using RouteLog = std::vector<std::string>;

constexpr uint32_t dispatch_at = 0x80045C14, route_at = 0x800486CC;
constexpr uint32_t winner = 0x80381000, loser = 0x80381200, bystander = 0x80381400;

class ModeScenes : public GameTest {
protected:
    CallLog log{rdram()};
};

TEST_F(ModeScenes, TheDispatcherRunsTheSceneOfTheRule) {
    FakeFunction& scene = install_fake(0x80390030);
    mem.set_u32(0x8008B93C + 4 * 3, 0x80390030);
    mem.set_u8(0x801D7B85, 3);
    call(dispatch_at);
    EXPECT_EQ(scene.call_count(), 1u);
}

// The rule indexes the game's table unchecked: a rule without a scene reaches
// the function lookup, which stops the program by address.
TEST_F(ModeScenes, ARuleWithoutASceneStopsAtTheFunctionLookup) {
    mem.set_u8(0x801D7B85, 9);
    mem.set_u32(0x8008B93C + 4 * 9, 0x80123458);
    EXPECT_EXIT(
        {
            stdout_to_stderr();
            call(dispatch_at);
        },
        ::testing::ExitedWithCode(1), exact_message("Failed to find function at 0x80123458\n"));
}

TEST_F(ModeScenes, TheRouteAfterAMatch) {
    log.spy(0x80031BEC, "sprite_objects_clear");
    const struct {
        const char* name;
        uint8_t switch_b, settings_a, settings_b, settings_c;
        uint32_t newcomer;
        uint8_t loser_flags, route_a, intro_seen;
        uint8_t screen;
        bool cleared, loser_to_computer, route_b_cleared;
    } cases[] = {
        {"switch b", 1, 0, 1, 1, winner, 0, 0, 0, 4, false, false, false},
        {"settings a", 0, 2, 0, 0, 0, 0, 0, 0, 4, false, false, false},
        {"settings b", 0, 0, 1, 0, winner, 0, 0, 0, 2, true, true, false},
        {"settings c", 0, 0, 0, 1, 0, 0, 1, 1, 2, true, true, false},
        {"settings b of 2 counts for nothing", 0, 0, 2, 0, 0, 0, 0, 1, 10, false, true, false},
        {"newcomer won against a person", 0, 0, 0, 0, winner, 0x00, 1, 1, 10, false, true, true},
        {"newcomer won against the computer, intro seen", 0, 0, 0, 0, winner, 0x80, 0, 1, 1, false, true, false},
        {"newcomer won against the computer", 0, 0, 0, 0, winner, 0x81, 0, 0, 8, false, true, false},
        {"no route a", 0, 0, 0, 0, 0, 0, 0, 1, 10, false, true, false},
        {"another newcomer, no route a", 0, 0, 0, 0, bystander, 0, 0, 1, 10, false, true, false},
        {"route a, intro seen", 0, 0, 0, 0, 0, 0, 3, 1, 1, false, true, false},
        {"route a", 0, 0, 0, 0, bystander, 0x01, 3, 0, 8, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mem.set_u8(0x801D2081, c.switch_b);
        mem.set_u8(0x801D7B89, c.settings_a);
        mem.set_u8(0x801D7B98, c.settings_b);
        mem.set_u8(0x801D7B9C, c.settings_c);
        mem.set_u32(0x801D7BB4, winner);
        mem.set_u32(0x801D7BB8, c.newcomer);
        mem.set_u32(winner + 0xD0, loser);
        mem.set_u8(winner + 0x48, c.route_a);
        mem.set_u8(winner + 0x6D, c.intro_seen);
        mem.set_u8(loser + 0x05, c.loser_flags);
        mem.set_u8(loser + 0x53, 0x5A);
        mem.set_u8(0x801D7B70, 6);
        mem.set_u8(0x801D7B71, 3);
        mem.set_u8(0x801D7B7F, 9);
        call(route_at);
        EXPECT_EQ(mem.u8(0x801D7B70), c.screen);
        EXPECT_EQ(mem.u8(0x801D7B71), 0);
        EXPECT_EQ(log.take(), c.cleared ? RouteLog{"sprite_objects_clear"} : RouteLog{});
        EXPECT_EQ(mem.u8(0x801D7B7F), c.cleared ? 0 : 9);
        EXPECT_EQ(mem.u8(loser + 0x05), (uint8_t)(c.loser_flags | (c.loser_to_computer ? 0x80 : 0)));
        EXPECT_EQ(mem.u8(loser + 0x53), c.route_b_cleared ? 0 : 0x5A);
    }
}

} // namespace
} // namespace zbc::test
