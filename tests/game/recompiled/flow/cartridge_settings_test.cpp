// The settings memory on the synthetic cartridge's own default image: a cold
// start with a blank or a foreign memory gets the game's default options and
// the image written, and options saved in one run come back in the next.
#include <array>

#include "cartridge_boot.h"
#include "flow_fixture.h"
#include "recomp/game.h"
#include "recomp/save_storage.h"
#include "recomp/serial_memory.h"
#include "temp_dir.h"

namespace zbc::test {
namespace {

using namespace flow;

constexpr uint32_t load_settings = 0x80051820, save_settings = 0x800516A8, randomise_settings = 0x80051BDC;
constexpr uint32_t set_default_options = 0x80051A08;
constexpr uint32_t default_image = 0x800AEAC0;
constexpr uint32_t rand_seed = 0x800CCB30;
constexpr uint32_t settings_option_offsets[] = {0x00, 0x01, 0x02, 0x03, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F};

class CartridgeSettings : public FlowTest {
protected:
    TempDir data;

    CartridgeSettings() {
        recomp::set_config_path(data.path());
        recomp::select_game("zbc.cartridge.settings", "");
        recomp::set_save_type(5);
        recomp::start_save_thread(rdram());
        load_cartridge(rdram(), cartridge::build_cartridge());
    }
    ~CartridgeSettings() override {
        recomp::request_exit();
        recomp::join_save_thread();
    }

    std::vector<uint8_t> device() {
        std::vector<uint8_t> bytes(48);
        recomp::save_read_bytes(recomp::serial_memory_save_offset, bytes);
        return bytes;
    }
    std::vector<uint8_t> cartridge_image() {
        std::vector<uint8_t> bytes;
        for (uint32_t i = 0; i < 48; i++) {
            bytes.push_back(u8(default_image + i));
        }
        return bytes;
    }
    std::vector<uint8_t> options() {
        std::vector<uint8_t> bytes;
        for (uint32_t offset : settings_option_offsets) {
            bytes.push_back(u8(option_block + offset));
        }
        return bytes;
    }
    void set_options(std::vector<uint8_t> bytes) {
        for (size_t i = 0; i < bytes.size(); i++) {
            set_u8(option_block + settings_option_offsets[i], bytes[i]);
        }
    }
    // What the game itself takes for its defaults.
    std::vector<uint8_t> game_defaults() {
        const std::vector<uint8_t> kept = options();
        call(set_default_options);
        std::vector<uint8_t> defaults = options();
        set_options(kept);
        return defaults;
    }
};

TEST_F(CartridgeSettings, AColdStartGetsTheGameDefaultsAndWritesTheImage) {
    // A memory never written, and one that another game filled at random.
    for (bool foreign : {false, true}) {
        SCOPED_TRACE(foreign ? "foreign memory" : "blank memory");
        if (foreign) {
            mem.set_u32(rand_seed, 20261215);
            call(randomise_settings);
        }
        set_options({9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
        call(load_settings);
        EXPECT_EQ(options(), game_defaults());
        EXPECT_EQ(options(), (std::vector<uint8_t>{2, 1, 0, 1, 0, 0, 1, 1, 0, 1}));
        EXPECT_EQ(device(), cartridge_image());
    }
}

TEST_F(CartridgeSettings, OptionsSavedInOneRunComeBackInTheNext) {
    call(load_settings);
    const std::vector<uint8_t> chosen = {4, 1, 1, 3, 1, 2, 0, 0, 1, 0};
    set_options(chosen);
    call(save_settings);
    // The next run starts from the game's defaults and loads.
    call(set_default_options);
    call(load_settings);
    EXPECT_EQ(options(), chosen);
    // The signature stayed the cartridge's.
    const std::vector<uint8_t> stored = device(), image = cartridge_image();
    EXPECT_EQ(std::vector<uint8_t>(stored.begin() + 32, stored.end()),
              std::vector<uint8_t>(image.begin() + 32, image.end()));
}

} // namespace
} // namespace zbc::test
