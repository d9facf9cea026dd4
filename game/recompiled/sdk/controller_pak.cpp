// The SDK's routines for the memory accessory of a controller port: block
// transfers with their address and data CRCs, bank selection, the
// identification block and its copies, the file-system index and the presence
// test. Nothing in the game calls them; each transfer waits for a completion
// message that only a real accessory exchange would cause.
#include <initializer_list>

#include "sdk/sdk_calls.h"
#include "sdk/translated.h"

namespace {

using namespace zbc::game;
using namespace zbc::game::sdk;

constexpr CommandBuffer pak_commands{0x800E7960, 0x800E799C};
constexpr uint32_t last_layout_command = 0x800E4914;
constexpr uint32_t last_layout_channel = 0x800A8260;
constexpr uint32_t index_cache = 0x800E74B0;
constexpr uint32_t index_cache_bank = 0x800A82A4;
constexpr uint32_t index_cache_channel = 0x800A82A0;
constexpr uint8_t index_cache_empty = 250;

// File-system record.
constexpr uint32_t fs_queue = 4;
constexpr uint32_t fs_channel = 8;
constexpr uint32_t fs_identification = 12;
constexpr uint32_t fs_block_7 = 44;
constexpr uint32_t fs_version = 76;
constexpr uint32_t fs_directory_size = 80;
constexpr uint32_t fs_index_page = 84;
constexpr uint32_t fs_mirror_index_page = 88;
constexpr uint32_t fs_directory_page = 92;
constexpr uint32_t fs_first_data_page = 96;
constexpr uint32_t fs_bank_count = 100;
constexpr uint32_t fs_selected_bank = 101;

// Identification block.
constexpr uint32_t id_device = 24;
constexpr uint32_t id_bank_count = 26;
constexpr uint32_t id_version = 27;
constexpr uint32_t id_sum = 28;
constexpr uint32_t id_complement_sum = 30;
constexpr uint32_t identification_block = 1;
constexpr uint32_t identification_copies[3] = {3, 4, 6};
constexpr uint32_t bank_select_block = 1024;

constexpr uint32_t block_size = 32;
constexpr uint32_t index_size = 256;
constexpr uint32_t index_pages = 8;
constexpr uint32_t max_attempts = 3;
constexpr uint32_t max_banks = 62;

// Command bytes within one channel's layout.
constexpr uint8_t command_read_block = 2;
constexpr uint8_t command_write_block = 3;
constexpr uint32_t layout_receive_size = 2;
constexpr uint32_t layout_address = 4;
constexpr uint32_t layout_data = 6;
constexpr uint32_t layout_crc = 38;
constexpr uint8_t reply_error_bits = 0xC0;

// Error codes.
constexpr uint32_t error_no_reply = 1;
constexpr uint32_t error_new_accessory = 2;
constexpr uint32_t error_index_damaged = 3;
constexpr uint32_t error_data_crc = 4;
constexpr uint32_t error_identification_damaged = 10;
constexpr uint32_t error_device_bit_clear = 11;

// One step of the accessory's CRCs: the running value doubles, then takes the
// next bit, folding in the feedback when the doubled value's test bit is set.
// Bits above the CRC's width pile up unused.
uint32_t crc_step(uint32_t crc, bool bit, uint32_t test_bit, uint32_t feedback) {
    crc <<= 1;
    if (crc & test_bit) {
        return crc ^ (bit ? feedback - 1 : feedback);
    }
    return bit ? crc + 1 : crc;
}

uint32_t call_for_result(recomp_func_t* routine, uint8_t* rdram, recomp_context* ctx, uint32_t a0 = 0,
                         uint32_t a1 = 0, uint32_t a2 = 0, uint32_t a3 = 0) {
    call_routine(routine, rdram, ctx, a0, a1, a2, a3);
    return (uint32_t)ctx->r2;
}

// Starts one transfer of the command buffer and waits for its completion
// message on the caller's queue.
void transfer(uint8_t* rdram, recomp_context* ctx, uint32_t queue, uint32_t out) {
    call_routine(func_800677D0, rdram, ctx, out, pak_commands.bytes);
    ctx->r4 = reg32(queue);
    ctx->r5 = 0;
    ctx->r6 = reg32(os_message_block);
    osRecvMesg_recomp(rdram, ctx);
}

void exchange(uint8_t* rdram, recomp_context* ctx, uint32_t queue) {
    recomp::guest_write_u32(rdram, pak_commands.status, 1);
    transfer(rdram, ctx, queue, 1);
    transfer(rdram, ctx, queue, 0);
}

// One channel's command behind zero bytes for the channels before it; returns
// the address of the channel's first byte.
uint32_t lay_out_channel(uint8_t* rdram, uint32_t channel, const uint8_t* bytes, uint32_t count, uint8_t command) {
    uint32_t at = pak_commands.bytes;
    for (uint32_t i = 0; i < channel; i++) {
        recomp::guest_write_u8(rdram, at++, 0);
    }
    uint32_t start = at;
    for (uint32_t i = 0; i < count; i++) {
        recomp::guest_write_u8(rdram, at++, bytes[i]);
    }
    recomp::guest_write_u8(rdram, at, command_end);
    recomp::guest_write_u8(rdram, last_layout_command, command);
    recomp::guest_write_u32(rdram, last_layout_channel, channel);
    return start;
}

// The block layouts: 0xFF, send size, receive size, command, two address
// bytes, 32 data bytes, the CRC byte.
uint32_t block_layout(uint8_t* rdram, uint32_t channel, uint8_t command) {
    uint8_t bytes[layout_crc + 1] = {};
    bytes[0] = 0xFF;
    bytes[1] = command == command_read_block ? 3 : 35;
    bytes[2] = command == command_read_block ? 33 : 1;
    bytes[3] = command;
    if (command == command_read_block) {
        for (uint32_t i = layout_data; i < layout_crc; i++) {
            bytes[i] = 0xFF;
        }
    }
    bytes[layout_crc] = 0xFF;
    if (recomp::guest_read_u8(rdram, last_layout_command) == command &&
        recomp::guest_read_u32(rdram, last_layout_channel) == channel) {
        return pak_commands.bytes + channel;
    }
    return lay_out_channel(rdram, channel, bytes, sizeof(bytes), command);
}

void put_block_address(uint8_t* rdram, recomp_context* ctx, uint32_t layout, uint32_t block) {
    uint32_t crc = call_for_result(func_8006AAC0, rdram, ctx, block);
    recomp::guest_write_u8(rdram, layout + layout_address, (uint8_t)(block >> 3));
    recomp::guest_write_u8(rdram, layout + layout_address + 1, (uint8_t)(block << 5 | crc));
}

// A block read or write with up to three attempts, under the SI access lock.
uint32_t transfer_block(uint8_t* rdram, recomp_context* ctx, uint32_t queue, uint32_t channel, uint32_t block,
                        uint32_t data, uint8_t command) {
    func_800693C4(rdram, ctx);
    uint32_t result = 0;
    for (uint32_t attempt = 0; attempt < max_attempts; attempt++) {
        uint32_t layout = block_layout(rdram, channel, command);
        put_block_address(rdram, ctx, layout, block);
        if (command == command_write_block) {
            for (uint32_t i = 0; i < block_size; i++) {
                recomp::guest_write_u8(rdram, layout + layout_data + i, recomp::guest_read_u8(rdram, data + i));
            }
        }
        exchange(rdram, ctx, queue);
        if (recomp::guest_read_u8(rdram, layout + layout_receive_size) & reply_error_bits) {
            result = error_no_reply;
            break;
        }
        uint32_t crc_source = command == command_read_block ? layout + layout_data : data;
        uint32_t crc = call_for_result(func_8006AB2C, rdram, ctx, crc_source);
        if (crc == recomp::guest_read_u8(rdram, layout + layout_crc)) {
            if (command == command_read_block) {
                for (uint32_t i = 0; i < block_size; i++) {
                    recomp::guest_write_u8(rdram, data + i, recomp::guest_read_u8(rdram, layout + layout_data + i));
                }
            }
            result = 0;
            break;
        }
        result = call_for_result(func_8006ABB0, rdram, ctx, queue, channel);
        if (result != 0) {
            break;
        }
        result = error_data_crc;
    }
    func_80069430(rdram, ctx);
    return result;
}

struct Pak {
    uint32_t record;
    uint32_t queue;
    uint32_t channel;
};

Pak pak_of(const uint8_t* rdram, uint32_t record) {
    return {record, recomp::guest_read_u32(rdram, record + fs_queue),
            recomp::guest_read_u32(rdram, record + fs_channel)};
}

uint32_t read_block(uint8_t* rdram, recomp_context* ctx, const Pak& pak, uint32_t block, uint32_t destination) {
    return call_for_result(func_8006A6A0, rdram, ctx, pak.queue, pak.channel, block, destination);
}

// The force flag is the fifth argument, on the stack.
uint32_t write_block(uint8_t* rdram, recomp_context* ctx, const Pak& pak, uint32_t block, uint32_t source,
                     bool force) {
    GuestFrame frame(ctx, 0x20);
    recomp::guest_write_u32(rdram, frame.sp() + 16, force ? 1 : 0);
    return call_for_result(func_8006A8A0, rdram, ctx, pak.queue, pak.channel, block, source);
}

uint32_t select_bank(uint8_t* rdram, recomp_context* ctx, const Pak& pak, uint32_t bank) {
    return call_for_result(func_80067500, rdram, ctx, pak.record, bank);
}

uint32_t select_bank_zero(uint8_t* rdram, recomp_context* ctx, const Pak& pak) {
    if (recomp::guest_read_u8(rdram, pak.record + fs_selected_bank) == 0) {
        return 0;
    }
    return select_bank(rdram, ctx, pak, 0);
}

bool checksums_right(uint8_t* rdram, recomp_context* ctx, uint32_t block, uint32_t sums) {
    call_routine(func_8006C184, rdram, ctx, block, sums, sums + 2);
    return recomp::guest_read_u16(rdram, sums) == recomp::guest_read_u16(rdram, block + id_sum) &&
           recomp::guest_read_u16(rdram, sums + 2) == recomp::guest_read_u16(rdram, block + id_complement_sum);
}

bool blocks_differ(uint8_t* rdram, recomp_context* ctx, uint32_t a, uint32_t b) {
    return call_for_result(game_bcmp, rdram, ctx, a, b, block_size) != 0;
}

uint8_t index_checksum(const uint8_t* rdram, uint32_t index, uint32_t first_page) {
    uint8_t sum = 0;
    for (uint32_t i = 2 * first_page; i < index_size; i++) {
        sum = (uint8_t)(sum + recomp::guest_read_u8(rdram, index + i));
    }
    return sum;
}

uint32_t transfer_index_pages(uint8_t* rdram, recomp_context* ctx, const Pak& pak, uint32_t first_block,
                              uint32_t index, bool write) {
    for (uint32_t page = 0; page < index_pages; page++) {
        uint32_t result = write ? write_block(rdram, ctx, pak, first_block + page, index + block_size * page, false)
                                : read_block(rdram, ctx, pak, first_block + page, index + block_size * page);
        if (result != 0) {
            return result;
        }
    }
    return 0;
}

} // namespace

