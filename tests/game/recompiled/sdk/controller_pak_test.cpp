#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "game_fixture.h"
#include "guest_table.h"
#include "oslayer/message_queues.h"
#include "oslayer/time.h"

namespace {

using namespace zbc::test;

constexpr uint32_t address_crc_vram = 0x8006AAC0;
constexpr uint32_t data_crc_vram = 0x8006AB2C;
constexpr uint32_t read_block_vram = 0x8006A6A0;
constexpr uint32_t write_block_vram = 0x8006A8A0;
constexpr uint32_t select_bank_vram = 0x80067500;
constexpr uint32_t byte_sum_vram = 0x8006C150;
constexpr uint32_t id_checksums_vram = 0x8006C184;
constexpr uint32_t read_identification_vram = 0x8006C618;
constexpr uint32_t index_vram = 0x8006C89C;
constexpr uint32_t rebuild_identification_vram = 0x8006C1C8;
constexpr uint32_t one_channel_status_layout_vram = 0x8006ACA0;
constexpr uint32_t one_channel_reply_vram = 0x8006AD34;
constexpr uint32_t accessory_status_vram = 0x8006ABB0;
constexpr uint32_t check_copies_vram = 0x8006C4B4;
constexpr uint32_t compare_identification_vram = 0x8006C7E4;
constexpr uint32_t presence_test_vram = 0x8006AEC0;

constexpr uint32_t pak_buffer = 0x800E7960;
constexpr uint32_t index_cache_bank = 0x800A82A4;
constexpr uint32_t data = 0x80310000;

using Block = std::array<uint8_t, 32>;

// The CRCs written out the textbook way: the bits most significant first,
// followed by as many zero bits as the CRC is wide, through a shift register.
uint32_t reference_crc(const std::vector<int>& bits, unsigned width, uint32_t polynomial) {
    uint32_t crc = 0;
    uint32_t top = 1u << (width - 1);
    uint32_t mask = (1u << width) - 1;
    auto step = [&](int bit) {
        bool carry = (crc & top) != 0;
        crc = ((crc << 1) | (uint32_t)bit) & mask;
        if (carry) {
            crc ^= polynomial;
        }
    };
    for (int bit : bits) {
        step(bit);
    }
    for (unsigned i = 0; i < width; i++) {
        step(0);
    }
    return crc;
}

uint32_t reference_address_crc(uint32_t block) {
    std::vector<int> bits;
    for (int bit = 10; bit >= 0; bit--) {
        bits.push_back((block >> bit) & 1);
    }
    return reference_crc(bits, 5, 0x15);
}

uint8_t reference_data_crc(const Block& block) {
    std::vector<int> bits;
    for (uint8_t byte : block) {
        for (int bit = 7; bit >= 0; bit--) {
            bits.push_back((byte >> bit) & 1);
        }
    }
    return (uint8_t)reference_crc(bits, 8, 0x85);
}

Block numbered_block(uint8_t first) {
    Block block;
    for (size_t i = 0; i < block.size(); i++) {
        block[i] = (uint8_t)(first + i * 7);
    }
    return block;
}

// The identification block's two checksums over its first 14 big-endian
// halfwords: their sum and the sum of their complements.
struct IdentificationSums {
    uint16_t sum = 0;
    uint16_t complements = 0;
};

IdentificationSums identification_sums(const Block& block) {
    IdentificationSums sums;
    for (size_t i = 0; i < 28; i += 2) {
        uint16_t word = (uint16_t)(block[i] << 8 | block[i + 1]);
        sums.sum = (uint16_t)(sums.sum + word);
        sums.complements = (uint16_t)(sums.complements + (uint16_t)~word);
    }
    return sums;
}

// An identification block with a set device bit and right checksums; the
// serial bytes make blocks of one bank count and version tell apart.
Block identification(uint8_t serial, uint8_t banks = 1, uint8_t version = 7) {
    Block id = numbered_block(serial);
    id[24] = 0x00;
    id[25] = 0x01;
    id[26] = banks;
    id[27] = version;
    IdentificationSums sums = identification_sums(id);
    id[28] = (uint8_t)(sums.sum >> 8);
    id[29] = (uint8_t)sums.sum;
    id[30] = (uint8_t)(sums.complements >> 8);
    id[31] = (uint8_t)sums.complements;
    return id;
}

Block damaged(Block id) {
    id[3] ^= 0x10;
    return id;
}

std::vector<uint8_t> guest_bytes(const uint8_t* rdram, uint32_t at, size_t count) {
    std::vector<uint8_t> bytes(count);
    recomp::guest_read_bytes(rdram, at, bytes.data(), count);
    return bytes;
}

void put_guest_bytes(uint8_t* rdram, uint32_t at, const std::vector<uint8_t>& bytes) {
    recomp::guest_write_bytes(rdram, at, bytes.data(), bytes.size());
}

// A Controller Pak at the other end of the serial exchange: it answers the
// one-channel commands that the game's code lays out.
struct Accessory {
    std::map<std::pair<uint8_t, uint32_t>, Block> blocks;
    uint8_t bank = 0;
    // A bank number beyond the accessory's banks selects one of them again.
    uint8_t bank_count = 62;
    bool present = true;
    int bad_crc_replies = 0;
    int exchanges = 0;
    int block_exchanges = 0;
    std::vector<uint8_t> statuses;
    // The one-channel status replies in turn, then status 1 (present).
    std::vector<uint8_t> one_channel_statuses;
    std::set<uint32_t> written_blocks;

