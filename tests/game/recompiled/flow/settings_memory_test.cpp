#include <array>

#include "flow_fixture.h"
#include "recomp/game.h"
#include "recomp/save_storage.h"
#include "recomp/serial_memory.h"
#include "temp_dir.h"

namespace zbc::test {
namespace {

using namespace flow;

constexpr uint32_t eeprom_read_byte = 0x8004FF80, eeprom_write_byte = 0x8005042C, eeprom_read = 0x80050920;
constexpr uint32_t eeprom_write = 0x80050EC8, eeprom_write_page = 0x80050FE0;
constexpr uint32_t settings_image_read = 0x80051560, settings_image_write = 0x800515AC;
constexpr uint32_t settings_save = 0x800516A8, settings_reset = 0x80051760, settings_load = 0x80051820;
constexpr uint32_t settings_image_check = 0x800519C8, options_set_defaults = 0x80051A08;
constexpr uint32_t records_clear_combo = 0x80051A64, settings_image_randomise = 0x80051BDC;
constexpr uint32_t settings_image = 0x800C9550, settings_defaults = 0x800AEAC0, records_hold = 0x80094E1C;
constexpr uint32_t saved_records = 0x801D2094, rand_state = 0x800CCB30;
constexpr uint32_t scratch = 0x80390000;
// The option bytes in the settings image's order.
constexpr uint32_t option_offsets[] = {0x00, 0x01, 0x02, 0x03, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F};
constexpr uint32_t image_offsets[] = {0, 1, 2, 3, 8, 9, 10, 11, 12, 13};

struct Transfer {
    uint32_t address;
    std::vector<uint8_t> bytes;
    bool operator==(const Transfer&) const = default;
};
void PrintTo(const Transfer& t, std::ostream* out) {
    *out << "at " << t.address << ", " << t.bytes.size() << " bytes";
}

// The settings device of the runtime, stored in the save storage of a game
// in a fresh data folder.
class SettingsMemory : public FlowTest {
protected:
    TempDir data;

    SettingsMemory() {
        recomp::set_config_path(data.path());
        recomp::select_game("zbc.settings.test", "");
        recomp::set_save_type(5);
        recomp::start_save_thread(rdram());
        // The default image: distinct bytes, its signature at 32..47.
        for (uint32_t i = 0; i < 48; i++) {
            set_u8(settings_defaults + i, (uint8_t)(0x60 + i));
        }
    }
    ~SettingsMemory() override {
        recomp::request_exit();
        recomp::join_save_thread();
    }

    std::vector<uint8_t> device(uint32_t address, uint32_t count) {
        std::vector<uint8_t> bytes(count);
        recomp::save_read_bytes(recomp::serial_memory_save_offset + address, bytes);
        return bytes;
    }
    void set_device(uint32_t address, std::vector<uint8_t> bytes) {
        recomp::save_write_bytes(recomp::serial_memory_save_offset + address, bytes);
    }
    std::vector<uint8_t> defaults(uint32_t from, uint32_t count) {
        std::vector<uint8_t> bytes;
        for (uint32_t i = from; i < from + count; i++) {
            bytes.push_back((uint8_t)(0x60 + i));
        }
        return bytes;
    }
};

TEST_F(SettingsMemory, BytesWrittenAreReadBackOneByOneAndInSequence) {
    mem.write_be_bytes(scratch, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66});
    call(eeprom_write_page, {scratch, 0x40});
    call(eeprom_write_byte, {scratch + 4, 0x44});
    EXPECT_EQ(device(0x40, 5), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44, 0x55}));
    call(eeprom_read_byte, {scratch + 0x10, 0x42});
    EXPECT_EQ(u8(scratch + 0x10), 0x33);
    call(eeprom_read, {scratch + 0x20, 5, 0x40});
    EXPECT_EQ(mem.read_be_bytes(scratch + 0x20, 6), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44, 0x55, 0}));
    EXPECT_EQ(mem.u32(0x800C9758), 0u) << "every transfer was acknowledged";
    EXPECT_EQ(mem.u32(0x800C975C), 0u);
}

