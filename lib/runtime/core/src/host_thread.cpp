#include "recomp/host_thread.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace recomp {

void end_for_a_thread_not_started(const char* name, const std::system_error& error) {
    // Written from a fixed buffer in one call: with no room left for a stack
    // there may be none for a formatted stream's either, and another thread
    // may be writing its own line meanwhile.
    char line[512];
    const int length = std::snprintf(line, sizeof(line),
                                     "Could not start the program's thread \"%s\": %s. A limit on the program's "
                                     "address space (ulimit -v) or on its processes (ulimit -u) can cause this.\n",
                                     name, std::strerror(error.code().value()));
    std::fflush(stdout);
    size_t left = std::min(size_t(std::max(length, 0)), sizeof(line) - 1);
    for (const char* next = line; left > 0;) {
        const ssize_t written = write(STDERR_FILENO, next, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            break;
        }
        next += written;
        left -= size_t(written);
    }
    // The other threads are left as they are: running the program's exit
    // handlers or static destructors under them could crash the end.
    std::_Exit(1);
}

} // namespace recomp
