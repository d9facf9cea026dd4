// The CPU Vulkan driver keeps all of a device's memory in one memory file,
// which grows as memory is allocated and never past the file-size limit
// (ulimit -f): there it is cut short, and the driver's first touch of the part
// that is missing ends the process with SIGBUS. The file does not shrink when
// memory is freed, and what the driver places again in its free parts is its
// own affair, so the file itself is measured rather than what was allocated.
#pragma once

#include <cstdint>
#include <string>

namespace Prism {

// The line that names the limit and the renderer's need, both in bytes.
std::string fileSizeLimitLine(uint64_t limitBytes, uint64_t needBytes);

// The line that says once that a window resized in play was kept at the
// size its chain has, since the limit leaves no room for the new one.
std::string windowSizeRefusedLine(uint32_t width, uint32_t height, uint64_t limitBytes, uint64_t needBytes,
                                  uint32_t keptWidth, uint32_t keptHeight);

// The size of the largest memory file (memfd) the process holds open: the
// device's file, on a device that keeps its memory in one.
uint64_t largestMemoryFileSize();

// Whether the file-size limit in force lets the device's file grow by the
// bytes of a new allocation; when it does not, the limit and the file's size
// with the allocation, in bytes.
bool fileSizeLimitAdmits(uint64_t allocationBytes, uint64_t& limitBytes, uint64_t& needBytes);

// Returns when the file-size limit in force lets the device's file grow by
// the bytes of a new allocation; otherwise ends the program with the line and
// status 1, once the game's save is written.
void endUnlessTheFileSizeLimitAdmits(uint64_t allocationBytes);

} // namespace Prism