TEST_F(SettingsMemory, EepromWriteSendsPagesThenSingleBytes) {
    for (uint32_t i = 0; i < 16; i++) {
        set_u8(scratch + i, (uint8_t)(0xA0 + i));
    }
    std::vector<Transfer> transfers;
    recomp::SerialMemory::Storage previous = recomp::swap_serial_memory_storage(
        {[](uint32_t) -> uint8_t { return 0; },
         [&](uint32_t address, std::span<const uint8_t> bytes) {
             transfers.push_back({address, std::vector<uint8_t>(bytes.begin(), bytes.end())});
         }});
    const struct {
        uint32_t count;
        std::vector<Transfer> expected;
    } cases[] = {
        {10,
         {{0x20, {0xA0, 0xA1, 0xA2, 0xA3}}, {0x24, {0xA4, 0xA5, 0xA6, 0xA7}}, {0x28, {0xA8}}, {0x29, {0xA9}}}},
        {3, {{0x20, {0xA0}}, {0x21, {0xA1}}, {0x22, {0xA2}}}},
        {4, {{0x20, {0xA0, 0xA1, 0xA2, 0xA3}}}},
        {0, {}},
        {0xFFFFFFFF, {}},
    };
    for (const auto& c : cases) {
        transfers.clear();
        uint32_t waits_before = mem.u32(0x800C9704);
        call(eeprom_write, {scratch, c.count, 0x20});
        EXPECT_EQ(transfers, c.expected) << c.count;
        if (c.count == 10) {
            // Each page and byte is followed by a write wait of its own as
            // well as the one inside the single-byte write.
            uint32_t waits = mem.u32(0x800C9704) - waits_before;
            EXPECT_GE(waits, 6u * 40960u);
        }
    }
    recomp::swap_serial_memory_storage(std::move(previous));
}

TEST_F(SettingsMemory, SaveThenLoadRoundTripsEverySetting) {
    call(settings_reset);
    EXPECT_EQ(device(0, 48), defaults(0, 48));
    for (size_t i = 0; i < std::size(option_offsets); i++) {
        set_u8(option_block + option_offsets[i], (uint8_t)(0x31 + i));
    }
    call(settings_save);
    for (size_t i = 0; i < std::size(image_offsets); i++) {
        EXPECT_EQ(device(image_offsets[i], 1)[0], 0x31 + i) << i;
    }
    EXPECT_EQ(device(4, 4), defaults(4, 4)) << "the unused bytes keep the image's";
    mem.fill(option_block, 32, 0);
    mem.fill(settings_image, 48, 0);
    call(settings_load);
    for (size_t i = 0; i < std::size(option_offsets); i++) {
        EXPECT_EQ(u8(option_block + option_offsets[i]), 0x31 + i) << i;
    }
    EXPECT_EQ(u8(option_block + 4), 0) << "the other bytes of the block stay";
}

TEST_F(SettingsMemory, ABadSignatureMakesLoadWriteTheDefaults) {
    const uint32_t bad_bytes[] = {32, 47};
    for (uint32_t bad : bad_bytes) {
        call(settings_reset);
        std::vector<uint8_t> kept(48, 0x5A);
        for (uint32_t i = 32; i < 48; i++) {
            kept[i] = (uint8_t)(0x60 + i);
        }
        kept[bad] ^= 0xFF;
        set_device(0, kept);
        call(settings_load);
        EXPECT_EQ(device(0, 48), defaults(0, 48)) << bad;
        for (size_t i = 0; i < std::size(option_offsets); i++) {
            EXPECT_EQ(u8(option_block + option_offsets[i]), 0x60 + image_offsets[i]) << i;
        }
    }
    // A matching signature keeps the rest as it is.
    std::vector<uint8_t> kept = defaults(0, 48);
    kept[0] = 0x01;
    kept[20] = 0x02;
    set_device(0, kept);
    call(settings_load);
    EXPECT_EQ(device(0, 48), kept);
    EXPECT_EQ(u8(option_block), 0x01);
}

