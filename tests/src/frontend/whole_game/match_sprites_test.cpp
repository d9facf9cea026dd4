// The boxes of the match's sprites, read from the game's memory.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "whole_game/game_state.h"
#include "whole_game/match_sprites.h"

namespace zbc::test::whole_game {
namespace {

// A sprite's tiles lie from its origin; a mirrored sprite lays its columns
// leftwards from x + origin_x, so an origin off the tile's middle moves its
// box.
TEST(WholeGameFixture, ASpritesBoxFollowsItsOriginAndItsMirroring) {
    struct Case {
        bool flip_x;
        int left, right;
    };
    for (const Case& sprite : {Case{false, 90, 218}, Case{true, -18, 110}}) {
        const IgnoredArea box = sprite_box("a sprite", 100, 150, sprite.flip_x, 10, 20, 2, 1);
        EXPECT_EQ(std::vector<int>({box.left, box.top, box.right, box.bottom}),
                  std::vector<int>({sprite.left, 130, sprite.right, 194}))
            << (sprite.flip_x ? "mirrored" : "as drawn");
    }
}

// A few words of guest memory, as the program's reads see them; what was
// never written cannot be read alone, and reads as 0 in a block.
class GuestMemoryImage {
public:
    void put(uint32_t vram, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; i++) {
            bytes_[vram + uint32_t(i)] = uint8_t(value >> (8 * (bytes - 1 - i)));
        }
    }
    std::optional<uint8_t> u8(uint32_t vram) const { return value(vram, 1); }
    std::optional<uint16_t> u16(uint32_t vram) const { return value(vram, 2); }
    std::optional<uint32_t> u32(uint32_t vram) const { return value(vram, 4); }
    std::optional<std::string> bytes(uint32_t vram, uint32_t count) const {
        std::string block(count, '\0');
        for (uint32_t i = 0; i < count; i++) {
            const auto at = bytes_.find(vram + i);
            block[i] = at == bytes_.end() ? '\0' : char(at->second);
        }
        return block;
    }

private:
    std::optional<uint32_t> value(uint32_t vram, int bytes) const {
        uint32_t word = 0;
        for (int i = 0; i < bytes; i++) {
            const auto at = bytes_.find(vram + uint32_t(i));
            if (at == bytes_.end()) {
                return std::nullopt;
            }
            word = word << 8 | at->second;
        }
        return word;
    }
    std::map<uint32_t, uint8_t> bytes_;
};

// The boxes of the faded-in effects come from their draw entries and their
// frames' tile grids in guest memory: here one mirrored effect (the right
// side's, at its feet) on a frame of two tiles across whose origin lies off
// the middle, beside one still fading in.
TEST(WholeGameFixture, AMirroredFadedInEffectsBoxIsReadFromGuestMemory) {
    GuestMemoryImage m;
    const uint32_t image = 0x80300000, infos = 0x80310000, bank = 3, frame = 2;
    const auto effect_at = [&](uint32_t effect, uint32_t translucent, int32_t x, int16_t flip_x) {
        m.put(effect + guest::object_active, 1, 1);
        m.put(effect + guest::object_translucent, translucent, 4);
        m.put(effect + guest::object_image, image, 4);
        m.put(effect + guest::object_flip_x, uint16_t(flip_x), 2);
        m.put(effect + guest::object_x, uint32_t(x), 4);
        m.put(effect + guest::object_y, 150, 4);
    };
    effect_at(effect_object(1, 2), guest::faded_in, 100, -1);
    effect_at(effect_object(0, 1), guest::faded_in - 3, 60, 0);
    m.put(image + guest::image_bank, bank, 4);
    m.put(image + guest::image_frame, frame, 1);
    m.put(guest::sprite_banks + guest::bank_size * bank + guest::bank_frame_infos, infos, 4);
    const uint32_t info = infos + guest::frame_info_size * frame;
    m.put(info + guest::info_columns, 2, 1);
    m.put(info + guest::info_rows, 1, 1);
    m.put(info + guest::info_origin_x, 10, 2);
    m.put(info + guest::info_origin_y, 20, 2);

    const std::vector<IgnoredArea> boxes = faded_in_effects(m);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].name, "effect sprite 2 of side 1");
    // Mirrored, its two columns lie leftwards from x + origin_x.
    EXPECT_EQ(std::vector<int>({boxes[0].left, boxes[0].top, boxes[0].right, boxes[0].bottom}),
              std::vector<int>({100 + 10 - 128, 130, 100 + 10, 194}));
}

} // namespace
} // namespace zbc::test::whole_game
