// What the routes watch of the program besides its pictures: the display
// lists it is sent beside the frames the game draws, and the memory it
// holds.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"

namespace zbc::test::whole_game {

// The program logs every 300th display list it is sent.
inline constexpr uint32_t logged_list_step = 300;

// The display lists the program is sent, beside the frames the game draws:
// each time the program logs a list (every 300th), the game's count of drawn
// frames as the program read it in that line, when the list arrived. A frame
// drawn whose list never reached the program makes the game count more
// frames than lists between two logged ones. The count is the line's, not
// one the test reads when it sees the line: on a loaded machine the test
// sees it late, by however many frames the game has drawn meanwhile.
class FrameListWatch {
public:
    struct Mark {
        uint64_t list;
        uint16_t frames_drawn;
        bool operator==(const Mark&) const = default;
    };

    explicit FrameListWatch(const ChildProcess& process);
    ~FrameListWatch();

    std::vector<Mark> marks() const;

private:
    void run(const ChildProcess& process);

    mutable std::mutex mutex_;
    std::vector<Mark> marks_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// "#300 at frame 287", as a failure prints a mark.
inline void PrintTo(const FrameListWatch::Mark& mark, std::ostream* out) {
    *out << "#" << mark.list << " at frame " << mark.frames_drawn;
}

// The game's frame count in the program's logged line of display list
// `list`, once the line has been printed whole; nothing before.
std::optional<uint16_t> logged_list_frame(const std::string& output, uint64_t list);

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
