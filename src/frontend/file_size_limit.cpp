#include "frontend/file_size_limit.h"

#include <sys/resource.h>

#include <cstdio>

namespace zbc {

namespace {

bool below_the_need(rlim_t limit) {
    return limit != RLIM_INFINITY && limit < renderer_file_size_need;
}

} // namespace

bool make_room_for_the_renderers_files() {
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || !below_the_need(limit.rlim_cur)) {
        return true;
    }
    if (below_the_need(limit.rlim_max)) {
        std::fprintf(stderr,
                     "The file-size limit (ulimit -f) is %llu KiB, and the renderer needs files of up to %llu KiB: "
                     "the CPU Vulkan driver keeps its device memory in files. Raise the limit (ulimit -f unlimited) "
                     "and start again.\n",
                     (unsigned long long)(limit.rlim_max / 1024), (unsigned long long)(renderer_file_size_need / 1024));
        return false;
    }
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_FSIZE, &limit);
    return true;
}

} // namespace zbc
