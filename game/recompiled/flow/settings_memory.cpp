// The settings memory: a two-wire serial memory that keeps the options and a
// few records, driven line by line through its I/O window. The window is no
// guest memory: every line access goes to the runtime's model of the device,
// which keeps the contents in the save storage. On top of the line protocol:
// byte and page transfers, the 48-byte settings image with its signature,
// the default options, a button combination that clears the records and two
// test tasks.
#include "flow/flow_state.h"
#include "recomp/serial_memory.h"

using namespace zbc::game;
using namespace zbc::game::flow;

namespace {

constexpr uint32_t delay_count = 0x800C9704;
// The busy loops: one line delay, and the wait after a written page or byte.
constexpr uint32_t line_delay = 256, write_wait = 40960;
constexpr uint32_t eeprom_ack = 0x800C9758, eeprom_data_ack = 0x800C975C;

constexpr uint32_t settings_image = 0x800C9550, image_size = 48, page_bytes = 4;
constexpr uint32_t settings_defaults = 0x800AEAC0;
constexpr uint32_t signature_start = 32;
// Image bytes 0..3 and 8..13 hold the option bytes +0x00..+0x03 and +0x1A..+0x1F.
struct OptionSpan {
    uint32_t image_offset, option_offset, count;
};
constexpr OptionSpan option_spans[] = {{0, 0x00, 4}, {8, 0x1A, 6}};

struct DefaultOption {
    uint32_t address;
    uint8_t value;
};
constexpr DefaultOption default_options[] = {
    {option::handicap, 2}, {option::switch_a, 1},       {option::switch_b, 0}, {option::wins_needed, 1},
    {option::coin_rule, 0}, {option::coin_slot_mode, 0}, {option::switch_c, 1}, {option::sound_on, 1},
    {option::mono, 0},     {option::diagonal_filter, 1},
};

constexpr uint32_t records_hold = 0x80094E1C;
constexpr uint32_t records_clear_msg = 0x800AEAF0;
constexpr uint16_t records_combo = 0x2024; // Z, L and C-down
constexpr uint32_t records_combo_frames = 60;
constexpr uint32_t records_device_address = 16, records_pages = 3;

// The test task's own bytes.
constexpr uint32_t test_flags = 0x80094E10, test_word = 0x800C9700, test_block = 0x800C9748, test_block_size = 16;

constexpr uint8_t line_high = 1, line_low = 0;
constexpr uint16_t game_drives = 0xFFFF, released = 0;

void wait(uint8_t* rdram, uint32_t increments) {
    MEM_W(delay_count, 0) = add32(MEM_W(delay_count, 0), (int32_t)increments);
}
void delay(uint8_t* rdram) {
    wait(rdram, line_delay);
}
void clock_line(uint8_t level) {
    recomp::serial_window_write_byte(recomp::serial_clock, level);
}
void data_line(uint8_t level) {
    recomp::serial_window_write_byte(recomp::serial_data_out, level);
}
void direction(uint16_t value) {
    recomp::serial_window_write_half(recomp::serial_direction, value);
}
uint32_t read_line() {
    return recomp::serial_window_read_byte(recomp::serial_data_in) & 1;
}

// One bit driven by the game: set while the clock is low, taken as it rises.
void clock_out_bit(uint8_t* rdram, uint32_t bit) {
    direction(game_drives);
    data_line((uint8_t)bit);
    delay(rdram);
    clock_line(line_high);
    delay(rdram);
    clock_line(line_low);
    delay(rdram);
}

void address_phase(uint8_t* rdram, recomp_context* ctx, uint32_t device_address, bool read) {
    eeprom_start(rdram, ctx);
    delay(rdram);
    for (int bit = 6; bit >= 0; bit--) {
        clock_out_bit(rdram, (device_address >> bit) & 1);
    }
    // The direction bit gets no clock pulse of its own.
    data_line(read ? line_high : line_low);
    delay(rdram);
    delay(rdram);
    delay(rdram);
    direction(released);
    delay(rdram);
    delay(rdram);
    MEM_W(eeprom_ack, 0) = (int32_t)read_line();
    clock_line(line_low);
    delay(rdram);
}

void send_byte(uint8_t* rdram, uint8_t value) {
    for (uint32_t bit = 0; bit < 8; bit++) {
        clock_out_bit(rdram, (value >> bit) & 1);
    }
}

uint8_t receive_byte(uint8_t* rdram) {
    uint32_t value = 0;
    for (uint32_t bit = 0; bit < 8; bit++) {
        direction(released);
        delay(rdram);
        clock_line(line_high);
        delay(rdram);
        uint32_t level = read_line();
        clock_line(line_low);
        value = (value >> 1) | (level << 7);
        delay(rdram);
    }
    return (uint8_t)value;
}

void stop_condition(uint8_t* rdram) {
    data_line(line_low);
    delay(rdram);
    clock_line(line_high);
    delay(rdram);
    data_line(line_high);
    direction(game_drives);
    delay(rdram);
}

void write_image(uint8_t* rdram, recomp_context* ctx) {
    settings_image_write(rdram, ctx);
}

void copy_bytes(uint8_t* rdram, uint32_t to, uint32_t from, uint32_t count) {
    for (uint32_t i = 0; i < count; i++) {
        MEM_BU(to, i) = MEM_BU(from, i);
    }
}

void copy_defaults_into_image(uint8_t* rdram) {
    copy_bytes(rdram, settings_image, settings_defaults, image_size);
}

} // namespace

