// What the routes watch of the program besides its pictures: the display
// lists it is sent beside the frames the game draws, and the memory it
// holds.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "guest_memory_reader.h"

namespace zbc::test::whole_game {

// The program logs every 300th display list it is sent.
inline constexpr uint32_t logged_list_step = 300;

// The display lists the program is sent, beside the frames the game draws:
// each time the program logs a list (every 300th), the game's count of drawn
// frames at that moment. A frame drawn whose list never reached the program
// makes the game count more frames than lists between two logged ones.
class FrameListWatch {
public:
    struct Mark {
        uint64_t list;
        uint16_t frames_drawn;
    };

    FrameListWatch(const ChildProcess& process, const GuestMemoryReader& memory);
    ~FrameListWatch();

    std::vector<Mark> marks() const;

private:
    void run(const ChildProcess& process, const GuestMemoryReader& memory);

    mutable std::mutex mutex_;
    std::vector<Mark> marks_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// What the program holds at one of its logged display lists: the renderer's
// GPU memory as the program prints it, and the process's resident memory.
struct MemoryMark {
    uint64_t list = 0;
    uint64_t allocation_bytes = 0;
    uint32_t allocations = 0;
    uint64_t device_bytes = 0;
    uint32_t device_allocations = 0;
    uint64_t resident_bytes = 0;
};

uint64_t resident_bytes(pid_t pid);

// The program's GPU memory line for a list, once it has been printed whole.
std::optional<MemoryMark> gpu_memory_line(const std::string& output, uint64_t list);

std::string describe(const MemoryMark& mark);

} // namespace zbc::test::whole_game
