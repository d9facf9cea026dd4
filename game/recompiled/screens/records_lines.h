// The records screen's line records and the addresses its two halves share.
#pragma once

#include "screens/screens_state.h"

namespace zbc::game::screens::records {

constexpr uint32_t lines = 0x800D2740, line_size = 36, table_lines = 10, summary_lines = 6;
constexpr uint32_t timer = 0x800CA1E0;
constexpr uint32_t table = 0x801D0B90, page_size = 160, row_size = 16;

constexpr uint32_t line_at(uint32_t i) {
    return lines + line_size * i;
}

namespace line {
constexpr uint32_t in_use = 0, kind = 1, mode = 2, number = 3, phase = 4, step = 5;
constexpr uint32_t x = 8, y = 12, dx = 16, dy = 20, target = 24, blink_count = 28, lit = 32, blink = 33;
} // namespace line

inline uint32_t row_at(uint8_t* rdram, uint32_t r) {
    return table + (uint32_t)(page_size * (int32_t)MEM_B(records_page, 0)) + row_size * r;
}

} // namespace zbc::game::screens::records