RECOMP_FUNC void func_8006AAC0(uint8_t* rdram, recomp_context* ctx) {
    (void)rdram;
    uint32_t block = arg0(ctx);
    uint32_t crc = 0;
    for (int bit = 10; bit >= 0; bit--) {
        crc = crc_step(crc, (block >> bit) & 1, 0x20, 0x15);
    }
    for (int i = 0; i < 5; i++) {
        crc = crc_step(crc, false, 0x20, 0x15);
    }
    set_result(ctx, crc & 0x1F);
}

RECOMP_FUNC void func_8006AB2C(uint8_t* rdram, recomp_context* ctx) {
    uint32_t data = arg0(ctx);
    uint32_t crc = 0;
    for (uint32_t i = 0; i < block_size; i++) {
        uint8_t byte = recomp::guest_read_u8(rdram, data + i);
        for (int bit = 7; bit >= 0; bit--) {
            crc = crc_step(crc, (byte >> bit) & 1, 0x100, 0x85);
        }
    }
    for (int i = 0; i < 8; i++) {
        crc = crc_step(crc, false, 0x100, 0x85);
    }
    set_result(ctx, crc & 0xFF);
}

RECOMP_FUNC void func_8006A6A0(uint8_t* rdram, recomp_context* ctx) {
    set_result(ctx, transfer_block(rdram, ctx, arg0(ctx), arg1(ctx), arg2(ctx), arg3(ctx), command_read_block));
}

