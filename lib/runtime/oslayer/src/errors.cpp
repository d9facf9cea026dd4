#include "oslayer/errors.h"

#include <cstdio>
#include <cstdlib>

namespace oslayer {

namespace {
ErrorHandlingCallbacks error_callbacks{};
}

void set_error_callbacks(const ErrorHandlingCallbacks& callbacks) {
    error_callbacks = callbacks;
}

void report_error(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    if (error_callbacks.show_error_message != nullptr) {
        error_callbacks.show_error_message(text);
    }
}

void exit_with_status(int status, const char* file, int line, const char* func) {
    std::fprintf(stderr, "Exiting with exit status '%i'. Function %s, at file %s:%i\n", status, func, file, line);
    std::fflush(stdout);
    std::fflush(stderr);
    std::quick_exit(status);
}

} // namespace oslayer
