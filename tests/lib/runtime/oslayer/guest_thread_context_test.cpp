// A guest thread switch spins before it blocks only where another core can
// answer the spin.
#include <gtest/gtest.h>

#include "guest_thread_context.h"

namespace {

TEST(GuestThreadSwitch, SpinsOnlyWithAnotherCore) {
    struct Case {
        int cores;
        int spins;
    };
    for (const Case& c : {Case{0, 0}, Case{1, 0}, Case{2, 10000}, Case{64, 10000}}) {
        EXPECT_EQ(oslayer::semaphore_spin_count_for(c.cores), c.spins) << c.cores << " cores";
    }
}

} // namespace
