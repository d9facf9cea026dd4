#include "recomp/program_end.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace recomp {

namespace {

std::atomic<void (*)()> work_before_an_end{nullptr};
std::atomic<bool> end_line_written{false};
// The work of an end can itself end the program (a save write that fails
// reports through a callback): that end goes at once.
thread_local bool ending_here = false;

void write_to_standard_error(std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = write(STDERR_FILENO, text.data(), text.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        text.remove_prefix(size_t(written));
    }
}

} // namespace

void set_work_before_an_end(void (*work)()) {
    work_before_an_end = work;
}

void end_program_after_the_save(std::string_view line) {
    std::fflush(stdout);
    if (ending_here) {
        std::_Exit(1);
    }
    ending_here = true;
    if (!end_line_written.exchange(true)) {
        write_to_standard_error(line);
    }
    if (void (*work)() = work_before_an_end.load()) {
        work();
    }
    std::_Exit(1);
}

} // namespace recomp
