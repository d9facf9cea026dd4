// Where the match's next-piece preview places each normal piece: the
// offsets that centre the piece's first rotation in the preview box.
#include <utility>

#include "cartridge.h"
#include "planting.h"

namespace zbc::cartridge {

void plant_preview(Cartridge& rom) {
    constexpr uint32_t preview_offsets = 0x80081360;
    // Cells are drawn 5 pixels apart from the middle of the box: each
    // offset moves the middle of the piece's cells onto it (piece 0 shown
    // upright, in its second rotation, the others in their first).
    const std::pair<int32_t, int32_t> offsets[] = {{0, 2}, {-2, -2}, {-5, 2}, {0, 2}, {0, 2}, {-2, 2}, {0, 2}};
    for (uint32_t kind = 0; kind < std::size(offsets); kind++) {
        put_words(rom, preview_offsets + 8 * kind, {(uint32_t)offsets[kind].first, (uint32_t)offsets[kind].second});
    }
}

} // namespace zbc::cartridge
