#include "whole_game/program_watches.h"

#include <cstdint>
#include <cstdio>
#include <fstream>

namespace zbc::test::whole_game {

using namespace std::chrono_literals;

FrameListWatch::FrameListWatch(const ChildProcess& process) : thread_([this, &process] { run(process); }) {}

FrameListWatch::~FrameListWatch() {
    stop_ = true;
    thread_.join();
}

std::vector<FrameListWatch::Mark> FrameListWatch::marks() const {
    std::lock_guard lock(mutex_);
    return marks_;
}

void FrameListWatch::run(const ChildProcess& process) {
    uint64_t list = logged_list_step;
    while (!stop_) {
        const std::string line = "[gfx] send_dl #" + std::to_string(list) + ":";
        const std::optional<uint16_t> frames =
            process.wait_for_output(line, 200ms) ? logged_list_frame(process.output(), list) : std::nullopt;
        if (!frames) {
            // Also when the output has closed: wait for the test to stop.
            std::this_thread::sleep_for(20ms);
            continue;
        }
        std::lock_guard lock(mutex_);
        marks_.push_back({list, *frames});
        list += logged_list_step;
    }
}

std::optional<uint16_t> logged_list_frame(const std::string& output, uint64_t list) {
    const std::string start = "[gfx] send_dl #" + std::to_string(list) + ": game frame ";
    const size_t at = output.find(start);
    unsigned frame = 0;
    if (at == std::string::npos || output.find('\n', at) == std::string::npos ||
        std::sscanf(output.c_str() + at + start.size(), "%u,", &frame) != 1 || frame > UINT16_MAX) {
        return std::nullopt;
    }
    return uint16_t(frame);
}

uint64_t resident_bytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        unsigned long long kilobytes = 0;
        if (std::sscanf(line.c_str(), "VmRSS: %llu kB", &kilobytes) == 1) {
            return kilobytes * 1024;
        }
    }
    return 0;
}

std::optional<MemoryMark> gpu_memory_line(const std::string& output, uint64_t list) {
    const std::string start = "[gfx] GPU memory at #" + std::to_string(list) + ":";
    const size_t at = output.find(start);
    if (at == std::string::npos || output.find('\n', at) == std::string::npos) {
        return std::nullopt;
    }
    MemoryMark mark;
    mark.list = list;
    unsigned long long allocation_bytes = 0, device_bytes = 0;
    if (std::sscanf(output.c_str() + at + start.size(), " %llu bytes in %u allocations, %llu bytes of device memory in %u",
                    &allocation_bytes, &mark.allocations, &device_bytes, &mark.device_allocations) != 4) {
        return std::nullopt;
    }
    mark.allocation_bytes = allocation_bytes;
    mark.device_bytes = device_bytes;
    return mark;
}

std::string describe(const MemoryMark& mark) {
    char text[200];
    std::snprintf(text, sizeof text, "#%llu: GPU %.1f MiB in %u allocations, %.1f MiB in %u device allocations, RSS %.1f MiB",
                  (unsigned long long)mark.list, mark.allocation_bytes / 1048576.0, mark.allocations,
                  mark.device_bytes / 1048576.0, mark.device_allocations, mark.resident_bytes / 1048576.0);
    return text;
}

} // namespace zbc::test::whole_game
