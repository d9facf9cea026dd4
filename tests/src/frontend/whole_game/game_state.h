// The game's own state words that the whole-game routes watch and judge by,
// and where the game stands, read from its guest memory.
#pragma once

#include <cstdint>
#include <string>

#include "guest_memory_reader.h"

namespace zbc::test::whole_game {

// Guest addresses the routes watch (the game's own state words).
namespace guest {
inline constexpr uint32_t mode_record = 0x800CCC70; // byte 0 mode, byte 1 its sub-state
inline constexpr uint32_t notice_done = 0x800E5158;
inline constexpr uint32_t draw_path = 0x801D5580;
inline constexpr uint32_t other_screen_id = 0x801D5581;
inline constexpr uint32_t other_screen_table = 0x80086108;
inline constexpr uint32_t screen_id = 0x801D7B70;
inline constexpr uint32_t screen_phase = 0x801D7B71;
inline constexpr uint32_t screen_table = 0x8007F0F4;
inline constexpr uint32_t match_outcome = 0x801D7B7F;
inline constexpr uint32_t match_stage = 0x801D7B85;
// 2 and then 1 while the stage's opening show runs, 0 once it is over.
inline constexpr uint32_t stage_intro = 0x801D7B87;
inline constexpr uint32_t draw_frame_count = 0x801D7BC0;
inline constexpr uint32_t game_on = 0x801D2074;
inline constexpr uint32_t menu_cursor = 0x801D7B76;
inline constexpr uint32_t menu_row = 0x8007F41B;
inline constexpr uint32_t level_setting = 0x801D2076;
inline constexpr uint32_t sound_mono = 0x801D2085;
inline constexpr uint32_t option_block = 0x801D0B60;
inline constexpr uint32_t cells_palette = 0x8014F360;
inline constexpr uint32_t players[2] = {0x801D25A0, 0x801D79F0};
// The music player: state 3 while both parts of a music play, part A's
// sequence at +0x0C.
inline constexpr uint32_t music_state = 0x800E7760;
// Player record fields: +0x01 play state, +0x02 state (3: topped out), +0x05
// bit 7: computer-controlled.
inline constexpr uint32_t play_state = 0x01, state = 0x02, flags = 0x05;
inline constexpr uint8_t state_lost = 3;
// More of a player record: the falling piece's column (a signed word) and
// whether it rests on something (a word, 1 while it does), while the state
// is 1, a piece in play.
inline constexpr uint32_t piece_column = 0x18, piece_grounded = 0x44;
inline constexpr uint8_t state_piece_in_play = 1;
// The match's pause: a bit per side, 3 while the whole match stands still.
inline constexpr uint32_t pause_flag = 0x801D7B8F;
// A player's field offset (a signed byte), which the effect sprites follow.
inline constexpr uint32_t field_offset = 0x58;
// The match's sprite objects: the two characters, and three effect sprites
// a side (slot 0 above the character, 1 beside it, 2 at its feet).
inline constexpr uint32_t characters = 0x801D4478, effects = 0x801D8590, sprite_object_size = 52;
// Sprite object fields: the anim (0 idle), the frame record, and the
// entry's translucency (255 once faded in).
inline constexpr uint32_t object_anim = 4, object_frame = 8, object_translucent = 44;
inline constexpr uint32_t faded_in = 255;
// More of a sprite object: active, and its draw entry's image descriptor,
// flip X (a signed halfword) and place (signed words).
inline constexpr uint32_t object_active = 0, object_image = 12, object_flip_x = 16, object_x = 20, object_y = 24;
// The sprite banks, 16 bytes a bank, +8 its frame infos: 8 bytes a frame,
// +1 its 64x64 tiles across, +2 down, +4 and +6 its origin (signed
// halfwords). An image descriptor names its bank at +0 and its frame at +7.
inline constexpr uint32_t sprite_banks = 0x8009E664, bank_size = 16, bank_frame_infos = 8, frame_info_size = 8;
inline constexpr uint32_t info_columns = 1, info_rows = 2, info_origin_x = 4, info_origin_y = 6;
inline constexpr uint32_t image_bank = 0, image_frame = 7;

// The actor lists, one a side (records 7..34 handed out), and an actor's
// fields: active, kind, state. A popup (kind 38) is in state 1 once it has
// sprung open, until its message is done.
inline constexpr uint32_t actor_lists[2] = {0x801D6AA0, 0x801D3520}, actor_size = 112;
inline constexpr uint32_t first_free_actor = 7, actors_per_list = 35;
inline constexpr uint32_t actor_active = 0x28, actor_kind = 0x29, actor_state = 0x2B;
inline constexpr uint8_t popup_kind = 38, popup_open = 1;
// Screen routines, and the match screen's number and phase of a demo's play.
inline constexpr uint32_t demo_match_screen = 0x8002C958;
inline constexpr uint8_t match_screen = 2, demo_play_phase = 4;
inline constexpr uint32_t match_draw = 0x80008FA0;
inline constexpr uint32_t main_menu = 0x8000C758;
inline constexpr uint32_t game_setup = 0x8000E7EC;
// The game's main thread, whose frames run the game, and the list of the
// queues that get every retrace (each node the next node's address, then the
// queue's): the thread's record has, at +0x08, the list it waits in, which is
// a queue's own address while it waits for a message on that queue.
inline constexpr uint32_t main_thread = 0x800E72A0, thread_waits_in = 0x08;
inline constexpr uint32_t retrace_queues = 0x800CD498;
// The buttons of slot 0 as the game's last pad read found them, and those
// of them the game took as newly pressed on its last frame.
inline constexpr uint32_t pad_read = 0x800DC760;
inline constexpr uint32_t pad_newly_pressed = 0x800CCC38;
} // namespace guest

// Also over a test's small image of guest memory, which reads as the
// program's does.
template <typename Memory>
uint8_t byte_of(const Memory& memory, uint32_t vram) {
    return memory.u8(vram).value_or(0xEE);
}

// A record of guest memory read at once (the routes read the memory every
// few milliseconds, a read each), its values read as the game reads them;
// what lies past what was read reads as 0.
class GuestBlock {
public:
    GuestBlock() = default;
    explicit GuestBlock(std::string bytes) : bytes_(std::move(bytes)) {}
    template <typename Memory>
    static GuestBlock read(const Memory& memory, uint32_t vram, uint32_t size) {
        return GuestBlock(memory.bytes(vram, size).value_or(""));
    }