    void answer(uint8_t* rdram) {
        auto byte = [&](uint32_t at) { return recomp::guest_read_u8(rdram, at); };
        auto set_byte = [&](uint32_t at, uint8_t value) { recomp::guest_write_u8(rdram, at, value); };
        exchanges++;
        uint32_t p = pak_buffer;
        while (byte(p) == 0) {
            p++;
        }
        if (!present) {
            uint32_t receive_size = p + (byte(p) == 0xFF ? 2 : 1);
            set_byte(receive_size, byte(receive_size) | 0x80);
            return;
        }
        if (byte(p) == 1) {
            // One-channel status: type 0x0005. Both waits of an exchange
            // get the same reply.
            uint8_t status = one_channel_statuses.empty() ? 1 : one_channel_statuses.front();
            if (exchanges % 2 == 0 && !one_channel_statuses.empty()) {
                one_channel_statuses.erase(one_channel_statuses.begin());
            }
            put_guest_bytes(rdram, p + 3, {0x05, 0x00, status});
            return;
        }
        if (byte(p + 1) == 1 && byte(p + 2) == 3) {
            // Status of every controller.
            for (uint8_t status : statuses) {
                put_guest_bytes(rdram, p + 4, {0x05, 0x00, status});
                p += 8;
            }
            return;
        }
        block_exchanges++;
        uint32_t block = (uint32_t)byte(p + 4) << 3 | byte(p + 5) >> 5;
        EXPECT_EQ(byte(p + 5) & 0x1F, reference_address_crc(block)) << "address CRC of block " << block;
        uint8_t crc;
        if (byte(p + 3) == 2) {
            Block stored = blocks[{bank, block}];
            put_guest_bytes(rdram, p + 6, std::vector<uint8_t>(stored.begin(), stored.end()));
            crc = reference_data_crc(stored);
        } else {
            Block written;
            std::vector<uint8_t> bytes = guest_bytes(rdram, p + 6, 32);
            std::copy(bytes.begin(), bytes.end(), written.begin());
            if (block == 1024) {
                bank = (uint8_t)(written[0] % bank_count);
            } else {
                blocks[{bank, block}] = written;
                written_blocks.insert(block);
            }
            crc = reference_data_crc(written);
        }
        set_byte(p + 38, bad_crc_replies > 0 ? (uint8_t)~crc : crc);
        if (bad_crc_replies > 0) {
            bad_crc_replies--;
        }
    }
};

class ControllerPak : public GameTest {
protected:
    void write_guest_block(uint32_t at, const Block& block) {
        mem.write_be_bytes(at, std::vector<uint8_t>(block.begin(), block.end()));
    }
};

// The transfers on the real OS layer. The accessory is a guest thread below
// the caller's priority, so it runs exactly when the caller waits for a
// transfer to complete: it answers the command buffer, then posts the
// completion message to the caller's queue, which wakes the caller. Every
// wait is answered, twice per exchange, with the same reply.
class ControllerPakExchange : public GameOsTest {
protected:
    static constexpr uint32_t fs = 0x80100000;
    static constexpr uint32_t data = 0x80110000;

