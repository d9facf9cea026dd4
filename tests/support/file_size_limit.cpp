#include "file_size_limit.h"

#include <gtest/gtest.h>

namespace zbc::test {

FileSizeLimit::FileSizeLimit(uint64_t bytes, bool hard) {
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    EXPECT_EQ(sigaction(SIGXFSZ, &ignore, &previous_action_), 0);
    EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &previous_limit_), 0);
    rlimit limit = previous_limit_;
    limit.rlim_cur = bytes;
    if (hard) {
        limit.rlim_max = bytes;
    }
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
}

FileSizeLimit::~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &previous_limit_);
    sigaction(SIGXFSZ, &previous_action_, nullptr);
}

} // namespace zbc::test
