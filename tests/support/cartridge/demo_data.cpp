// What the demo match's scripted players read from the game's data: the
// controller row that hands the demo stage to the script machine, the
// machine's states and opcode table, the tap patterns and the scripts of
// both sides.
#include <array>
#include <vector>

#include "cartridge.h"
#include "planting.h"

namespace zbc::cartridge {

namespace {

constexpr uint32_t demo_stage = 7, script_row = 1;
constexpr uint32_t stage_rows = 0x8007C049;
constexpr uint32_t controller_tables[3] = {0x80081574, 0x80081590, 0x800815AC};
constexpr uint32_t demo_script_control = 0x800257C0;
constexpr uint32_t controller_states = 0x800828B8, opcode_table = 0x800828C0;
constexpr uint32_t left_scripts = 0x80082870, right_scripts = 0x80082884;
constexpr uint32_t left_taps = 0x80082898, right_taps = 0x800828A8;

// The handlers by opcode. The operand count of an opcode is fixed by the
// machine, so each handler sits at an opcode that carries what it reads;
// 14, 21, 28, 31 and 32 are the values the handlers themselves name.
struct Opcode {
    uint8_t number;
    uint32_t handler;
};
constexpr Opcode opcodes[] = {
    // Three operand bytes: the taps and the position test.
    {1, 0x80025A5C},  // tap
    {49, 0x800276CC}, // jump if the piece is at a column and row
    // Four: the effects.
    {40, 0x800273D0}, // effect
    {68, 0x800274B4}, // effect, shifted
    // Two: the message and the loop test.
    {30, 0x800271D4}, // message
    {53, 0x80027788}, // jump if the loop counter is a value
    // One.
    {2, 0x80025B18},  // freeze for p0 frames
    {3, 0x80025BEC},  // hold the piece for p0 frames
    {4, 0x8002774C},  // jump
    {6, 0x80027698},  // sound
    {45, 0x80025B00}, // force the next piece
    {47, 0x80027764}, // set the loop counter
    {50, 0x800277E4}, // set the partner's position
    {51, 0x800275D0}, // the controller diagram
    {59, 0x80027704}, // jump if a bonus was taken
    {60, 0x80027728}, // jump if rows were cleared in a row
    {66, 0x80025C18}, // idle (its operand byte unused)
    {67, 0x80025C88}, // nothing (its operand byte unused)
    // None; the named ones first.
    {7, 0x80025B10},  // idle: the end of a lesson
    {14, 0x800270B0}, // the curtain's rows
    {21, 0x800277D4}, // hang: what a partner waits for
    {28, 0x80027128}, // the reveal's rows
    {31, 0x80025B50}, // freeze until the message is done
    {32, 0x80027278}, // wait until the message is done
    {5, 0x80025BA8},  // hold down until the next piece
    {8, 0x80025BC8},  // hold down until rows clear
    {9, 0x800275A0},  // keep the pad
    {10, 0x800275B0}, // clear the pad
    {11, 0x80025B84}, // freeze
    {12, 0x80025B98}, // unfreeze
    {13, 0x80025C20}, // wait for an attack
    {15, 0x80025C54}, // wait for the partner
    {16, 0x80027254}, // wait until no message
    {17, 0x800272A0}, // wait until no match object
    {18, 0x800272E0}, // wait for a high match object
    {19, 0x800275BC}, // wait until the piece locks
    {20, 0x8002780C}, // wait until a piece is in play
    {22, 0x80027800}, // clear the bonus
    {23, 0x800271B0}, // hide the piece
    {24, 0x800271C0}, // show the piece
    {25, 0x80025F30}, // clear the match objects and the score
    {26, 0x8002708C}, // curtain
    {27, 0x80027114}, // reveal
    {29, 0x80027684}, // attack sequence one
    {33, 0x8002735C}, // the clock to the next minute
    {34, 0x800277B0}, // win
    {35, 0x80027774}, // count the loop down
    // The lesson set-ups 1..22.
    {36, 0x80025C90}, {37, 0x80025D50}, {38, 0x80025E34}, {39, 0x80025F68}, {41, 0x8002604C},
    {42, 0x80026158}, {43, 0x80026220}, {44, 0x800262C0}, {46, 0x8002632C}, {48, 0x80026380},
    {52, 0x800264A8}, {54, 0x80026520}, {55, 0x800266D8}, {56, 0x80026798}, {57, 0x80026844},
    {58, 0x80026928}, {61, 0x80026A28}, {62, 0x80026B28}, {63, 0x80026BFC}, {64, 0x80026CF8},
    {65, 0x80026DD0}, {69, 0x80026F2C},
};

// Opcode numbers the scripts use.
enum : uint8_t {
    tap = 1, hang_for = 3, jump = 4, sound = 6, message = 30, loop_set = 47, loop_test = 53, controller = 51, effect = 40,
    drop_to_spawn = 5, wait_partner = 15, hang = 21, curtain = 26, reveal = 27, win = 34, loop_down = 35,
    lesson_bottom_rows = 36, lesson_empty_field = 52,
};
// Tap patterns: left, right, A, B, down, up (the drop), left with A, right
// with B.
constexpr std::array<uint16_t, 8> tap_patterns = {0x0200, 0x0100, 0x8000, 0x4000, 0x0400, 0x0800, 0x8200, 0x4100};
enum : uint8_t { left = 0, right = 1, turn_a = 2, turn_b = 3 };

// The left side's lesson n: the popup of message 3n + 1, then a few pieces
// steered and dropped, a prepared field behind the curtain, the controller
// diagram, a sound and an effect; once the partner has finished its pieces,
// the left side wins. The script goes on while the popup shows: the game
// runs the message windows only in a demo match started from the set-up,
// so in the attract demo the popup's message would never be done and the
// popup shows its picture alone.
std::vector<uint8_t> left_script(uint8_t n) {
    constexpr uint8_t go_on = 2;
    return {
        message, (uint8_t)(3 * n + 1), go_on,
        loop_set, (uint8_t)(2 + n),
        // loop: steer a piece to the left and drop it, then one to the right.
        tap, left, (uint8_t)(1 + n), 6,
        tap, turn_a, 1, 4,
        drop_to_spawn,
        tap, right, (uint8_t)(2 + n), 6,
        drop_to_spawn,
        loop_down,
        loop_test, 0, 2,  // the loop is done: on past the jump back
        jump, (uint8_t)-20,
        lesson_empty_field,
        curtain,
        lesson_bottom_rows,
        reveal,
        controller, 0,
        sound, (uint8_t)(5 + n),
        effect, 80, 60, 10, 90,
        tap, turn_b, 2, 5,
        drop_to_spawn,
        wait_partner,
        win,
        hang,
    };
}

// The right side's lesson n: it waits, drops a few pieces of its own and
// then hangs, which is what the left side waits for.
std::vector<uint8_t> right_script(uint8_t n) {
    return {
        hang_for, (uint8_t)(30 + 10 * n),
        tap, right, 3, 5,
        drop_to_spawn,
        tap, turn_b, (uint8_t)(1 + n), 5,
        drop_to_spawn,
        tap, left, 2, 5,
        drop_to_spawn,
        hang,
    };
}

uint32_t plant_script(Cartridge& rom, const std::vector<uint8_t>& bytes) {
    const uint32_t at = rom.code_allocate(bytes.size(), 4);
    rom.code_bytes(at, bytes);
    return at;
}

// The items the demo's attacks deliver, by the attacker's list number:
// list n gives six plain items from n + 1 on, then ends (the delivery then
// falls back on its own item).
void plant_demo_item_lists(Cartridge& rom) {
    for (uint32_t n = 0; n < 8; n++) {
        std::vector<uint8_t> items;
        for (uint32_t k = 0; k < 6; k++) {
            items.push_back((uint8_t)(1 + (n + k) % 13));
        }
        items.push_back(0);
        const uint32_t list = rom.code_allocate(items.size(), 4);
        rom.code_bytes(list, items);
        rom.code_u32(0x80082348 + 4 * n, list);
    }
}

} // namespace

void plant_demo(Cartridge& rom) {
    plant_demo_item_lists(rom);
    // The demo stage's row of every controller table is the script machine.
    for (uint32_t column = 0; column < 3; column++) {
        rom.code_u8(stage_rows + 3 * demo_stage + column, script_row);
    }
    for (uint32_t table : controller_tables) {
        rom.code_u32(table + 4 * script_row, demo_script_control);
    }
    put_words(rom, controller_states, {0x800257F0, 0x80025874});
    rom.code_u32(opcode_table, 0x800258D4);
    for (const Opcode& op : opcodes) {
        rom.code_u32(opcode_table + 4 * op.number, op.handler);
    }
    for (uint32_t i = 0; i < tap_patterns.size(); i++) {
        rom.code_u16(left_taps + 2 * i, tap_patterns[i]);
        rom.code_u16(right_taps + 2 * i, tap_patterns[i]);
    }
    // Scripts 0..2 are the demos the set-up cycles through; 3 and 4 (4 the
    // mirrored one) repeat the first two.
    for (uint8_t n = 0; n < 5; n++) {
        rom.code_u32(left_scripts + 4 * n, plant_script(rom, left_script(n % 3)));
        rom.code_u32(right_scripts + 4 * n, plant_script(rom, right_script(n % 3)));
    }
}

} // namespace zbc::cartridge
