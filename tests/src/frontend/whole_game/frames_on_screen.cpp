#include "whole_game/frames_on_screen.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "frame_probe_trail.h"

namespace zbc::test::whole_game {

bool FrameOnScreen::find(const std::string& output) {
    const std::string_view line = frame_probe::place_line;
    const size_t at = output.find(line);
    return at != std::string::npos && std::sscanf(output.c_str() + at + line.size(), "%llx", &address_) == 1 &&
           address_ != 0;
}

std::optional<frame_probe::Record> FrameOnScreen::record(pid_t pid) const {
    frame_probe::Record record{};
    const int file = open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY);
    const bool read_whole = file >= 0 && pread(file, &record, sizeof record, off_t(address_)) == ssize_t(sizeof record);
    if (file >= 0) {
        close(file);
    }
    if (!read_whole || std::string_view(record.name, sizeof record.name) !=
                           std::string_view(frame_probe::record_name, sizeof frame_probe::record_name)) {
        return std::nullopt;
    }
    return record;
}

FrameOnScreen::Reading FrameOnScreen::read(pid_t pid) const {
    const std::optional<frame_probe::Record> read = record(pid);
    if (!read) {
        return {{}, "the probe's record could not be read"};
    }
    return judged(*read);
}

std::optional<uint64_t> FrameOnScreen::lists_handed(pid_t pid) const {
    const std::optional<frame_probe::Record> read = record(pid);
    if (!read) {
        return std::nullopt;
    }
    return read->lists_handed;
}

FrameOnScreen::Reading FrameOnScreen::judged(const frame_probe::Record& record) {
    using frame_probe::interpolated, frame_probe::known, frame_probe::lost, frame_probe::Record;
    if (record.pictures == 0) {
        return {{}, "no picture was handed to the window"};
    }
    const uint32_t last = record.pictures - 1;
    if (record.sequence % 2 != 0 || record.handing != record.recent[last % Record::recent_kept]) {
        return {{}, "a picture was being handed to the window"};
    }
    // The window shows the picture the server took in last, or one sent to
    // it after; where the driver wrote none the way the probe sees, any
    // picture the window system may still hold back.
    const bool put_seen = record.taken_in != 0 && record.taken_in <= record.put && record.put - 1 <= last &&
                          record.taken_in - 1 >= record.oldest;
    const uint32_t newest = put_seen ? record.put - 1 : last, oldest = put_seen ? record.taken_in - 1 : record.oldest;
    if (oldest > newest || last - oldest >= Record::recent_kept) {
        return {{}, "the window may show a picture handed before those the probe keeps"};
    }
    Reading reading;
    for (uint32_t number = newest + 1; number-- > oldest;) {
        const uint32_t picture = record.recent[number % Record::recent_kept];
        if ((picture & lost) != 0) {
            return {{}, "the picture was drawn more than " + std::to_string(frame_probe::FrameTrail::workloads_kept) +
                            " workloads after its display list ran"};
        }
        if ((picture & known) == 0) {
            return {{}, "the picture's frame is not known"};
        }
        if ((picture & interpolated) != 0) {
            return {{}, "the picture was made between two frames"};
        }
        if (std::find(reading.frames.begin(), reading.frames.end(), uint16_t(picture)) == reading.frames.end()) {
            reading.frames.push_back(uint16_t(picture));
        }
    }
    return reading;
}

std::string window_out_of_step(const std::vector<uint16_t>& lags, size_t older_pictures, size_t shots_taken) {
    const uint16_t largest = lags.empty() ? 0 : *std::max_element(lags.begin(), lags.end());
    if (largest > largest_lag) {
        return "the window's picture was " + std::to_string(largest) +
               " frames behind the memory at a stop, more than the " + std::to_string(largest_lag) +
               " the queues to the window hold";
    }
    if (2 * older_pictures > shots_taken) {
        return std::to_string(older_pictures) + " of the " + std::to_string(shots_taken) +
               " shots of a region were explained only by an older picture than the one handed last to the window";
    }
    return "";
}

} // namespace zbc::test::whole_game
