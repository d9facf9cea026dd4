#include "oslayer/errors.h"

#include <cstdio>
#include <cstdlib>

#include "oslayer/callbacks.h"

namespace oslayer {

void report_error(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    if (error_handling_callbacks().show_error_message != nullptr) {
        error_handling_callbacks().show_error_message(text);
    }
}

void exit_with_status(int status, const char* file, int line, const char* func) {
    std::fprintf(stderr, "Exiting with exit status '%i'. Function %s, at file %s:%i\n", status, func, file, line);
    std::fflush(stdout);
    std::fflush(stderr);
    std::quick_exit(status);
}

void fatal_guest_data_error(const std::string& log_line, uint32_t guest_address, const char* file, int line,
                            const char* func) {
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
    std::quick_exit(status);
}

void fatal_error(const std::string& text, const char* file, int line, const char* func) {
    report_error(text);
    exit_with_status(1, file, line, func);
}

} // namespace oslayer
