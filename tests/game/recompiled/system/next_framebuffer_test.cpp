#include "game_fixture.h"

namespace zbc::test {
namespace {

// The scheduler asks the SDK's next-framebuffer routine before every
// graphics task; the record it reads is found through a pointer in the
// game's data, which a bad ROM can point anywhere.
TEST_F(GameTest, NextFramebufferRefusesAContextOutsideGuestMemory) {
    recomp::guest_write_u32(rdram(), 0x800A80F4, 0xA0000000);
    testing::internal::CaptureStderr();
    EXPECT_EQ(v0(call(0x80066130)), 0u);
    EXPECT_EQ(v0(call(0x80066130)), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[WARN] next VI context at guest address 0xA0000000 leaves guest memory, ignored\n")
        << "reported once";
}

} // namespace
} // namespace zbc::test
