// The two error exits that every part of the OS layer and the runtime use.
#pragma once

#include <string>

namespace oslayer {

struct ErrorHandlingCallbacks {
    void (*show_error_message)(const std::string& text);
};

// Prints the text and a line break on standard error and hands it to the
// registered error callback (the front end's message box), then returns.
void report_error(const std::string& text);

// Prints the exit-status line and ends the process at once through the
// quick-exit path: no static destructors, no joins.
[[noreturn]] void exit_with_status(int status, const char* file, int line, const char* func);

void set_error_callbacks(const ErrorHandlingCallbacks& callbacks);

} // namespace oslayer
