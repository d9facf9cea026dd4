#include "recomp/host_thread.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "recomp/program_end.h"

namespace recomp {

void end_for_a_thread_not_started(const char* name, const std::system_error& error) {
    // Formatted into a fixed buffer: with no room left for a stack there may
    // be none for a formatted stream's either.
    char line[512];
    const int length = std::snprintf(line, sizeof(line),
                                     "Could not start the program's thread \"%s\": %s. A limit on the program's "
                                     "address space (ulimit -v) or on its processes (ulimit -u) can cause this.\n",
                                     name, std::strerror(error.code().value()));
    end_program_after_the_save(std::string_view(line, std::min(size_t(std::max(length, 0)), sizeof(line) - 1)));
}

} // namespace recomp
