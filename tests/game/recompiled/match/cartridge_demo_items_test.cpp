// The demo match's attack deliveries on the synthetic cartridge, through the
// game's own state routine: in the demo an attack hands its target the items
// of the attacker's list one after another, then its own fallback item.
#include <gtest/gtest.h>

#include <vector>

#include "cartridge_boot.h"
#include "game_fixture.h"

namespace zbc::test {
namespace {

constexpr uint32_t deliver_items = 0x80028850, attack = 0x801D7BD0;
constexpr uint32_t attacker = 0x801D25A0, target = 0x801D79F0, demo_position = 0x801D558A;

class CartridgeDemoItems : public GameTest {
protected:
    CartridgeDemoItems() { load_cartridge(rdram(), cartridge::build_cartridge()); }
};

TEST_F(CartridgeDemoItems, AnAttackDeliversTheAttackersListThenItsFallback) {
    mem.set_u8(0x801D7B85, 7); // the demo match
    mem.set_u32(target + 0xD0, attacker);
    mem.set_u8(attacker + 0x11F, 2);
    mem.set_u16(demo_position, 0);
    mem.fill(attack, 104, 0);
    mem.set_u8(attack + 0x00, 1);
    mem.set_u8(attack + 0x02, 3);
    mem.set_u8(attack + 0x0C, 8);
    mem.set_u32(attack + 0x34, target);
    for (int item = 0; item < 8; item++) {
        mem.set_u32(attack + 0x48, 1);
        call(deliver_items, {attack});
    }
    std::vector<uint8_t> queue;
    for (uint32_t i = mem.u8(target + 0xCC); i != mem.u8(target + 0xCD); i = (i + 1) % 16) {
        queue.push_back(mem.u8(target + 0xBC + i));
    }
    // List 2: six plain items from 3 on, then the fallback 14.
    EXPECT_EQ(queue, (std::vector<uint8_t>{3, 4, 5, 6, 7, 8, 14, 14}));
}

} // namespace
} // namespace zbc::test
