// Stops every file write of this process at a byte count, the way a full disk
// or a crash stops a write part-way: the write that reaches the limit is cut
// short and the next one fails (EFBIG), instead of raising SIGXFSZ.
#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <cstdint>

namespace zbc::test {

// Process-wide; the previous limit and signal action come back when the
// object goes.
class FileSizeLimit {
public:
    // With hard, the hard limit too, which a program cannot raise again (the
    // tests run as root, who can put it back).
    explicit FileSizeLimit(uint64_t bytes, bool hard = false);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous_limit_{};
    struct sigaction previous_action_{};
};

} // namespace zbc::test