RECOMP_FUNC void eeprom_start(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    clock_line(line_low);
    direction(game_drives);
    data_line(line_low);
    delay(rdram);
    data_line(line_high);
    delay(rdram);
    clock_line(line_high);
    delay(rdram);
    data_line(line_low);
    direction(game_drives);
    delay(rdram);
    clock_line(line_low);
    delay(rdram);
}

RECOMP_FUNC void eeprom_read_byte(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t destination = arg0(ctx), device_address = arg1(ctx);
    address_phase(rdram, ctx, device_address, true);
    uint8_t value = receive_byte(rdram);
    delay(rdram);
    delay(rdram);
    clock_line(line_low);
    delay(rdram);
    stop_condition(rdram);
    MEM_BU(destination, 0) = value;
}

RECOMP_FUNC void eeprom_write_byte(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t source = arg0(ctx), device_address = arg1(ctx);
    address_phase(rdram, ctx, device_address, false);
    send_byte(rdram, MEM_BU(source, 0));
    delay(rdram);
    delay(rdram);
    // Read while the game still drives the line, without a clock pulse.
    MEM_W(eeprom_data_ack, 0) = (int32_t)read_line();
    clock_line(line_low);
    delay(rdram);
    stop_condition(rdram);
    wait(rdram, write_wait);
}

RECOMP_FUNC void eeprom_read(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x28);
    uint32_t destination = arg0(ctx);
    int32_t count = (int32_t)arg1(ctx);
    uint32_t device_address = arg2(ctx);
    address_phase(rdram, ctx, device_address, true);
    for (int32_t i = 0; i < count; i++) {
        MEM_BU(destination, (uint32_t)i) = receive_byte(rdram);
        if (i + 1 < count) {
            // The game acknowledges the byte: the device goes on to the next.
            direction(released);
            delay(rdram);
            recomp::serial_window_write_byte(recomp::serial_data_in, 0);
            delay(rdram);
            clock_line(line_high);
            delay(rdram);
            clock_line(line_low);
            MEM_W(eeprom_ack, 0) = 0;
            delay(rdram);
        } else {
            delay(rdram);
            clock_line(line_high);
            delay(rdram);
            clock_line(line_low);
            delay(rdram);
        }
    }
    stop_condition(rdram);
}

RECOMP_FUNC void eeprom_write_page(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t source = arg0(ctx), device_address = arg1(ctx);
    address_phase(rdram, ctx, device_address, false);
    for (uint32_t i = 0; i < page_bytes; i++) {
        send_byte(rdram, MEM_BU(source, i));
        direction(released);
        delay(rdram);
        clock_line(line_high);
        delay(rdram);
        MEM_W(eeprom_data_ack, 0) = (int32_t)read_line();
        clock_line(line_low);
        delay(rdram);
    }
    stop_condition(rdram);
}

RECOMP_FUNC void eeprom_write(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x28);
    uint32_t source = arg0(ctx);
    int32_t count = (int32_t)arg1(ctx);
    uint32_t device_address = arg2(ctx);
    int32_t pages = count / (int32_t)page_bytes;
    int32_t rest = count - (int32_t)page_bytes * pages;
    for (int32_t p = 0; p < pages; p++) {
        call_routine(eeprom_write_page, rdram, ctx, source, device_address);
        wait(rdram, write_wait);
        source += page_bytes;
        device_address += page_bytes;
    }
    for (int32_t i = 0; i < rest; i++) {
        call_routine(eeprom_write_byte, rdram, ctx, source, device_address);
        wait(rdram, write_wait);
        source += 1;
        device_address += 1;
    }
}

