#include "oslayer/errors.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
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

// Quit signals that land together run the handler on several threads at
// once, while the thread that showed the fatal error's box may go on to its
// own exit: the exit line is written by the first of them alone.
std::atomic<bool> exit_line_claimed{false};
static_assert(std::atomic<bool>::is_always_lock_free, "claimed from a signal handler");

// Returns only to the one caller that may write the exit line and end the
// process; every later caller waits here for that end. Signals stay blocked
// on the calling thread from here on: a handler run on it meanwhile would
// wait here for an end that this very thread was about to make. The claimer
// takes no lock after the claim (a waiter may be a handler that interrupted a
// thread holding one). Safe in a signal handler.
void claim_the_exit_line() {
    sigset_t every_signal;
    sigfillset(&every_signal);
    pthread_sigmask(SIG_BLOCK, &every_signal, nullptr);
    if (exit_line_claimed.exchange(true)) {
        for (;;) {
            pause();
        }
    }
}

void write_to_standard_error(const char* text, size_t length) {
    while (length > 0) {
        const ssize_t written = write(STDERR_FILENO, text, length);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        text += written;
        length -= static_cast<size_t>(written);
    }
}

} // namespace

void report_error(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    if (error_handling_callbacks().show_error_message != nullptr) {
        error_handling_callbacks().show_error_message(text);
    }
}

void exit_with_status(int status, const char* file, int line, const char* func) {
    char exit_line[512];
    const int length = std::snprintf(exit_line, sizeof(exit_line), exit_line_format, status, func, file, line);
    std::fflush(stdout);
    std::fflush(stderr);
    claim_the_exit_line();
    write_to_standard_error(exit_line, std::min(static_cast<size_t>(std::max(length, 0)), sizeof(exit_line) - 1));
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
    claim_the_exit_line();
    // Standard error is unbuffered in the program: nothing else waits to be
    // written.
    write_to_standard_error(pending.line, pending.line_length);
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
