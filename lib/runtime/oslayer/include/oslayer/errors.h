// The two error exits that every part of the OS layer and the runtime use,
// and the program's normal end.
#pragma once

#include <cstdint>
#include <string>

namespace oslayer {

// Prints the text and a line break on standard error and hands it to the
// registered error callback (the front end's message box), then returns.
void report_error(const std::string& text);

// Prints the exit-status line and ends the process at once through the
// quick-exit path: no static destructors, no joins.
[[noreturn]] void exit_with_status(int status, const char* file, int line, const char* func);

// A fatal error that nothing can handle: reports the text, then ends the
// process with status 1 at the given location.
[[noreturn]] void fatal_error(const std::string& text, const char* file, int line, const char* func);

// Says that the process will end with this status at this location once the
// messages about to be shown are closed (fatal_error does it by itself). A box
// waits for the user, and a session's end does not: a quit signal meanwhile
// ends the process at once with this status (end_if_fatal_exit_pending). The
// first fatal exit begun is the one that counts.
void begin_fatal_exit(int status, const char* file, int line, const char* func);

// Safe in a signal handler. Returns when no fatal exit has begun; otherwise
// writes that exit's status line on standard error and ends the process with
// its status.
void end_if_fatal_exit_pending();

// A check found the game's data pointing outside guest memory: the log line
// goes to standard error for whoever debugs it, the user's box says in words
// that the data is not what this build expects, and the process ends with
// status 1 at the given location.
[[noreturn]] void fatal_guest_data_error(const std::string& log_line, uint32_t guest_address, const char* file,
                                         int line, const char* func);

// The end of main: ends the process with the status, quietly, without running
// static destructors. Guest threads are never stopped (they stay parked, the
// running one goes on) and neither is the Timer Thread, so they could still
// reach objects that an ordinary exit destroys under them. A fatal exit that
// has begun (its box still up when the program was asked to quit) ends the
// process with its own status instead.
[[noreturn]] void end_program(int status);

} // namespace oslayer
