// What the settings memory and the options read from the game's data: the
// default settings image with its signature, the records-clear message, the
// options' reference values and their ranges, and the coin rules.
#include <array>

#include "cartridge.h"
#include "planting.h"

namespace zbc::cartridge {

namespace {

constexpr uint32_t settings_defaults = 0x800AEAC0, records_clear_msg = 0x800AEAF0;
constexpr uint32_t option_reference = 0x800AE268;
constexpr uint32_t page1_maxima = 0x80091880, page2_maxima = 0x80091888;
constexpr uint32_t coin_rules = 0x800AE6B8;

// The ten options in the block's order (+0x00..+0x03, +0x1A..+0x1F) as the
// game sets them by default.
constexpr std::array<uint8_t, 10> default_options = {2, 1, 0, 1, 0, 0, 1, 1, 0, 1};

} // namespace

void plant_settings(Cartridge& rom) {
    // The image the settings memory holds on a cold start: the default
    // options where the load takes them from, no saved records, and a
    // signature that a blank or foreign memory does not hold.
    std::array<uint8_t, 48> image{};
    for (uint32_t i = 0; i < 4; i++) {
        image[i] = default_options[i];
        image[8 + i] = default_options[4 + i];
    }
    image[12] = default_options[8];
    image[13] = default_options[9];
    const std::string_view signature = "ZBC SETTINGS 1.0";
    for (uint32_t i = 0; i < 16; i++) {
        image[32 + i] = (uint8_t)signature[i];
    }
    rom.code_bytes(settings_defaults, image);
    rom.code_bytes(records_clear_msg, as_bytes_with_nul("RECORDS CLEARED"));

    // The test menu highlights its option line when an option is not the
    // default.
    rom.code_bytes(option_reference, default_options);
    // Largest values: coin rule 1 (the two rules below), slot mode 2, the
    // switches 1; handicap 4, switch_a and switch_b 1, three wins.
    const uint8_t page1[6] = {1, 2, 1, 1, 1, 1};
    const uint8_t page2[4] = {4, 1, 1, 3};
    rom.code_bytes(page1_maxima, page1);
    rom.code_bytes(page2_maxima, page2);
    // Coin rule 1: two coins give one credit (rule 0 is the screens').
    rom.code_u8(coin_rules + 2, 2);
    rom.code_u8(coin_rules + 3, 1);
}

} // namespace zbc::cartridge