RECOMP_FUNC void func_8006A8A0(uint8_t* rdram, recomp_context* ctx) {
    uint32_t block = arg2(ctx);
    uint32_t force = recomp::guest_read_u32(rdram, (uint32_t)ctx->r29 + 16);
    // The identification block and its copies are written only when forced.
    if (block >= 1 && block <= 6 && force != 1) {
        set_result(ctx, 0);
        return;
    }
    set_result(ctx, transfer_block(rdram, ctx, arg0(ctx), arg1(ctx), block, arg3(ctx), command_write_block));
}

RECOMP_FUNC void func_80067500(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x40);
    Pak pak = pak_of(rdram, arg0(ctx));
    uint8_t bank = (uint8_t)arg1(ctx);
    uint32_t buffer = frame.sp() + 24;
    for (uint32_t i = 0; i < block_size; i++) {
        recomp::guest_write_u8(rdram, buffer + i, bank);
    }
    uint32_t result = write_block(rdram, ctx, pak, bank_select_block, buffer, false);
    if (result == 0) {
        recomp::guest_write_u8(rdram, pak.record + fs_selected_bank, bank);
    }
    set_result(ctx, result);
}

RECOMP_FUNC void func_8006ACA0(uint8_t* rdram, recomp_context* ctx) {
    uint8_t command = (uint8_t)arg1(ctx);
    const uint8_t bytes[] = {1, 3, command, 0xFF, 0xFF, 0xFF};
    lay_out_channel(rdram, arg0(ctx), bytes, sizeof(bytes), command);
}