RECOMP_FUNC void settings_image_read(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    for (uint32_t i = 0; i < image_size; i++) {
        call_routine(eeprom_read_byte, rdram, ctx, settings_image + i, i);
    }
}

RECOMP_FUNC void settings_image_write(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    for (uint32_t p = 0; p < image_size / page_bytes; p++) {
        call_routine(eeprom_write_page, rdram, ctx, settings_image + page_bytes * p, page_bytes * p);
        wait(rdram, write_wait);
    }
}

RECOMP_FUNC void settings_save(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    for (const OptionSpan& span : option_spans) {
        copy_bytes(rdram, settings_image + span.image_offset, option::block + span.option_offset, span.count);
    }
    write_image(rdram, ctx);
}

RECOMP_FUNC void settings_reset(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    copy_defaults_into_image(rdram);
    write_image(rdram, ctx);
}

RECOMP_FUNC void settings_image_check(uint8_t* rdram, recomp_context* ctx) {
    for (uint32_t i = signature_start; i < image_size; i++) {
        if (MEM_BU(settings_image, i) != MEM_BU(settings_defaults, i)) {
            set_result(ctx, (uint32_t)-1);
            return;
        }
    }
    set_result(ctx, 0);
}

RECOMP_FUNC void settings_load(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    settings_image_read(rdram, ctx);
    settings_image_check(rdram, ctx);
    if ((int32_t)ctx->r2 == -1) {
        // Not the game's settings: the whole default image is written.
        copy_defaults_into_image(rdram);
        write_image(rdram, ctx);
    }
    for (const OptionSpan& span : option_spans) {
        copy_bytes(rdram, option::block + span.option_offset, settings_image + span.image_offset, span.count);
    }
}

RECOMP_FUNC void options_set_defaults(uint8_t* rdram, recomp_context* ctx) {
    for (const DefaultOption& option : default_options) {
        MEM_BU(option.address, 0) = option.value;
    }
    set_result(ctx, 1);
}

RECOMP_FUNC void records_clear_combo(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    bool held = (held_buttons(rdram, 0) & records_combo) == records_combo &&
                (held_buttons(rdram, 1) & records_combo) == records_combo;
    if (!held) {
        MEM_W(records_hold, 0) = 0;
        return;
    }
    MEM_W(records_hold, 0) = add32(MEM_W(records_hold, 0), 1);
    if (MEM_W(records_hold, 0) != (int32_t)records_combo_frames) {
        return;
    }
    call_routine(text_draw_string, rdram, ctx, records_clear_msg, 64, 130, 0);
    for (uint32_t i = 0; i < config::saved_records_size; i++) {
        MEM_BU(config::saved_records, i) = 0;
    }
    for (uint32_t p = 0; p < records_pages; p++) {
        call_routine(eeprom_write_page, rdram, ctx, config::saved_records + page_bytes * p,
                     records_device_address + page_bytes * p);
        wait(rdram, write_wait);
    }
    MEM_W(records_hold, 0) = 0;
}

RECOMP_FUNC void settings_image_randomise(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    for (uint32_t i = 0; i < image_size; i++) {
        MEM_BU(settings_image, i) = (uint8_t)call_for_result(game_rand, rdram, ctx);
    }
    write_image(rdram, ctx);
}

RECOMP_FUNC void eeprom_test_task(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    MEM_BU(test_flags, 0) = 0;
    MEM_BU(test_flags, 1) = 0;
    MEM_W(test_word, 0) = 0;
    for (uint32_t i = 0; i < test_block_size; i++) {
        MEM_BU(test_block, i) = 0;
    }
    clock_line(line_low);
    data_line(line_low);
    for (;;) {
        if ((pressed_buttons(rdram, 0) & button_b) != 0) {
            settings_image_randomise(rdram, ctx);
        }
        call_routine(task_yield, rdram, ctx, 1);
    }
}

RECOMP_FUNC void eeprom_randomise_task(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    settings_image_randomise(rdram, ctx);
    call_routine(task_yield, rdram, ctx, 1);
}
