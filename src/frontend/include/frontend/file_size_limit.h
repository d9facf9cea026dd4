// The file-size limit (ulimit -f) and the renderer's device memory.
#pragma once

#include <cstdint>

namespace zbc {

// The largest file the renderer's start may need: the CPU Vulkan driver keeps
// each block of device memory in a file of its own, and a block past the
// limit is cut short, so that the driver's first touch of it ends the process
// with SIGBUS. Starts of the whole game died under limits below about
// 560 MB; the need keeps a margin above that.
constexpr uint64_t renderer_file_size_need = 1ull << 30;

// Called after the ROM is stored (a store that does not fit the user's limit
// is refused in words) and before the renderer starts. Raises a soft limit
// below the renderer's need to the hard limit, as programs do for their
// open-files limit. False, with one line on standard error naming the limit,
// when the hard limit is below the need too: the program must end then.
bool make_room_for_the_renderers_files();

} // namespace zbc
