// Fakes that stand in for a routine called directly: the harness overwrites
// the routine's entry while the fake stands and puts it back afterwards.
#include <gtest/gtest.h>

#include "game_fixture.h"
#include "zbc/game/functions.h"

namespace {

using namespace zbc::test;

constexpr uint32_t select_screen_15_vram = 0x80008CC4, screen_id = 0x801D7B70;

class EntryFake : public GameTest {
protected:
    // A direct call, as a translated caller makes it.
    uint32_t call_directly() {
        recomp_context ctx = make_call_context(rdram());
        select_screen_15(rdram(), &ctx);
        return (uint32_t)ctx.r2;
    }
};

TEST_F(EntryFake, DirectCallersReachTheFakeUntilItIsRemoved) {
    FakeFunction& first = install_entry_fake(select_screen_15_vram);
    first.returns(7);
    EXPECT_EQ(call_directly(), 7u);
    EXPECT_EQ(v0(call(select_screen_15_vram)), 7u);
    EXPECT_EQ(mem.u8(screen_id), 0);
    // A second fake at the same routine takes over.
    FakeFunction& second = install_entry_fake(select_screen_15_vram);
    second.returns(9);
    EXPECT_EQ(call_directly(), 9u);
    EXPECT_EQ(first.call_count(), 2u);
    EXPECT_EQ(second.call_count(), 1u);

    remove_all_fakes();
    load_game_section();
    EXPECT_EQ(call_directly(), 15u);
    EXPECT_EQ(mem.u8(screen_id), 15);
}

TEST_F(EntryFake, APlainFakeAtTheAddressIsRefused) {
    install_fake(select_screen_15_vram);
    EXPECT_THROW(install_entry_fake(select_screen_15_vram), std::runtime_error);
}

} // namespace
