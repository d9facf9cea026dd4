// What the routes read of the program's output beside its pictures.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "whole_game/program_watches.h"

namespace zbc::test::whole_game {
namespace {

// A logged display list's frame count is its own line's, read once the line
// is whole: not another list's (#3000 is not #300), not a line cut short.
TEST(LoggedDisplayList, TheFrameCountIsItsOwnLinesOnceWhole) {
    const std::string output =
        "[gfx] send_dl #10: game frame 0, ucode=0x80100000, data=0x80110000, dl=0x80120000 (tag: RSP Gfx)\n"
        "[gfx] send_dl #300: game frame 287, ucode=0x80100000, data=0x80110000, dl=0x80120000 (tag: RSP Gfx)\n"
        "[gfx] GPU memory at #300: 1 bytes in 1 allocations, 2 bytes of device memory in 1\n"
        "[gfx] send_dl #3000: game frame 2987, ucode=0x80100000, data=0x80110000, dl=0x80120000 (tag: RSP Gfx)\n"
        "[gfx] send_dl #3300: game frame 3287, ucode=0x801";
    EXPECT_EQ(logged_list_frame(output, 10), std::optional<uint16_t>(0));
    EXPECT_EQ(logged_list_frame(output, 300), std::optional<uint16_t>(287));
    EXPECT_EQ(logged_list_frame(output, 3000), std::optional<uint16_t>(2987));
    EXPECT_EQ(logged_list_frame(output, 3300), std::nullopt) << "a line not yet printed whole";
    EXPECT_EQ(logged_list_frame(output, 600), std::nullopt);
    EXPECT_EQ(logged_list_frame("[gfx] send_dl #300: ucode=0x80100000\n", 300), std::nullopt)
        << "a line without the count";
}

} // namespace
} // namespace zbc::test::whole_game
