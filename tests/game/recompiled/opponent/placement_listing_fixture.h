// The opponent's placement listing called for one piece on player 1.
#pragma once

#include <vector>

#include "opponent_fixture.h"

namespace zbc::test {

class PlacementListing : public OpponentTest {
protected:
    std::vector<Listed> list(uint8_t piece, int32_t x, int32_t y, uint32_t index = 2, uint8_t rotation = 0) {
        using namespace layout;
        using namespace opponent_layout;
        place_piece(player1, (int8_t)piece, x, y, rotation);
        call(cpu_list_placements, {player1, cpu_cands, index});
        return listed(cpu_cands);
    }

    static std::vector<Listed> columns(int32_t from, int32_t to, uint32_t rot) {
        std::vector<Listed> out;
        for (int32_t x = from; x <= to; x++) {
            out.push_back({x, rot, column_bonus(x)});
        }
        return out;
    }
};

} // namespace zbc::test
