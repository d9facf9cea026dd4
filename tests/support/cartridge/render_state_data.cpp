// The render state that the screen fades, the wipe, the pause overlay and
// the other darkening layers call before their filled rectangles: the
// rectangles are coloured by the primitive colour alone and blended over the
// picture by its alpha.
#include <iterator>

#include "cartridge.h"

namespace zbc::cartridge {

namespace {

constexpr uint32_t rectangle_state = 0x80086D70, wipe_state = 0x80086DB0;

} // namespace

void plant_render_state(Cartridge& rom) {
    // Left to the state of the frame's last draw, a rectangle read that
    // draw's texture and combiner, so the list sets both cycles' colour and
    // alpha to the primitive's and a translucent surface blend.
    const uint32_t words[] = {
        0xE7000000, 0,          // pipe sync
        0xBA001402, 0,          // one-cycle mode
        0xFCFFFFFF, 0xFFFDF6FB, // combiner: the primitive colour and alpha in both cycles
        0xB900031D, 0x00504240, // render mode: a translucent surface in both cycles
        0xB8000000, 0,          // end
    };
    for (uint32_t list : {rectangle_state, wipe_state}) {
        for (uint32_t i = 0; i < std::size(words); i++) {
            rom.code_u32(list + 4 * i, words[i]);
        }
    }
}

} // namespace zbc::cartridge