TEST_F(SettingsMemory, TheSignatureCheck) {
    for (uint32_t i = 0; i < 48; i++) {
        set_u8(settings_image + i, i < 32 ? 0 : (uint8_t)(0x60 + i));
    }
    EXPECT_EQ(v0(call(settings_image_check)), 0u);
    set_u8(settings_image + 40, 0);
    EXPECT_EQ((int32_t)v0(call(settings_image_check)), -1);
}

TEST_F(SettingsMemory, ReadAndWriteOfTheWholeImage) {
    for (uint32_t i = 0; i < 48; i++) {
        set_u8(settings_image + i, (uint8_t)(3 * i + 1));
    }
    call(settings_image_write);
    mem.fill(settings_image, 48, 0);
    call(settings_image_read);
    for (uint32_t i = 0; i < 48; i++) {
        ASSERT_EQ(u8(settings_image + i), (uint8_t)(3 * i + 1)) << i;
    }
    EXPECT_EQ(device(48, 4), (std::vector<uint8_t>{0, 0, 0, 0})) << "nothing past the image";
}

TEST_F(SettingsMemory, DefaultsTouchOnlyTheTenOptions) {
    mem.fill(option_block, 32, 0xEE);
    EXPECT_EQ(v0(call(options_set_defaults)), 1u);
    const uint8_t expected[] = {2, 1, 0, 1, 0, 0, 1, 1, 0, 1};
    for (size_t i = 0; i < std::size(option_offsets); i++) {
        EXPECT_EQ(u8(option_block + option_offsets[i]), expected[i]) << i;
    }
    for (uint32_t at = option_block + 4; at < option_block + 0x1A; at++) {
        EXPECT_EQ(u8(at), 0xEE);
    }
    EXPECT_EQ(device(0, 4), (std::vector<uint8_t>{0, 0, 0, 0})) << "the device is not written";
}

TEST_F(SettingsMemory, TheRecordsClearOnTheSixtiethFrameOfTheCombination) {
    mem.write_cstring(0x800AEAF0, "CLR");
    mem.set_u32(0x800D2FE4, 0x80400000);
    for (uint32_t i = 0; i < 12; i++) {
        set_u8(saved_records + i, (uint8_t)(0x91 + i));
    }
    set_device(16, std::vector<uint8_t>(12, 0x77));
    auto frame = [&](bool both) {
        mem.set_u16(pad_held(0), 0x2024 | 0x8000);
        mem.set_u16(pad_held(1), both ? 0x2024 : 0x2004);
        call(records_clear_combo);
    };
    for (int i = 0; i < 59; i++) {
        frame(true);
    }
    EXPECT_EQ(mem.u32(records_hold), 59u);
    frame(false);
    EXPECT_EQ(mem.u32(records_hold), 0u);
    EXPECT_EQ(u8(saved_records), 0x91);
    for (int i = 0; i < 59; i++) {
        frame(true);
    }
    EXPECT_EQ(mem.u32(0x800D2FE4), 0x80400000u) << "no message yet";
    frame(true);
    EXPECT_NE(mem.u32(0x800D2FE4), 0x80400000u) << "the message is drawn";
    EXPECT_EQ(mem.u32(records_hold), 0u);
    EXPECT_EQ(mem.read_be_bytes(saved_records, 12), std::vector<uint8_t>(12, 0));
    EXPECT_EQ(device(16, 12), std::vector<uint8_t>(12, 0));
    uint32_t head = mem.u32(0x800D2FE4);
    frame(true);
    EXPECT_EQ(mem.u32(0x800D2FE4), head) << "once";
}

TEST_F(SettingsMemory, RandomiseWritesTheLowBytesOfTheRandomSequence) {
    mem.set_u32(rand_state, 12345);
    call(settings_image_randomise);
    uint32_t state = 12345;
    std::vector<uint8_t> expected;
    for (int i = 0; i < 48; i++) {
        state = state * 1103515245u + 12345u;
        expected.push_back((uint8_t)(((state + 1) >> 16) & 0x7FFF));
    }
    EXPECT_EQ(mem.read_be_bytes(settings_image, 48), expected);
    EXPECT_EQ(device(0, 48), expected);
}

} // namespace
} // namespace zbc::test
