// Runs another program to its end, as a separate process, and keeps what it
// printed on standard output and standard error together.
#pragma once

#include <string>
#include <vector>

namespace zbc::test {

struct ProgramResult {
    // The exit status, 128 + the signal for a program killed by one, or -1
    // when the program could not be started.
    int exit_status = -1;
    std::string output;
};

ProgramResult run_program(const std::string& program, const std::vector<std::string>& arguments);

} // namespace zbc::test