RECOMP_FUNC void func_8006AD34(uint8_t* rdram, recomp_context* ctx) {
    uint32_t reply = pak_commands.bytes + arg0(ctx);
    uint32_t status = arg1(ctx);
    uint8_t error = (recomp::guest_read_u8(rdram, reply + 1) & reply_error_bits) >> 4;
    recomp::guest_write_u8(rdram, status + 3, error);
    if (error == 0) {
        recomp::guest_write_u16(
            rdram, status,
            (uint16_t)(recomp::guest_read_u8(rdram, reply + 4) << 8 | recomp::guest_read_u8(rdram, reply + 3)));
        recomp::guest_write_u8(rdram, status + 2, recomp::guest_read_u8(rdram, reply + 5));
    }
}

RECOMP_FUNC void func_8006ABB0(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x28);
    uint32_t queue = arg0(ctx);
    uint32_t channel = arg1(ctx);
    uint32_t status = frame.sp() + 24;
    recomp::guest_write_u8(rdram, index_cache_bank, index_cache_empty);
    call_routine(func_8006ACA0, rdram, ctx, channel, 0);
    exchange(rdram, ctx, queue);
    call_routine(func_8006AD34, rdram, ctx, channel, status);
    uint8_t error = recomp::guest_read_u8(rdram, status + 3);
    uint8_t bits = recomp::guest_read_u8(rdram, status + 2);
    uint32_t result = 0;
    if (error == 0 && (bits & 3) == 3) {
        result = error_new_accessory;
    } else if (error != 0 || (bits & 1) == 0) {
        result = error_no_reply;
    } else if (bits & 4) {
        result = error_data_crc;
    }
    set_result(ctx, result);
}

RECOMP_FUNC void func_8006B03C(uint8_t* rdram, recomp_context* ctx) {
    uint8_t command = (uint8_t)arg0(ctx);
    pack_every_controller(rdram, pak_commands, {0xFF, 1, 3, command, 0xFF, 0xFF, 0xFF, 0xFF});
    recomp::guest_write_u8(rdram, last_layout_command, command);
}

RECOMP_FUNC void func_8006B0E0(uint8_t* rdram, recomp_context* ctx) {
    unpack_every_controller(rdram, pak_commands, arg0(ctx), arg1(ctx));
}

