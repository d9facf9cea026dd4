// Helpers for death tests of fatal paths: the exact message and the status.
#pragma once

#include <pthread.h>
#include <unistd.h>

#include <cstdio>

#include <string>

namespace zbc::test {

// Several fatal paths print on standard output, but a death test only sees
// standard error: call this first inside the death statement.
// Standard output is made unbuffered too, as the program's main does, so the
// two streams interleave in the order they were written.
inline void stdout_to_stderr() {
    fflush(stdout);
    dup2(STDERR_FILENO, STDOUT_FILENO);
    setvbuf(stdout, nullptr, _IONBF, 0);
}

// A death-test pattern that matches exactly this text and nothing else.
inline std::string exact_message(const std::string& text) {
    std::string pattern = "^";
    for (char c : text) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) {
            pattern += '\\';
        }
        pattern += c;
    }
    return pattern + "$";
}

// Makes the system refuse every thread this process starts from now on: each
// asks for a stack of 64 TiB, as every thread finds no room for its stack
// under a small address-space limit. For death tests of a thread the program
// cannot go on without.
inline void refuse_new_threads() {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, size_t(1) << 46);
    pthread_setattr_default_np(&attributes);
}

// The line that ends the program when the system refuses the thread of this
// name, followed by what the work before the end writes, and nothing else.
inline std::string thread_not_started_message(const std::string& name, const std::string& then = "") {
    return exact_message("Could not start the program's thread \"" + name +
                         "\": Resource temporarily unavailable. A limit on the program's address space (ulimit -v) "
                         "or on its processes (ulimit -u) can cause this.\n" +
                         then);
}

// A death-test pattern for the OS layer's fatal error: exactly the text and
// its line break, then the exit-status line naming the function and a file
// whose name ends in file_suffix.
inline std::string fatal_error_pattern(const std::string& text, const std::string& function,
                                       const std::string& file_suffix) {
    std::string pattern = exact_message(text + "\n" + "Exiting with exit status '1'. Function " + function +
                                        ", at file ");
    pattern.pop_back();
    std::string file = exact_message(file_suffix);
    return pattern + ".*" + file.substr(1, file.size() - 2) + ":[0-9]+\n$";
}

} // namespace zbc::test
