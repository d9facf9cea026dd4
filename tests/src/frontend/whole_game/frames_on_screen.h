// Which game frames a screenshot may show, read from the probe that the
// cartridge's test program carries.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frame_probe_record.h"

namespace zbc::test::whole_game {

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
    // made between two frames, one the probe could not place, or more
    // pictures still held back than the record keeps.
    struct Reading {
        std::vector<uint16_t> frames;
        std::string unknown;
    };
    Reading read(pid_t pid) const;

    // What a record says.
    static Reading judged(const frame_probe::Record& record);

private:
    unsigned long long address_ = 0;
};

} // namespace zbc::test::whole_game