RECOMP_FUNC void func_8006AEC0(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x30);
    uint32_t queue = arg0(ctx);
    uint32_t pattern_address = arg1(ctx);
    uint32_t replies = frame.sp() + 24;
    uint32_t reply_pattern = frame.sp() + 40;
    uint32_t controllers = recomp::guest_read_u8(rdram, controllers_served);
    func_800693C4(rdram, ctx);
    for (uint32_t countdown = 3; countdown != 0;) {
        call_routine(func_8006B03C, rdram, ctx, 0);
        exchange(rdram, ctx, queue);
        call_routine(func_8006B0E0, rdram, ctx, reply_pattern, replies);
        bool all_set = true;
        for (uint32_t i = 0; i < controllers; i++) {
            all_set = all_set && (recomp::guest_read_u8(rdram, replies + 4 * i + 2) & 4) != 0;
        }
        countdown = all_set ? 0 : countdown - 1;
    }
    uint8_t pattern = 0;
    for (uint32_t i = 0; i < controllers; i++) {
        if (recomp::guest_read_u8(rdram, replies + 4 * i + 3) == 0 &&
            (recomp::guest_read_u8(rdram, replies + 4 * i + 2) & 1) != 0) {
            pattern |= channel_bit(i);
        }
    }
    func_80069430(rdram, ctx);
    recomp::guest_write_u8(rdram, pattern_address, pattern);
}

RECOMP_FUNC void func_8006C150(uint8_t* rdram, recomp_context* ctx) {
    uint32_t data = arg0(ctx);
    uint32_t length = arg1(ctx);
    uint16_t sum = 0;
    for (uint32_t i = 0; i < length; i++) {
        sum = (uint16_t)(sum + recomp::guest_read_u8(rdram, data + i));
    }
    set_result(ctx, sum);
}

RECOMP_FUNC void func_8006C184(uint8_t* rdram, recomp_context* ctx) {
    uint32_t block = arg0(ctx);
    uint16_t sum = 0;
    uint16_t complement_sum = 0;
    for (uint32_t i = 0; i < 14; i++) {
        uint16_t word = recomp::guest_read_u16(rdram, block + 2 * i);
        sum = (uint16_t)(sum + word);
        complement_sum = (uint16_t)(complement_sum + (uint16_t)~word);
    }
    recomp::guest_write_u16(rdram, arg1(ctx), sum);
    recomp::guest_write_u16(rdram, arg2(ctx), complement_sum);
}

RECOMP_FUNC void func_8006C618(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x78);
    Pak pak = pak_of(rdram, arg0(ctx));
    uint32_t block = frame.sp() + 24;
    uint32_t rebuilt = frame.sp() + 56;
    uint32_t sums = frame.sp() + 88;
    auto finish = [&](uint32_t result) { set_result(ctx, result); };

    if (uint32_t result = select_bank_zero(rdram, ctx, pak); result != 0) {
        return finish(result);
    }
    if (uint32_t result = read_block(rdram, ctx, pak, identification_block, block); result != 0) {
        return finish(result);
    }
    if (!checksums_right(rdram, ctx, block, sums)) {
        uint32_t result = call_for_result(func_8006C4B4, rdram, ctx, pak.record, block);
        if (result == error_identification_damaged) {
            result = call_for_result(func_8006C1C8, rdram, ctx, pak.record, block, rebuilt);
            if (result != 0) {
                return finish(result);
            }
            block = rebuilt;
        } else if (result != 0) {
            return finish(result);
        }
    }
    if ((recomp::guest_read_u16(rdram, block + id_device) & 1) == 0) {
        if (uint32_t result = call_for_result(func_8006C1C8, rdram, ctx, pak.record, block, rebuilt); result != 0) {
            return finish(result);
        }
        block = rebuilt;
        if ((recomp::guest_read_u16(rdram, block + id_device) & 1) == 0) {
            return finish(error_device_bit_clear);
        }
    }
    for (uint32_t i = 0; i < block_size; i++) {
        recomp::guest_write_u8(rdram, pak.record + fs_identification + i, recomp::guest_read_u8(rdram, block + i));
    }
    uint32_t banks = recomp::guest_read_u8(rdram, block + id_bank_count);
    uint32_t mirror = 8 + 8 * banks;
    recomp::guest_write_u32(rdram, pak.record + fs_version, recomp::guest_read_u8(rdram, block + id_version));
    recomp::guest_write_u32(rdram, pak.record + fs_directory_size, 16);
    recomp::guest_write_u32(rdram, pak.record + fs_index_page, 8);
    recomp::guest_write_u8(rdram, pak.record + fs_bank_count, (uint8_t)banks);
    recomp::guest_write_u32(rdram, pak.record + fs_first_data_page, 2 * banks + 3);
    recomp::guest_write_u32(rdram, pak.record + fs_mirror_index_page, mirror);
    recomp::guest_write_u32(rdram, pak.record + fs_directory_page, mirror + 8 * banks);
    finish(read_block(rdram, ctx, pak, 7, pak.record + fs_block_7));
}

