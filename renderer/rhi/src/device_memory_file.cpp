#include "rhi/device_memory_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "recomp/program_end.h"

namespace Prism {

namespace {

constexpr char memoryFilePrefix[] = "/memfd:";

} // namespace

std::string fileSizeLimitLine(uint64_t limitBytes, uint64_t needBytes) {
    return "The file-size limit (ulimit -f) is " + std::to_string(limitBytes / 1024) + " KiB, and the renderer needs " +
           std::to_string(needBytes / 1024) +
           " KiB of device memory, which the CPU Vulkan driver keeps in one file. Raise the limit (ulimit -f "
           "unlimited) and start again.\n";
}

std::string windowSizeRefusedLine(uint32_t width, uint32_t height, uint64_t limitBytes, uint64_t needBytes,
                                  uint32_t keptWidth, uint32_t keptHeight) {
    return "The window was resized to " + std::to_string(width) + "x" + std::to_string(height) +
           ", for which the renderer needs " + std::to_string(needBytes / 1024) +
           " KiB of device memory, which the CPU Vulkan driver keeps in one file, but the file-size limit (ulimit -f) "
           "is " + std::to_string(limitBytes / 1024) + " KiB: the window is kept at " + std::to_string(keptWidth) + "x" +
           std::to_string(keptHeight) + ". Raise the limit (ulimit -f unlimited) and start again to make it larger.\n";
}

uint64_t largestMemoryFileSize() {
    DIR* descriptors = opendir("/proc/self/fd");
    if (descriptors == nullptr) {
        return 0;
    }
    uint64_t largest = 0;
    while (const dirent* entry = readdir(descriptors)) {
        char target[256];
        const ssize_t length = readlinkat(dirfd(descriptors), entry->d_name, target, sizeof(target) - 1);
        if (length <= 0) {
            continue;
        }
        target[length] = '\0';
        struct stat status {};
        if (std::strncmp(target, memoryFilePrefix, sizeof(memoryFilePrefix) - 1) == 0 &&
            fstatat(dirfd(descriptors), entry->d_name, &status, 0) == 0) {
            largest = std::max(largest, uint64_t(status.st_size));
        }
    }
    closedir(descriptors);
    return largest;
}

bool fileSizeLimitAdmits(uint64_t allocationBytes, uint64_t& limitBytes, uint64_t& needBytes) {
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return true;
    }
    // The allocation may land past the file's end, however much is free in it.
    limitBytes = limit.rlim_cur;
    needBytes = largestMemoryFileSize() + allocationBytes;
    return needBytes <= limitBytes;
}

void endUnlessTheFileSizeLimitAdmits(uint64_t allocationBytes) {
    uint64_t limit = 0;
    uint64_t need = 0;
    if (!fileSizeLimitAdmits(allocationBytes, limit, need)) {
        // Ended here rather than by the signal at the driver's touch.
        recomp::end_program_after_the_save(fileSizeLimitLine(limit, need));
    }
}

} // namespace Prism
