// Builds colour-combiner words field by field, with the bit positions of the
// console's combine command, for tests that need a combiner to read texels.
#pragma once

#include <cstdint>

namespace frame_test {

// Cycle types, in the other-mode high word beside the combiner.
constexpr uint32_t OneCycle = 0u << 20;
constexpr uint32_t TwoCycle = 1u << 20;
constexpr uint32_t CopyMode = 2u << 20;
constexpr uint32_t FillMode = 3u << 20;

enum class CombinerInput { ColorA, ColorB, ColorC, ColorD, AlphaA, AlphaB, AlphaC, AlphaD };

struct CombinerWords {
    uint32_t ccL = 0;
    uint32_t ccH = 0;

    // cycle 0 is the first cycle, 1 the second.
    CombinerWords& set(int cycle, CombinerInput input, uint32_t value) {
        struct Field {
            bool high;
            int shift;
        };
        static constexpr Field fields[2][8] = {
            {{false, 20}, {true, 28}, {false, 15}, {true, 15}, {false, 12}, {true, 12}, {false, 9}, {true, 9}},
            {{false, 5}, {true, 24}, {false, 0}, {true, 6}, {true, 21}, {true, 3}, {true, 18}, {true, 0}},
        };
        const Field& field = fields[cycle][int(input)];
        (field.high ? ccH : ccL) |= value << field.shift;
        return *this;
    }
};

// Every input of both cycles at a value that reads no texel.
inline CombinerWords combinerWithoutTexels() {
    CombinerWords words;
    for (int cycle = 0; cycle < 2; cycle++) {
        words.set(cycle, CombinerInput::ColorA, 15)
            .set(cycle, CombinerInput::ColorB, 15)
            .set(cycle, CombinerInput::ColorC, 31)
            .set(cycle, CombinerInput::ColorD, 7)
            .set(cycle, CombinerInput::AlphaA, 7)
            .set(cycle, CombinerInput::AlphaB, 7)
            .set(cycle, CombinerInput::AlphaC, 7)
            .set(cycle, CombinerInput::AlphaD, 7);
    }
    return words;
}

// A combiner that reads nothing but one texel code in one input.
inline CombinerWords combinerReading(int cycle, CombinerInput input, uint32_t value) {
    CombinerWords words = combinerWithoutTexels();
    CombinerWords cleared;
    cleared.set(cycle, input, input == CombinerInput::ColorC ? 31 : (input == CombinerInput::ColorA || input == CombinerInput::ColorB ? 15 : 7));
    words.ccL &= ~cleared.ccL;
    words.ccH &= ~cleared.ccH;
    return words.set(cycle, input, value);
}

} // namespace frame_test
