#include "oslayer/errors.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "oslayer/callbacks.h"

namespace oslayer {

namespace {

constexpr const char* exit_line_format = "Exiting with exit status '%i'. Function %s, at file %s:%i\n";

// A fatal exit announced before its messages: the line is formatted ahead,
// since a signal handler can neither format nor lock. Written once, by the
// thread that claimed it, before `ready` publishes it.
struct PendingFatalExit {
    std::atomic<bool> claimed{false};
    std::atomic<bool> ready{false};
    int status = 1;
    char line[512] = {};
    size_t line_length = 0;
};
static_assert(std::atomic<bool>::is_always_lock_free, "read from a signal handler");
PendingFatalExit pending_fatal_exit;

} // namespace

void report_error(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    if (error_handling_callbacks().show_error_message != nullptr) {
        error_handling_callbacks().show_error_message(text);
    }
}

void exit_with_status(int status, const char* file, int line, const char* func) {
    std::fprintf(stderr, exit_line_format, status, func, file, line);
    std::fflush(stdout);
    std::fflush(stderr);
    std::quick_exit(status);
}

void begin_fatal_exit(int status, const char* file, int line, const char* func) {
    PendingFatalExit& pending = pending_fatal_exit;
    if (pending.claimed.exchange(true)) {
        return;
    }
    const int length = std::snprintf(pending.line, sizeof(pending.line), exit_line_format, status, func, file, line);
    pending.line_length = std::min(static_cast<size_t>(std::max(length, 0)), sizeof(pending.line) - 1);
    pending.status = status;
    pending.ready.store(true, std::memory_order_release);
}

void end_if_fatal_exit_pending() {
    const PendingFatalExit& pending = pending_fatal_exit;
    if (!pending.ready.load(std::memory_order_acquire)) {
        return;
    }
    // Standard error is unbuffered in the program: nothing else waits to be
    // written.
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, pending.line, pending.line_length);
    _exit(pending.status);
}

void fatal_guest_data_error(const std::string& log_line, uint32_t guest_address, const char* file, int line,
                            const char* func) {
    begin_fatal_exit(1, file, line, func);
    std::fprintf(stderr, "%s\n", log_line.c_str());
    if (error_handling_callbacks().show_error_message != nullptr) {
        char text[224];
        std::snprintf(text, sizeof(text),
                      "The game's data is not what this build expects: it refers to guest address 0x%08X, outside "
                      "the game's memory, so the game has stopped.",
                      guest_address);
        error_handling_callbacks().show_error_message(text);
    }
    exit_with_status(1, file, line, func);
}

void end_program(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    end_if_fatal_exit_pending();
    std::quick_exit(status);
}

void fatal_error(const std::string& text, const char* file, int line, const char* func) {
    begin_fatal_exit(1, file, line, func);
    report_error(text);
    exit_with_status(1, file, line, func);
}

} // namespace oslayer