RECOMP_FUNC void func_8006C4B4(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x28);
    Pak pak = pak_of(rdram, arg0(ctx));
    uint32_t block = arg1(ctx);
    uint32_t sums = frame.sp() + 24;
    uint32_t good = 0;
    for (uint32_t copy : identification_copies) {
        if (uint32_t result = read_block(rdram, ctx, pak, copy, block); result != 0) {
            set_result(ctx, result);
            return;
        }
        if (checksums_right(rdram, ctx, block, sums)) {
            good = copy;
            break;
        }
    }
    if (good == 0) {
        set_result(ctx, error_identification_damaged);
        return;
    }
    for (uint32_t target : {identification_block, 3u, 4u, 6u}) {
        if (target == good) {
            continue;
        }
        if (uint32_t result = write_block(rdram, ctx, pak, target, block, true); result != 0) {
            set_result(ctx, result);
            return;
        }
    }
    set_result(ctx, 0);
}

RECOMP_FUNC void func_8006C1C8(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x68);
    Pak pak = pak_of(rdram, arg0(ctx));
    uint32_t damaged = arg1(ctx);
    uint32_t rebuilt = arg2(ctx);
    uint32_t probe = frame.sp() + 24;
    uint32_t readback = frame.sp() + 56;
    auto finish = [&](uint32_t result) { set_result(ctx, result); };

    recomp::guest_write_u32(rdram, rebuilt, 0xFFFFFFFF);
    osGetCount_recomp(rdram, ctx);
    recomp::guest_write_u32(rdram, rebuilt + 4, (uint32_t)ctx->r2);
    for (uint32_t word = 2; word <= 5; word++) {
        recomp::guest_write_u32(rdram, rebuilt + 4 * word, recomp::guest_read_u32(rdram, damaged + 4 * word));
    }
    if (uint32_t result = select_bank_zero(rdram, ctx, pak); result != 0) {
        return finish(result);
    }

    // A bank passes when a changed block 0 reads back as written and, for
    // banks above 0, bank 0's block 0 was not changed along with it.
    uint32_t banks = 0;
    for (; banks < max_banks; banks++) {
        if (uint32_t result = select_bank(rdram, ctx, pak, banks); result != 0) {
            return finish(result);
        }
        if (uint32_t result = read_block(rdram, ctx, pak, 0, probe); result != 0) {
            return finish(result);
        }
        recomp::guest_write_u8(rdram, probe, (uint8_t)(banks | 0x80));
        for (uint32_t i = 1; i < block_size; i++) {
            recomp::guest_write_u8(rdram, probe + i, (uint8_t)~recomp::guest_read_u8(rdram, probe + i));
        }
        if (uint32_t result = write_block(rdram, ctx, pak, 0, probe, false); result != 0) {
            return finish(result);
        }
        if (uint32_t result = read_block(rdram, ctx, pak, 0, readback); result != 0) {
            return finish(result);
        }
        if (blocks_differ(rdram, ctx, probe, readback)) {
            break;
        }
        if (banks > 0) {
            if (uint32_t result = select_bank(rdram, ctx, pak, 0); result != 0) {
                return finish(result);
            }
            if (uint32_t result = read_block(rdram, ctx, pak, 0, readback); result != 0) {
                return finish(result);
            }
            if (recomp::guest_read_u8(rdram, readback) != 0x80) {
                break;
            }
        }
    }

    uint16_t device = recomp::guest_read_u16(rdram, damaged + id_device);
    recomp::guest_write_u16(rdram, rebuilt + id_device, (uint16_t)((device & ~1u) | (banks > 0 ? 1 : 0)));
    recomp::guest_write_u8(rdram, rebuilt + id_bank_count, (uint8_t)banks);
    recomp::guest_write_u8(rdram, rebuilt + id_version, recomp::guest_read_u8(rdram, damaged + id_version));
    call_routine(func_8006C184, rdram, ctx, rebuilt, rebuilt + id_sum, rebuilt + id_complement_sum);
    for (uint32_t target : {identification_block, 3u, 4u, 6u}) {
        if (uint32_t result = write_block(rdram, ctx, pak, target, rebuilt, true); result != 0) {
            return finish(result);
        }
    }
    if (uint32_t result = read_block(rdram, ctx, pak, identification_block, readback); result != 0) {
        return finish(result);
    }
    finish(blocks_differ(rdram, ctx, rebuilt, readback) ? error_identification_damaged : 0);
}

