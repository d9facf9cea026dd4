// The record that the frame probe in the cartridge's test program keeps and
// the whole-game routes read from outside the program, while it is stopped:
// for the picture last handed to the window, the game frame whose display
// list drew it.
#pragma once

#include <cstdint>

namespace zbc::test::frame_probe {

// The line the program prints with the record's address after it.
inline constexpr char place_line[] = "[frame probe] frame on screen at ";
inline constexpr char record_name[16] = "frame on screen";

// A picture's frame is stored as its 16 bits with `known` set, and
// `interpolated` set as well for a picture made between two frames; 0 when
// the picture's frame is not known.
inline constexpr uint32_t known = 1u << 16, interpolated = 1u << 17;

struct Record {
    char name[16];
    // Odd while the probe writes the record.
    uint32_t sequence;
    // The picture being handed to the window and the one handed last.
    uint32_t handing;
    uint32_t handed;
    // Pictures handed so far.
    uint32_t pictures;
    // The last picture handed before `handed` that showed another frame:
    // the window system may still hold the last pictures back until the
    // display takes them.
    uint32_t handed_before;
};

// Records a picture of `frame` handed to the window. A frame's picture
// handed again (the game fell behind the display) leaves the picture of the
// frame before it named: the window may still show that one. Until a known
// frame's picture comes before, the one before is the last handed.
inline void record_handed(Record& record, uint32_t frame) {
    if (frame != record.handed || (record.handed_before & known) == 0) {
        record.handed_before = record.handed;
    }
    record.handed = frame;
    record.pictures++;
}

} // namespace zbc::test::frame_probe
