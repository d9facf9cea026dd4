// Which game frames a screenshot may show, read from the probe that the
// cartridge's test program carries.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frame_probe_record.h"

namespace zbc::test::whole_game {

// The most frames the window's picture may lag the game's frame counter,
// from the queues a frame passes on its way to the window:
// - the game: it counts the frame it builds (1); before that one, a frame
//   may be ready and wait for a retrace to be handed over, and one handed
//   over whose display list the renderer is running (the game's two frame
//   records, one graphics task at a time) (2);
// - the renderer's workload ring: four slots, one holding the workload drawn
//   last, so up to three run frames wait to be drawn (3);
// - the game's new framebuffer shows at the next retrace, whose screen update
//   queues the present (1);
// - the present ring: four entries, one being written, so up to three
//   screen updates wait to be handed to the window (3); a newer one waiting
//   makes the present thread skip the older;
// - the driver's queue: the swap chain's three images, the newest handed
//   over while the two before it wait to be written to the window system
//   (2), and the server takes in the one written last (1).
// Each queue blocks its producer when full, so a slower machine makes the
// game wait, never the window fall further behind.
inline constexpr uint16_t largest_lag = 1 + 2 + 3 + 1 + 3 + 2 + 1;

// The window shows the game's frames as they come: at every stop the window's
// picture (the one handed last, or an older one a shot showed where no frame
// the probe names explains it) lags the memory by no more than largest_lag,
// and a region's
// shot is mostly explained by that picture, not only by an older one the
// window system held back. Why a moment's window was out of step, from the
// lags at its stops and the count of its region shots (those explained only
// by an older picture, and all taken); empty when it was in step.
std::string window_out_of_step(const std::vector<uint16_t>& lags, size_t older_pictures, size_t shots_taken);

// The probe (frame_probe.cpp): for the last pictures handed to the window,
// the game frame whose display list drew each, and which of them the window
// may still show. The program prints where the record lies; the test reads
// it while the program is stopped.
class FrameOnScreen {
public:
    // The record's place, from the program's output; false when the program
    // has not printed it.
    bool find(const std::string& output);

    // The frames the window may show, the frame of the picture handed last
    // first, or why they are not known: a picture being handed over, one
    // made between two frames, one the probe could not place, one drawn so
    // long after its list ran that the probe let go of its frame, or more
    // pictures still held back than the record keeps.
    struct Reading {
        std::vector<uint16_t> frames;
        std::string unknown;
    };
    Reading read(pid_t pid) const;

    // The display lists the game has handed over so far, one a frame it
    // drew; nothing while the record cannot be read.
    std::optional<uint64_t> lists_handed(pid_t pid) const;

    // What a record says.
    static Reading judged(const frame_probe::Record& record);

private:
    std::optional<frame_probe::Record> record(pid_t pid) const;

    unsigned long long address_ = 0;
};

} // namespace zbc::test::whole_game
