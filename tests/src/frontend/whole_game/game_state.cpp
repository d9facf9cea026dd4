#include "whole_game/game_state.h"

#include <cstdio>
#include <optional>

namespace zbc::test::whole_game {

uint32_t current_screen_routine(const GuestMemoryReader& memory) {
    const uint8_t path = byte_of(memory, guest::draw_path);
    if (path == 1) {
        return memory.u32(guest::screen_table + 4 * byte_of(memory, guest::screen_id)).value_or(0);
    }
    if (path == 0) {
        const int8_t id = int8_t(byte_of(memory, guest::other_screen_id));
        return memory.u32(guest::other_screen_table + 4 * uint32_t(int32_t(id))).value_or(0);
    }
    return 0;
}

bool on_screen(const GuestMemoryReader& memory, uint32_t routine, int phase) {
    return current_screen_routine(memory) == routine &&
           (phase < 0 || byte_of(memory, guest::screen_phase) == uint8_t(phase));
}

bool waits_for_its_next_frame(const GuestMemoryReader& memory) {
    const std::optional<uint32_t> waits_in = memory.u32(guest::main_thread + guest::thread_waits_in);
    // Of the queues that get every retrace, the main thread waits only on its
    // own. The list holds a handful; a count bounds a walk over a list read
    // while the game may change it.
    uint32_t node = memory.u32(guest::retrace_queues).value_or(0);
    for (int step = 0; waits_in && node != 0 && step < 16; step++) {
        if (memory.u32(node + 4) == waits_in) {
            return true;
        }
        node = memory.u32(node).value_or(0);
    }
    return false;
}

std::string where(const GuestMemoryReader& memory) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "mode %u sub-state %u, notice done %u, draw path %d, other screen %d, screen %u phase %u "
                  "(routine 0x%08X), match stage %u, outcome 0x%02X, frames drawn %u",
                  byte_of(memory, guest::mode_record), byte_of(memory, guest::mode_record + 1),
                  memory.u32(guest::notice_done).value_or(0), int8_t(byte_of(memory, guest::draw_path)),
                  int8_t(byte_of(memory, guest::other_screen_id)), byte_of(memory, guest::screen_id),
                  byte_of(memory, guest::screen_phase), current_screen_routine(memory),
                  byte_of(memory, guest::match_stage), byte_of(memory, guest::match_outcome),
                  memory.u16(guest::draw_frame_count).value_or(0));
    return text;
}

} // namespace zbc::test::whole_game