    Accessory pak;
    uint32_t pak_queue = 0;

    void SetUp() override {
        pak_queue = os.create_queue(1);
        set_byte(0x800E4914, 254);
        set_byte(index_cache_bank, 250);
        GuestTable(rdram(), fs).skip(4).u32(pak_queue).u32(0);
    }

    // Runs the body as the caller's guest thread, with the accessory behind it.
    void run_with_accessory(const std::function<void()>& body) {
        os.run_guest_program([&] {
            uint32_t accessory = os.create_thread(5, [this](uint32_t) {
                for (;;) {
                    pak.answer(rdram());
                    oslayer::osSendMesg(rdram(), pak_queue, 0, oslayer::OS_MESG_BLOCK);
                }
            });
            oslayer::osStartThread(rdram(), accessory);
            body();
        });
    }

    uint8_t byte(uint32_t at) { return recomp::guest_read_u8(rdram(), at); }
    uint32_t word(uint32_t at) { return recomp::guest_read_u32(rdram(), at); }
    void set_byte(uint32_t at, uint8_t value) { recomp::guest_write_u8(rdram(), at, value); }
    void fill(uint32_t at, uint32_t count, uint8_t value) { put_guest_bytes(rdram(), at, std::vector<uint8_t>(count, value)); }

    uint32_t read_block(uint32_t block, uint32_t destination) {
        return v0(call(read_block_vram, {pak_queue, 0, block, destination}));
    }

    uint32_t write_block(uint32_t block, uint32_t source, uint32_t force) {
        return v0(call(write_block_vram, {pak_queue, 0, block, source, force}));
    }

    void write_guest_block(uint32_t at, const Block& block) {
        put_guest_bytes(rdram(), at, std::vector<uint8_t>(block.begin(), block.end()));
    }