RECOMP_FUNC void func_8006C7E4(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x40);
    Pak pak = pak_of(rdram, arg0(ctx));
    uint32_t block = frame.sp() + 24;
    uint32_t result = select_bank_zero(rdram, ctx, pak);
    if (result == error_new_accessory) {
        result = select_bank_zero(rdram, ctx, pak);
    }
    if (result == 0) {
        result = read_block(rdram, ctx, pak, identification_block, block);
        if (result == error_new_accessory) {
            result = read_block(rdram, ctx, pak, identification_block, block);
        }
    }
    if (result == 0 && blocks_differ(rdram, ctx, block, pak.record + fs_identification)) {
        result = error_new_accessory;
    }
    set_result(ctx, result);
}

RECOMP_FUNC void func_8006C89C(uint8_t* rdram, recomp_context* ctx) {
    Pak pak = pak_of(rdram, arg0(ctx));
    uint32_t index = arg1(ctx);
    bool write = arg2(ctx) == 1;
    uint32_t bank = arg3(ctx) & 0xFF;
    auto finish = [&](uint32_t result) { set_result(ctx, result); };

    if (!write && recomp::guest_read_u8(rdram, index_cache_bank) == bank &&
        recomp::guest_read_u32(rdram, index_cache_channel) == pak.channel) {
        call_routine(game_bcopy, rdram, ctx, index_cache, index, index_size);
        return finish(0);
    }
    if (uint32_t result = select_bank_zero(rdram, ctx, pak); result != 0) {
        return finish(result);
    }
    uint32_t first_page = bank != 0 ? 1 : recomp::guest_read_u32(rdram, pak.record + fs_first_data_page);
    uint32_t pages = recomp::guest_read_u32(rdram, pak.record + fs_index_page) + 8 * bank;
    uint32_t mirror_pages = recomp::guest_read_u32(rdram, pak.record + fs_mirror_index_page) + 8 * bank;
    if (write) {
        recomp::guest_write_u8(rdram, index + 1, index_checksum(rdram, index, first_page));
        for (uint32_t page = 0; page < index_pages; page++) {
            uint32_t data = index + block_size * page;
            for (uint32_t first_block : {pages, mirror_pages}) {
                if (uint32_t result = write_block(rdram, ctx, pak, first_block + page, data, false); result != 0) {
                    return finish(result);
                }
            }
        }
    } else {
        if (uint32_t result = transfer_index_pages(rdram, ctx, pak, pages, index, false); result != 0) {
            return finish(result);
        }
        if (index_checksum(rdram, index, first_page) != recomp::guest_read_u8(rdram, index + 1)) {
            if (uint32_t result = transfer_index_pages(rdram, ctx, pak, mirror_pages, index, false); result != 0) {
                return finish(result);
            }
            if (index_checksum(rdram, index, first_page) != recomp::guest_read_u8(rdram, index + 1)) {
                return finish(error_index_damaged);
            }
            if (uint32_t result = transfer_index_pages(rdram, ctx, pak, pages, index, true); result != 0) {
                return finish(result);
            }
        }
    }
    call_routine(game_bcopy, rdram, ctx, index, index_cache, index_size);
    recomp::guest_write_u8(rdram, index_cache_bank, (uint8_t)bank);
    recomp::guest_write_u32(rdram, index_cache_channel, pak.channel);
    finish(0);
}
