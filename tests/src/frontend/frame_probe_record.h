// The record that the frame probe in the cartridge's test program keeps and
// the whole-game routes read from outside the program, while it is stopped:
// for the last pictures handed to the window, the game frame whose display
// list drew each, and which of them the window may still show.
#pragma once

#include <algorithm>
#include <cstdint>

namespace zbc::test::frame_probe {

// The line the program prints with the record's address after it.
inline constexpr char place_line[] = "[frame probe] frame on screen at ";
inline constexpr char record_name[16] = "frame on screen";

// A picture's frame is stored as its 16 bits with `known` set, and
// `interpolated` set as well for a picture made between two frames; 0 when
// the picture's frame is not known, and `lost` when the probe let go of it
// before the picture was drawn (see FrameTrail::workloads_kept).
inline constexpr uint32_t known = 1u << 16, interpolated = 1u << 17, lost = 1u << 18;

struct Record {
    static constexpr uint32_t recent_kept = 8, images_kept = 8;

    char name[16];
    // Odd while the probe writes the record.
    uint32_t sequence;
    // The picture being handed to the window.
    uint32_t handing;
    // Pictures handed so far; picture n (from 0) is the n-th handed.
    uint32_t pictures;
    // The oldest picture the window may still show. The window system
    // hands a swap-chain image back only once the picture it held has gone
    // to the window, so a picture handed in an image that held picture n
    // finds the window showing n or a later one; until then it may show any
    // picture handed. The window system may hold back as many pictures as
    // the swap chain has images.
    uint32_t oldest;
    // Picture n's frame, at `recent[n % recent_kept]`.
    uint32_t recent[recent_kept];
    // Each swap-chain image's last picture, as its number plus one (0 for
    // none yet).
    uint32_t image_pictures[images_kept];
    // Display lists the game has handed over, one for each frame it drew
    // (the notice's too, which the draw task does not count): how far the
    // game has gone, however slowly the machine runs it. Written alone,
    // outside the sequence.
    uint32_t lists_handed;
    // Pictures the driver has sent to the window system, in the order they
    // were handed (its queue keeps that order), and of them those the server
    // is known to have taken in: the window shows picture `taken_in` - 1, or
    // a later one up to `put` - 1. Both 0 where the driver writes none that
    // way (then only `oldest` bounds what the window shows).
    uint32_t put;
    uint32_t taken_in;
};

// Records a picture of `frame` handed to the window in swap-chain image
// `image`.
inline void record_handed(Record& record, uint32_t frame, uint32_t image) {
    const uint32_t number = record.pictures;
    record.recent[number % Record::recent_kept] = frame;
    if (image < Record::images_kept) {
        if (record.image_pictures[image] != 0) {
            record.oldest = std::max(record.oldest, record.image_pictures[image] - 1);
        }
        record.image_pictures[image] = number + 1;
    }
    record.pictures = number + 1;
}

} // namespace zbc::test::frame_probe