    Block read_guest_block(uint32_t at) {
        Block block;
        std::vector<uint8_t> bytes = guest_bytes(rdram(), at, 32);
        std::copy(bytes.begin(), bytes.end(), block.begin());
        return block;
    }
};

TEST_F(ControllerPak, AddressCrcOfEveryBlockNumber) {
    for (uint32_t block = 0; block < 2048; block++) {
        ASSERT_EQ(v0(call(address_crc_vram, {block})), reference_address_crc(block)) << block;
    }
}

TEST_F(ControllerPak, DataCrcOfSyntheticBlocks) {
    for (uint8_t first : {0, 1, 0x80, 0xFF, 0x5A}) {
        Block block = numbered_block(first);
        write_guest_block(data + 1, block);
        EXPECT_EQ(v0(call(data_crc_vram, {data + 1})), reference_data_crc(block)) << (int)first;
    }
    Block zeros{};
    write_guest_block(data, zeros);
    EXPECT_EQ(v0(call(data_crc_vram, {data})), 0u);
}

TEST_F(ControllerPak, ByteSumAndIdentificationChecksums) {
    Block id = numbered_block(0xF0);
    write_guest_block(data, id);
    uint32_t sum = 0;
    for (uint8_t byte : id) {
        sum += byte;
    }
    EXPECT_EQ(v0(call(byte_sum_vram, {data, 32})), sum & 0xFFFF);
    call(id_checksums_vram, {data, data + 0x40, data + 0x42});
    IdentificationSums sums = identification_sums(id);
    EXPECT_EQ(mem.u16(data + 0x40), sums.sum);
    EXPECT_EQ(mem.u16(data + 0x42), sums.complements);
}

TEST_F(ControllerPak, OneChannelStatusLayoutAndReply) {
    mem.fill(pak_buffer, 60, 0xEE);
    call(one_channel_status_layout_vram, {2, 0xFF});
    EXPECT_EQ(mem.read_be_bytes(pak_buffer, 9), (std::vector<uint8_t>{0, 0, 1, 3, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}));
    mem.write_be_bytes(pak_buffer + 2, {1, 3, 0, 0x05, 0x00, 0x07});
    call(one_channel_reply_vram, {2, data});
    EXPECT_EQ(mem.u16(data), 0x0005);
    EXPECT_EQ(mem.u8(data + 2), 7);
    EXPECT_EQ(mem.u8(data + 3), 0);
}

TEST_F(ControllerPakExchange, BlockWriteThenReadThroughTheAccessory) {
    Block block = numbered_block(3);
    run_with_accessory([&] {
        write_guest_block(data, block);
        EXPECT_EQ(write_block(200, data, 0), 0u);
        EXPECT_EQ((pak.blocks[{0, 200}]), block);
        EXPECT_EQ(read_block(200, data + 0x40), 0u);
        EXPECT_EQ(read_guest_block(data + 0x40), block);
        // The layout carries the block number: 200 >> 3 and (200 << 5) | CRC.
        EXPECT_EQ(byte(pak_buffer + 4), 200 >> 3);
        EXPECT_EQ(byte(pak_buffer + 5), (uint8_t)(200 << 5 | reference_address_crc(200)));
    });
}

TEST_F(ControllerPakExchange, IdentificationBlocksAreWrittenOnlyWhenForced) {
    run_with_accessory([&] {
        write_guest_block(data, numbered_block(9));
        EXPECT_EQ(write_block(3, data, 0), 0u);
        EXPECT_EQ(pak.exchanges, 0);
        EXPECT_EQ(write_block(3, data, 1), 0u);
        EXPECT_EQ((pak.blocks[{0, 3}]), numbered_block(9));
    });
}

TEST_F(ControllerPakExchange, DataCrcMismatchRetriesThreeTimes) {
    pak.blocks[{0, 9}] = numbered_block(1);
    run_with_accessory([&] {
        pak.bad_crc_replies = 1;
        EXPECT_EQ(read_block(9, data), 0u) << "the second attempt succeeds";
        EXPECT_EQ(read_guest_block(data), numbered_block(1));
        pak.bad_crc_replies = 100;
        fill(data + 0x40, 32, 0xEE);
        EXPECT_EQ(read_block(9, data + 0x40), 4u);
        EXPECT_EQ(guest_bytes(rdram(), data + 0x40, 32), std::vector<uint8_t>(32, 0xEE)) << "nothing copied";
    });
}

// After a data CRC mismatch the status routine runs; a status of 0 repeats
// the exchange, three attempts in all, and any other code ends the transfer.
TEST_F(ControllerPakExchange, DataCrcMismatchEndsAfterThreeAttemptsOrAtAFailedStatus) {
    pak.blocks[{0, 9}] = numbered_block(1);
    run_with_accessory([&] {
        pak.bad_crc_replies = 100;
        EXPECT_EQ(read_block(9, data), 4u);
        EXPECT_EQ(pak.block_exchanges, 2 * 3) << "two waits per exchange";
        EXPECT_EQ(pak.exchanges, 2 * 6) << "a status exchange after each";

        pak.block_exchanges = 0;
        pak.one_channel_statuses = {3};
        EXPECT_EQ(read_block(9, data), 2u);
        EXPECT_EQ(pak.block_exchanges, 2);
    });
}

// Status bits: 0 present, 1 newly inserted, 2 address CRC error.
TEST_F(ControllerPakExchange, StatusCodesFromTheOneChannelReply) {
    const struct {
        uint8_t status;
        bool present;
        uint32_t code;
    } cases[] = {
        {1, true, 0}, {3, true, 2}, {7, true, 2}, {0, true, 1}, {2, true, 1}, {6, true, 1}, {5, true, 4}, {1, false, 1},
    };
    run_with_accessory([&] {
        for (const auto& c : cases) {
            set_byte(index_cache_bank, 0);
            pak.present = c.present;
            pak.one_channel_statuses = {c.status};
            EXPECT_EQ(v0(call(accessory_status_vram, {pak_queue, 0})), c.code)
                << "status " << (int)c.status << (c.present ? "" : " without reply");
            EXPECT_EQ(byte(index_cache_bank), 250) << "the index cache is emptied";
        }
    });
}

TEST_F(ControllerPakExchange, CheckingTheCopiesTakesTheFirstGoodOneForTheOthers) {
    pak.blocks[{0, 1}] = damaged(identification(1));
    pak.blocks[{0, 3}] = damaged(identification(3));
    pak.blocks[{0, 4}] = identification(4);
    pak.blocks[{0, 6}] = identification(6);
    uint32_t result = 0;
    run_with_accessory([&] { result = v0(call(check_copies_vram, {fs, data})); });
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(read_guest_block(data), identification(4));
    EXPECT_EQ(pak.written_blocks, (std::set<uint32_t>{1, 3, 6}));
    for (uint32_t block : {1u, 3u, 4u, 6u}) {
        EXPECT_EQ((pak.blocks[{0, block}]), identification(4)) << "block " << block;
    }
}

TEST_F(ControllerPakExchange, CheckingTheCopiesFindsNoneGood) {
    for (uint32_t block : {1u, 3u, 4u, 6u}) {
        pak.blocks[{0, block}] = damaged(identification((uint8_t)block));
    }
    uint32_t result = 0;
    run_with_accessory([&] { result = v0(call(check_copies_vram, {fs, data})); });
    EXPECT_EQ(result, 10u);
    EXPECT_TRUE(pak.written_blocks.empty());
}

TEST_F(ControllerPakExchange, ReadingADamagedIdentificationRepairsItFromACopy) {
    pak.blocks[{0, 1}] = damaged(identification(1, 2, 5));
    pak.blocks[{0, 3}] = damaged(identification(3, 2, 5));
    pak.blocks[{0, 4}] = identification(4, 2, 5);
    pak.blocks[{0, 6}] = damaged(identification(6, 2, 5));
    uint32_t result = 0;
    run_with_accessory([&] { result = v0(call(read_identification_vram, {fs})); });
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(read_guest_block(fs + 12), identification(4, 2, 5));
    EXPECT_EQ(byte(fs + 100), 2);
    EXPECT_EQ(word(fs + 76), 5u);
    for (uint32_t block : {1u, 3u, 6u}) {
        EXPECT_EQ((pak.blocks[{0, block}]), identification(4, 2, 5)) << "block " << block;
    }
}

// With every copy damaged the block is rebuilt from a probe of the banks.
TEST_F(ControllerPakExchange, ReadingAnIdentificationWithEveryCopyDamagedRebuildsIt) {
    for (uint32_t block : {1u, 3u, 4u, 6u}) {
        pak.blocks[{0, block}] = damaged(identification((uint8_t)block, 4));
    }
    pak.bank_count = 1;
    uint32_t result = 0;
    run_with_accessory([&] { result = v0(call(read_identification_vram, {fs})); });
    EXPECT_EQ(result, 0u);
    Block rebuilt = pak.blocks[{0, 1}];
    EXPECT_EQ(read_guest_block(fs + 12), rebuilt);
    EXPECT_EQ(word(fs + 12), 0xFFFFFFFFu);
    EXPECT_EQ(byte(fs + 100), 1) << "the bank count the probe found";
    IdentificationSums sums = identification_sums(rebuilt);
    EXPECT_EQ(rebuilt[28] << 8 | rebuilt[29], sums.sum);
    EXPECT_EQ(rebuilt[30] << 8 | rebuilt[31], sums.complements);
}

TEST_F(ControllerPakExchange, ComparingTheIdentificationWithTheRecordsCopy) {
    const Block id = identification(0x20);
    const struct {
        const char* name;
        uint8_t selected_bank;
        Block on_accessory;
        // A data CRC mismatch whose status says "newly inserted".
        bool new_accessory_once;
        uint32_t code;
    } cases[] = {
        {"same block", 0, id, false, 0},
        {"other block", 0, identification(0x21), false, 2},
        {"bank 0 is selected first", 3, id, false, 0},
        {"the bank selection is tried again after a 2", 3, id, true, 0},
        {"the read is tried again after a 2", 0, id, true, 0},
    };
    run_with_accessory([&] {
        for (const auto& c : cases) {
            write_guest_block(fs + 12, id);
            set_byte(fs + 101, c.selected_bank);
            pak.bank = c.selected_bank;
            if (c.selected_bank != 0) {
                pak.blocks[{c.selected_bank, 1}] = damaged(id);
            }
            pak.blocks[{0, 1}] = c.on_accessory;
            if (c.new_accessory_once) {
                pak.bad_crc_replies = 2;
                pak.one_channel_statuses = {3};
            }
            EXPECT_EQ(v0(call(compare_identification_vram, {fs})), c.code) << c.name;
            EXPECT_EQ(pak.bank, 0) << c.name;
        }
    });
}

TEST_F(ControllerPakExchange, PresenceTestPatternOfChannelsFrom32On) {
    constexpr uint32_t pattern = 0x80140000;
    constexpr uint32_t channels = 41;
    set_byte(0x800DBBD4, channels);
    // Every reply has its address CRC error bit (2); channels 10 and 33 are
    // present (bit 0). Channel 10's bit falls outside the byte, 33's is bit 1.
    pak.statuses.assign(channels, 4);
    pak.statuses[10] = 5;
    pak.statuses[33] = 5;
    run_with_accessory([&] { call(presence_test_vram, {pak_queue, pattern}); });
    EXPECT_EQ(pak.exchanges, 2);
    EXPECT_EQ(byte(pattern), 0b10);
}

TEST_F(ControllerPakExchange, NoAccessoryGivesNoReply) {
    pak.present = false;
    run_with_accessory([&] { EXPECT_EQ(read_block(9, data), 1u); });
}

TEST_F(ControllerPakExchange, PresenceTestRepeatsUntilEveryAddressCrcErrorIsSet) {
    constexpr uint32_t pattern = 0x80140000;
    set_byte(0x800DBBD4, 3);
    // Bit 0: accessory present; bit 2: address CRC error.
    const struct {
        std::vector<uint8_t> statuses;
        int exchanges;
        uint8_t pattern;
    } cases[] = {
        {{1, 0, 1}, 3, 0b101},
        {{5, 4, 5}, 1, 0b101},
        {{5, 1, 4}, 3, 0b011},
    };
    run_with_accessory([&] {
        for (const auto& c : cases) {
            pak.statuses = c.statuses;
            pak.exchanges = 0;
            call(0x8006AEC0, {pak_queue, pattern});
            EXPECT_EQ(pak.exchanges, 2 * c.exchanges) << "two waits per exchange";
            EXPECT_EQ(byte(pattern), c.pattern);
        }
    });
}

TEST_F(ControllerPakExchange, SelectBankWritesBlock1024) {
    run_with_accessory([&] {
        EXPECT_EQ(v0(call(select_bank_vram, {fs, 3})), 0u);
        EXPECT_EQ(pak.bank, 3);
        EXPECT_EQ(byte(fs + 101), 3);
    });
}

TEST_F(ControllerPakExchange, ReadIdentificationFillsTheRecord) {
    Block id{};
    id[24] = 0x00;
    id[25] = 0x01; // device word, bit 0 set
    id[26] = 1;    // one bank
    id[27] = 7;    // version
    IdentificationSums sums = identification_sums(id);
    id[28] = (uint8_t)(sums.sum >> 8);
    id[29] = (uint8_t)sums.sum;
    id[30] = (uint8_t)(sums.complements >> 8);
    id[31] = (uint8_t)sums.complements;
    pak.blocks[{0, 1}] = id;
    pak.blocks[{0, 7}] = numbered_block(70);
    run_with_accessory([&] { EXPECT_EQ(v0(call(read_identification_vram, {fs})), 0u); });
    EXPECT_EQ(read_guest_block(fs + 12), id);
    EXPECT_EQ(read_guest_block(fs + 44), numbered_block(70));
    EXPECT_EQ(word(fs + 76), 7u);
    EXPECT_EQ(word(fs + 80), 16u);
    EXPECT_EQ(word(fs + 84), 8u);
    EXPECT_EQ(byte(fs + 100), 1);
    EXPECT_EQ(word(fs + 96), 5u);
    EXPECT_EQ(word(fs + 88), 16u);
    EXPECT_EQ(word(fs + 92), 24u);
}

TEST_F(ControllerPakExchange, IndexChecksumMirrorAndCache) {
    // One bank: index pages 8-15, mirror 16-23, data from page 5.
    GuestTable(rdram(), fs + 84).u32(8).u32(16).u32(24).u32(5);
    constexpr uint32_t index = 0x80120000;
    constexpr uint32_t copy = 0x80130000;
    for (uint32_t i = 0; i < 256; i++) {
        set_byte(index + i, (uint8_t)(i * 3));
    }
    uint8_t checksum = 0;
    for (uint32_t i = 10; i < 256; i++) {
        checksum = (uint8_t)(checksum + i * 3);
    }
    run_with_accessory([&] {
        EXPECT_EQ(v0(call(index_vram, {fs, index, 1, 0})), 0u);
        EXPECT_EQ(byte(index + 1), checksum);
        for (uint32_t page = 0; page < 8; page++) {
            EXPECT_EQ((pak.blocks[{0, 8 + page}]), read_guest_block(index + 32 * page));
            EXPECT_EQ((pak.blocks[{0, 16 + page}]), read_guest_block(index + 32 * page));
        }

        // A read of the cached bank and channel needs no exchange.
        int exchanges = pak.exchanges;
        EXPECT_EQ(v0(call(index_vram, {fs, copy, 0, 0})), 0u);
        EXPECT_EQ(pak.exchanges, exchanges);
        EXPECT_EQ(guest_bytes(rdram(), copy, 256), guest_bytes(rdram(), index, 256));

        // A damaged main copy is read from the mirror and rewritten.
        set_byte(index_cache_bank, 250);
        pak.blocks[{0, 12}][5] ^= 0x40;
        fill(copy, 256, 0);
        EXPECT_EQ(v0(call(index_vram, {fs, copy, 0, 0})), 0u);
        EXPECT_EQ(guest_bytes(rdram(), copy, 256), guest_bytes(rdram(), index, 256));
        EXPECT_EQ((pak.blocks[{0, 12}]), read_guest_block(index + 32 * 4));

        // Both copies damaged.
        set_byte(index_cache_bank, 250);
        pak.blocks[{0, 12}][5] ^= 0x40;
        pak.blocks[{0, 20}][5] ^= 0x40;
        EXPECT_EQ(v0(call(index_vram, {fs, copy, 0, 0})), 3u);
    });
}

// The rebuilt identification block carries the count register's reading as
// its serial word, the banks the probe found and the damaged block's other
// fields; it goes to the block and its three copies.
TEST_F(ControllerPakExchange, RebuiltIdentificationCarriesTheCountAndTheBanksFound) {
    constexpr uint32_t damaged = 0x80150000;
    constexpr uint32_t rebuilt = 0x80150040;
    Block damaged_block = numbered_block(0x41);
    damaged_block[24] = 0x12;
    damaged_block[25] = 0x34; // device word, bit 0 clear
    damaged_block[27] = 9;    // version
    pak.bank_count = 2;
    uint32_t count_before = 0, count_after = 0, result = 0;
    run_with_accessory([&] {
        write_guest_block(damaged, damaged_block);
        count_before = oslayer::osGetCount();
        result = v0(call(rebuild_identification_vram, {fs, damaged, rebuilt}));
        count_after = oslayer::osGetCount();
    });
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(word(rebuilt), 0xFFFFFFFFu);
    EXPECT_LE(word(rebuilt + 4) - count_before, count_after - count_before);
    EXPECT_EQ(guest_bytes(rdram(), rebuilt + 8, 16), guest_bytes(rdram(), damaged + 8, 16));
    EXPECT_EQ(recomp::guest_read_u16(rdram(), rebuilt + 24), 0x1235) << "bit 0 set: banks were found";
    EXPECT_EQ(byte(rebuilt + 26), 2);
    EXPECT_EQ(byte(rebuilt + 27), 9);
    Block block = read_guest_block(rebuilt);
    IdentificationSums sums = identification_sums(block);
    EXPECT_EQ(recomp::guest_read_u16(rdram(), rebuilt + 28), sums.sum);
    EXPECT_EQ(recomp::guest_read_u16(rdram(), rebuilt + 30), sums.complements);
    for (uint32_t copy : {1u, 3u, 4u, 6u}) {
        EXPECT_EQ((pak.blocks[{0, copy}]), block) << "block " << copy;
    }
}

} // namespace
