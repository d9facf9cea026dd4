// The file-size limit (ulimit -f) and the renderer's device memory.
#pragma once

#include <cstdint>

namespace zbc {

// What the renderer holds on the device in play: two shared blocks of the
// GPU memory allocator's size (the one its buffers and textures are placed
// in, and the texture cache's upload pool), and its targets and the swap
// chain's images for a full-screen window, twice, as a resize holds them.
// The CPU Vulkan driver keeps all of it in one file, which grows with every
// allocation: past the limit it is cut short, and the driver's first touch of
// the part that is missing ends the process with SIGBUS. What grows beyond it
// in play meets the renderer's own check at each new piece of device memory.
uint64_t renderer_device_memory_need();

// Whether a resource limit (RLIM_INFINITY: none) is below need.
bool limit_below(uint64_t limit, uint64_t need);

// True when the device the renderer will choose keeps its memory in files
// (the CPU driver); asks the Vulkan loader, false when it cannot tell.
bool renderer_device_keeps_memory_in_files();

// Called before the program's first write (the stored ROM is the largest).
// Raises a soft limit below the renderer's need to the hard limit, as
// programs do for their open-files limit. False, with one line on standard
// error naming the limit and the need, when the hard limit is below the need
// too and the device keeps its memory in files: the program must end then.
// A device whose memory is not in files plays under any limit. The device is
// asked only when the hard limit is below the need.
bool make_room_for_the_renderers_files(bool (*device_keeps_memory_in_files)() = renderer_device_keeps_memory_in_files);

} // namespace zbc