    size_t size() const { return bytes_.size(); }
    const std::string& bytes() const { return bytes_; }
    GuestBlock part(uint32_t offset, uint32_t size) const {
        return GuestBlock(offset < bytes_.size() ? bytes_.substr(offset, size) : std::string());
    }
    uint8_t u8(uint32_t offset) const { return offset < bytes_.size() ? uint8_t(bytes_[offset]) : 0; }
    uint16_t u16(uint32_t offset) const { return uint16_t(u8(offset) << 8 | u8(offset + 1)); }
    uint32_t u32(uint32_t offset) const { return uint32_t(u16(offset)) << 16 | u16(offset + 2); }

private:
    std::string bytes_;
};

// The routine of the screen now drawn: the match-family screen's while the
// draw path is 1, the other screen's while it is 0, 0 otherwise.
uint32_t current_screen_routine(const GuestMemoryReader& memory);

bool on_screen(const GuestMemoryReader& memory, uint32_t routine, int phase = -1);

// Whether the game's main thread waits for the retrace that starts its next
// frame. The game's controller thread reads the pads on every retrace and
// marks a button newly pressed on the one read where it first shows down; a
// frame takes as pressed only what the last read before it marked. On a
// loaded machine a frame takes many retraces, and a key that goes down at
// another moment is newly pressed on a read no frame looks at: the game sees
// it held, never pressed.
bool waits_for_its_next_frame(const GuestMemoryReader& memory);

// Where the game is, for the failure message of a route that stopped.
std::string where(const GuestMemoryReader& memory);

} // namespace zbc::test::whole_game
