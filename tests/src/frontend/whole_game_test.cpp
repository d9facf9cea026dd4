// The whole game in the shipped program, on the cartridge the build
// generates: a process of its own under the test's X server, driven only
// through its window as a player would, seen through its window, its audio,
// its output and its guest memory. Each route is one test, so that CTest runs
// the slow routes side by side.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "audio_data.h"
#include "cartridge.h"
#include "frame_probe_record.h"
#include "game_session.h"
#include "hang_guard.h"
#include "temp_dir.h"

namespace zbc::test {
namespace {

using namespace std::chrono_literals;

// Guest addresses the routes watch (the game's own state words).
namespace guest {
constexpr uint32_t mode_record = 0x800CCC70; // byte 0 mode, byte 1 its sub-state
constexpr uint32_t notice_done = 0x800E5158;
constexpr uint32_t draw_path = 0x801D5580;
constexpr uint32_t other_screen_id = 0x801D5581;
constexpr uint32_t other_screen_table = 0x80086108;
constexpr uint32_t screen_id = 0x801D7B70;
constexpr uint32_t screen_phase = 0x801D7B71;
constexpr uint32_t screen_table = 0x8007F0F4;
constexpr uint32_t match_outcome = 0x801D7B7F;
constexpr uint32_t match_stage = 0x801D7B85;
// 2 and then 1 while the stage's opening show runs, 0 once it is over.
constexpr uint32_t stage_intro = 0x801D7B87;
constexpr uint32_t draw_frame_count = 0x801D7BC0;
constexpr uint32_t game_on = 0x801D2074;
constexpr uint32_t menu_cursor = 0x801D7B76;
constexpr uint32_t menu_row = 0x8007F41B;
constexpr uint32_t level_setting = 0x801D2076;
constexpr uint32_t sound_mono = 0x801D2085;
constexpr uint32_t option_block = 0x801D0B60;
constexpr uint32_t cells_palette = 0x8014F360;
constexpr uint32_t players[2] = {0x801D25A0, 0x801D79F0};
// The music player: state 3 while both parts of a music play, part A's
// sequence at +0x0C.
constexpr uint32_t music_state = 0x800E7760;
// Player record fields: +0x01 play state, +0x02 state (3: topped out), +0x05
// bit 7: computer-controlled.
constexpr uint32_t play_state = 0x01, state = 0x02, flags = 0x05;
constexpr uint8_t state_lost = 3;
// A player's field offset (a signed byte), which the effect sprites follow.
constexpr uint32_t field_offset = 0x58;
// The match's sprite objects: the two characters, and three effect sprites
// a side (slot 0 above the character, 1 beside it, 2 at its feet).
constexpr uint32_t characters = 0x801D4478, effects = 0x801D8590, sprite_object_size = 52;
// Sprite object fields: the anim (0 idle), the frame record, and the
// entry's translucency (255 once faded in).
constexpr uint32_t object_anim = 4, object_frame = 8, object_translucent = 44;
constexpr uint32_t faded_in = 255;
// More of a sprite object: active, and its draw entry's image descriptor,
// flip X (a signed halfword) and place (signed words).
constexpr uint32_t object_active = 0, object_image = 12, object_flip_x = 16, object_x = 20, object_y = 24;
// The sprite banks, 16 bytes a bank, +8 its frame infos: 8 bytes a frame,
// +1 its 64x64 tiles across, +2 down, +4 and +6 its origin (signed
// halfwords). An image descriptor names its bank at +0 and its frame at +7.
constexpr uint32_t sprite_banks = 0x8009E664, bank_size = 16, bank_frame_infos = 8, frame_info_size = 8;
constexpr uint32_t info_columns = 1, info_rows = 2, info_origin_x = 4, info_origin_y = 6;
constexpr uint32_t image_bank = 0, image_frame = 7;

// The actor lists, one a side (records 7..34 handed out), and an actor's
// fields: active, kind, state. A popup (kind 38) is in state 1 once it has
// sprung open, until its message is done.
constexpr uint32_t actor_lists[2] = {0x801D6AA0, 0x801D3520}, actor_size = 112;
constexpr uint32_t first_free_actor = 7, actors_per_list = 35;
constexpr uint32_t actor_active = 0x28, actor_kind = 0x29, actor_state = 0x2B;
constexpr uint8_t popup_kind = 38, popup_open = 1;
// Screen routines, and the match screen's number and phase of a demo's play.
constexpr uint32_t demo_match_screen = 0x8002C958;
constexpr uint8_t match_screen = 2, demo_play_phase = 4;
constexpr uint32_t match_draw = 0x80008FA0;
constexpr uint32_t main_menu = 0x8000C758;
constexpr uint32_t game_setup = 0x8000E7EC;
} // namespace guest

// Keys of the program's default keyboard map.
constexpr const char* key_start = "Return";
constexpr const char* key_a = "x";
constexpr const char* key_b = "c";
constexpr const char* key_l = "q";
constexpr const char* key_right = "Right";
constexpr const char* key_down = "Down";
constexpr const char* key_hard_drop = "Up";

// Limits only guard against a hang; at the game's own speed the notice takes
// a few seconds, a match against an idle player well under a minute, but a
// loaded machine with a software GPU may draw a tenth of the frames.
constexpr auto moment_limit = 5min;
// Frames a menu page takes to slide and grow into place, and frames over
// which a menu's fixture is made: its pictures bob, grow and shrink in a
// cycle longer than a second.
constexpr uint16_t menu_settles = 180;
constexpr uint16_t menu_cycle = 600;
constexpr auto match_limit = 15min;
// The title's music.
constexpr uint32_t title_music = 11;
// The program logs every 300th display list it is sent.
constexpr uint32_t logged_list_step = 300;
// A level or two of slack for the software GPU's rounding.
constexpr int pixel_tolerance = 2;
// A match effect sprite that has faded in still covers only 252/255 of what
// lies beneath it (the game stops its fade at level 252), so where the
// pieces beneath it differ between two shots, its picture moves by up to
// 3/255 of a 0-255 difference: 3 levels, under its box alone.
constexpr int under_effect_tolerance = 3;

std::filesystem::path fixture_path(const std::string& moment) {
    return std::filesystem::path(ZBC_WHOLE_GAME_FIXTURES) / (moment + ".png");
}

// Beside a fixture, the pixels that no shot it was made from compared (a
// piece covered them in every one): white on black. A comparison leaves
// them out too, since the fixture does not know what the game draws there
// without the piece.
std::filesystem::path unseen_path(const std::string& moment) {
    return std::filesystem::path(ZBC_WHOLE_GAME_FIXTURES) / (moment + "_unseen.png");
}

// Beside the unseen mask, the count of pixels it left out when it was
// taken, as "<count> of <pixels> pixels unseen"; a mask that leaves out
// more than that is not the one the fixture was taken with.
std::filesystem::path unseen_count_path(const std::string& moment) {
    return std::filesystem::path(ZBC_WHOLE_GAME_FIXTURES) / (moment + "_unseen.txt");
}

std::optional<size_t> recorded_unseen_count(const std::string& moment) {
    std::ifstream file(unseen_count_path(moment));
    size_t count = 0;
    return file >> count ? std::optional<size_t>(count) : std::nullopt;
}

bool updating_fixtures() {
    const char* update = std::getenv("ZBC_UPDATE_FIXTURES");
    return update != nullptr && std::string(update) == "1";
}

// Also over a test's small image of guest memory, which reads as the
// program's does.
template <typename Memory>
uint8_t byte_of(const Memory& memory, uint32_t vram) {
    return memory.u8(vram).value_or(0xEE);
}

// The routine of the screen now drawn: the match-family screen's while the
// draw path is 1, the other screen's while it is 0, 0 otherwise.
uint32_t current_screen_routine(const GuestMemoryReader& memory) {
    const uint8_t path = byte_of(memory, guest::draw_path);
    if (path == 1) {
        return memory.u32(guest::screen_table + 4 * byte_of(memory, guest::screen_id)).value_or(0);
    }
    if (path == 0) {
        const int8_t id = int8_t(byte_of(memory, guest::other_screen_id));
        return memory.u32(guest::other_screen_table + 4 * uint32_t(int32_t(id))).value_or(0);
    }
    return 0;
}

bool on_screen(const GuestMemoryReader& memory, uint32_t routine, int phase = -1) {
    return current_screen_routine(memory) == routine &&
           (phase < 0 || byte_of(memory, guest::screen_phase) == uint8_t(phase));
}

// Where the game is, for the failure message of a route that stopped.
std::string where(const GuestMemoryReader& memory) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "mode %u sub-state %u, notice done %u, draw path %d, other screen %d, screen %u phase %u "
                  "(routine 0x%08X), match stage %u, outcome 0x%02X, frames drawn %u",
                  byte_of(memory, guest::mode_record), byte_of(memory, guest::mode_record + 1),
                  memory.u32(guest::notice_done).value_or(0), int8_t(byte_of(memory, guest::draw_path)),
                  int8_t(byte_of(memory, guest::other_screen_id)), byte_of(memory, guest::screen_id),
                  byte_of(memory, guest::screen_phase), current_screen_routine(memory),
                  byte_of(memory, guest::match_stage), byte_of(memory, guest::match_outcome),
                  memory.u16(guest::draw_frame_count).value_or(0));
    return text;
}

// What a moment's screenshot leaves out: the areas where the game draws
// something random at a frame, read from its memory at that frame and named
// for it; everything else, whatever its colour, is compared with the
// fixture.
using RandomAreas = std::function<std::vector<IgnoredArea>(const GuestMemoryReader&)>;

// The pieces come from a random generator the game seeds anew at each
// boot, and they are all the match draws at random: the cells of each
// field that hold a piece, the piece in play, its landing shadow, each
// side's next piece above its field and the centre panel's next piece (and
// the pictures their locks drop; with them the breathing stage characters,
// which move every frame, see below), and the pressure meter they fill,
// whose bar flashes with the frame counter.
// Each is left out where the player records say it is drawn in that
// frame, with a margin for the video filter's blur; the well's
// picture around them, its walls and whatever is drawn over it are
// compared. The stack of a field is left out column by column, from the
// column's highest cell down to its lowest, so that rows moving down as
// complete rows go stay inside it.
namespace pieces {
// Player record fields: the field's scale (a float, 1.0 for 8 pixels a
// row), the piece's column and row, whether the piece and the field with
// the next piece are drawn, the rotation, the kind, the next kind, the
// player type (2: its next piece is not drawn for a computer), whether the
// landing shadow is drawn, the field, and the shape tables of the piece
// and of the next piece.
constexpr uint32_t field_scale = 0x10, column = 0x18, row = 0x1C, piece_drawn = 0x49, field_drawn = 0x4A;
constexpr uint32_t rotation = 0x4C, kind = 0x54, next_kind = 0x55, player_type = 0x5A, shadow_drawn = 0x69;
constexpr uint32_t field = 0xB0, shapes = 0xDC, next_shapes = 0xE0;
// The pressure meter and its scale (a float, pixels per unit).
constexpr uint32_t meter = 0x63, meter_scale = 0x0C;
// The centre panel's next piece: the shared next kind, the normal shape
// table and the panel's offsets per kind; none while the match is paused.
constexpr uint32_t shared_next_kind = 0x801D7B7C, normal_shapes = 0x8007CC0C, preview_offsets = 0x80081360;
constexpr uint32_t pause_flag = 0x801D7B8F;
// A field: 28 rows of 18 cells; rows 6..23 and columns 4..13 are drawn.
constexpr int field_columns = 18, field_rows = 28, first_drawn_row = 6, last_drawn_row = 23, first_column = 4;
constexpr int cell = 8, preview_cell = 5, shape_size = 5;
constexpr int field_bottom = 216, piece_top = 56;

int field_left(uint32_t side) { return side == 0 ? 34 : 206; }

// A rectangle of the screen growing to take in others; empty until then.
struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return right <= left; }
    void take_in(int l, int t, int r, int b) {
        if (empty()) {
            *this = {l, t, r, b};
        } else {
            *this = {std::min(left, l), std::min(top, t), std::max(right, r), std::max(bottom, b)};
        }
    }
};

int32_t word_of(const GuestMemoryReader& m, uint32_t vram) { return int32_t(m.u32(vram).value_or(0)); }

float float_of(const GuestMemoryReader& m, uint32_t vram) {
    return std::bit_cast<float>(m.u32(vram).value_or(0x3F800000));
}

// The 25 cells of a shape (rotation r of kind k in a kind table); none
// when the memory cannot be read.
std::string shape_cells(const GuestMemoryReader& m, uint32_t table, int kind, int rotation) {
    const uint32_t rotations = m.u32(table + 4 * uint32_t(kind)).value_or(0);
    const uint32_t shape = rotations == 0 ? 0 : m.u32(rotations + 4 * uint32_t(rotation)).value_or(0);
    return shape == 0 ? std::string() : m.bytes(shape, shape_size * shape_size).value_or(std::string());
}

// Whether the shape at column u, row v meets a filled cell of the field
// (rows above the field's second never do; past its floor every row does).
bool shape_collides(const std::string& shape, const std::string& cells, int u, int v) {
    for (int i = 0; i < shape_size; i++) {
        for (int j = 0; j < shape_size; j++) {
            const int r = v + i + 4, c = u + j + 2;
            if (shape[size_t(shape_size * i + j)] == 0 || r < 1) {
                continue;
            }
            if (r >= field_rows || c < 0 || c >= field_columns || cells[size_t(field_columns * r + c)] != 0) {
                return true;
            }
        }
    }
    return false;
}

// The box of a shape's cells drawn from (x, y), cells of `size` pixels,
// without the rows above `first_row`.
Box shape_box(const std::string& shape, int x, int y, int size, int first_row = -1000) {
    Box box;
    for (int i = 0; i < shape_size; i++) {
        for (int j = 0; j < shape_size; j++) {
            if (shape[size_t(shape_size * i + j)] != 0 && i >= first_row) {
                box.take_in(x + size * j, y + size * i, x + size * (j + 1), y + size * (i + 1));
            }
        }
    }
    return box;
}

// The video filter blurs a bright cell into the pixels around it, faintly
// even under a dark sprite: two pixels all round.
constexpr int blur = 2;

void add(std::vector<IgnoredArea>& areas, const std::string& name, const Box& box) {
    if (!box.empty()) {
        areas.push_back({name, box.left - blur, box.top - blur, box.right + blur, box.bottom + blur});
    }
}

void add_side(std::vector<IgnoredArea>& areas, const GuestMemoryReader& m, uint32_t player) {
    const uint32_t side = byte_of(m, player + guest::flags) & 1;
    const std::string field_name = side == 0 ? "the left field's " : "the right field's ";
    const int x0 = field_left(side);
    const int shake = int8_t(byte_of(m, player + guest::field_offset));
    const std::string cells = m.bytes(m.u32(player + field).value_or(0), field_columns * field_rows).value_or("");
    if (cells.size() != size_t(field_columns * field_rows)) {
        return;
    }
    if (byte_of(m, player + field_drawn) != 0) {
        const float scale = float_of(m, player + field_scale);
        for (int c = first_column; c < first_column + 10; c++) {
            Box stack;
            for (int r = first_drawn_row; r <= last_drawn_row; r++) {
                if (cells[size_t(field_columns * r + c)] != 0) {
                    const float height = float(field_bottom + shake), from_bottom = float(cell * (last_drawn_row - r));
                    const int x = x0 + cell * (c - first_column);
                    stack.take_in(x, int(height - (from_bottom + cell) * scale), x + cell, int(height - from_bottom * scale));
                }
            }
            add(areas, field_name + "stack, column " + std::to_string(c - first_column), stack);
        }
        const bool computer = (byte_of(m, player + guest::flags) & 0x80) != 0;
        if (!(computer && byte_of(m, player + player_type) == 2)) {
            const std::string next = shape_cells(m, m.u32(player + next_shapes).value_or(0),
                                                 byte_of(m, player + next_kind) & 0x7F, 0);
            if (!next.empty()) {
                add(areas, field_name + "next piece",
                    shape_box(next, side == 0 ? 89 : 206, 51 + shake, preview_cell));
            }
        }
    }
    // The pressure meter's bar beside the field, which grows with the
    // pieces' pressure and flashes with the frame counter.
    const uint8_t meter_level = byte_of(m, player + meter);
    if (meter_level != 0 && byte_of(m, player + player_type) != 2) {
        const float scale = float_of(m, player + meter_scale);
        const int top = std::max(int(float(field_bottom) - float(meter_level) * scale), 0);
        const int left = side == 0 ? int(25.0f + 4.0f * (scale - 1.0f)) : int(289.0f - 10.0f * (scale - 1.0f));
        const int right = side == 0 ? int(30.0f + 10.0f * (scale - 1.0f)) : int(294.0f - 4.0f * (scale - 1.0f));
        Box bar;
        bar.take_in(left, top, right, field_bottom);
        add(areas, field_name + "pressure meter", bar);
    }
    if (byte_of(m, player + piece_drawn) != 0) {
        const std::string shape = shape_cells(m, m.u32(player + shapes).value_or(0),
                                              int8_t(byte_of(m, player + kind)), int8_t(byte_of(m, player + rotation)));
        if (shape.empty()) {
            return;
        }
        const int u = word_of(m, player + column), v = word_of(m, player + row);
        // Rows above the field's top are not drawn.
        add(areas, field_name + "piece in play", shape_box(shape, x0 + cell * (u - 2), piece_top + cell * v, cell, -v));
        if (byte_of(m, player + shadow_drawn) != 0) {
            int landing = v;
            while (landing < field_rows && !shape_collides(shape, cells, u, landing)) {
                landing++;
            }
            add(areas, field_name + "landing shadow",
                shape_box(shape, x0 + cell * (u - 2), piece_top + cell * (landing - 1), cell));
        }
    }
}

// Two of the stage's actors move every frame, so that no shot can be sure
// which frame of theirs the window shows: the breathing stage character
// (kind 0), which grows and shrinks without rest, and the picture a lock
// drops on its field (kind 42), which comes when a random piece locks,
// bounces and falls away. Each is left out where its actor shows its
// picture, the frame rectangle of the actor's background record (s10.2
// pixels); the breathing one's edges are checked apart (see below).
constexpr uint8_t breathing_character_kind = 0, dropped_picture_kind = 42;
constexpr uint32_t frame_x = 0x04, frame_width = 0x06, frame_y = 0x0C, frame_height = 0x0E, scale_width = 0x1C;
const std::string breathing_area_name = " breathing stage character, actor ";

// An active actor of one of the kinds, as its list holds it.
struct ActorRecord {
    uint32_t side, index;
    uint8_t kind;
    std::string bytes;
    uint16_t half(uint32_t offset) const { return uint16_t(uint8_t(bytes[offset]) << 8 | uint8_t(bytes[offset + 1])); }
};

std::vector<ActorRecord> active_actors(const GuestMemoryReader& m, std::initializer_list<uint8_t> kinds) {
    std::vector<ActorRecord> found;
    for (uint32_t side = 0; side < 2; side++) {
        // The whole list in one read: the test reads the memory every few
        // milliseconds.
        const std::string actors =
            m.bytes(guest::actor_lists[side], guest::actor_size * guest::actors_per_list).value_or("");
        if (actors.size() != guest::actor_size * guest::actors_per_list) {
            continue;
        }
        for (uint32_t i = 0; i < guest::actors_per_list; i++) {
            const std::string actor = actors.substr(guest::actor_size * i, guest::actor_size);
            const uint8_t kind = uint8_t(actor[guest::actor_kind]);
            if (actor[guest::actor_active] != 0 && std::find(kinds.begin(), kinds.end(), kind) != kinds.end()) {
                found.push_back({side, i, kind, actor});
            }
        }
    }
    return found;
}

std::string side_name(uint32_t side) { return side == 0 ? "the left side's" : "the right side's"; }

void add_moving_actors(std::vector<IgnoredArea>& areas, const GuestMemoryReader& m) {
    for (const ActorRecord& actor : active_actors(m, {breathing_character_kind, dropped_picture_kind})) {
        const int x = int16_t(actor.half(frame_x)) / 4, y = int16_t(actor.half(frame_y)) / 4;
        Box box;
        box.take_in(x, y, x + actor.half(frame_width) / 4 + 1, y + actor.half(frame_height) / 4 + 1);
        add(areas,
            side_name(actor.side) +
                (actor.kind == dropped_picture_kind ? " picture dropped by a lock, actor " : breathing_area_name) +
                std::to_string(actor.index),
            box);
    }
}

// A breathing stage character as a frame of the game draws it: the
// rectangle the game writes into its background record (whole pixels), the
// record's fields in their own units (s10.2 and u10.2 places, u10.5 texels,
// u5.10 steps), which of the cartridge's pictures it shows and the TLUT the
// picture's indices read.
struct BreathingFrame {
    uint32_t side = 0;
    uint16_t scale_width = 1024, scale_height = 1024;
    // The rectangle in quarter pixels, as the game writes it.
    int quarter_x = 0, quarter_y = 0, quarter_width = 0, quarter_height = 0;
    uint16_t texel_x = 0, texel_y = 0;
    bool flip = false;
    uint32_t stage = 0, picture = 0;
    std::vector<uint16_t> tlut;
    // What the game draws over it.
    std::vector<IgnoredArea> covered;
    bool operator==(const BreathingFrame&) const = default;

    // The rectangle in whole pixels.
    int x() const { return quarter_x / 4; }
    int y() const { return quarter_y / 4; }
    int width() const { return quarter_width / 4; }
    int height() const { return quarter_height / 4; }
};

constexpr uint32_t image_x = 0x00, image_y = 0x08, image_flip = 0x1A, scale_height = 0x1E, tlut_address = 0x30,
                   frame_loaded = 0x6E;
constexpr uint32_t stage_id = 0x801D7B86, tlut_colours = 256;

std::vector<BreathingFrame> breathing_frames(const GuestMemoryReader& m) {
    std::vector<BreathingFrame> frames;
    const std::optional<uint8_t> stage = m.u8(stage_id);
    for (const ActorRecord& actor : active_actors(m, {breathing_character_kind})) {
        BreathingFrame frame;
        frame.side = actor.side;
        frame.scale_width = actor.half(scale_width);
        frame.scale_height = actor.half(scale_height);
        frame.quarter_x = int16_t(actor.half(frame_x));
        frame.quarter_y = int16_t(actor.half(frame_y));
        frame.quarter_width = actor.half(frame_width);
        frame.quarter_height = actor.half(frame_height);
        frame.texel_x = actor.half(image_x);
        frame.texel_y = actor.half(image_y);
        frame.flip = actor.half(image_flip) == 1;
        frame.stage = stage.value_or(0);
        frame.picture = actor.half(frame_loaded);
        const uint32_t tlut = uint32_t(actor.half(tlut_address)) << 16 | actor.half(tlut_address + 2);
        const std::string colours = m.bytes(tlut, 2 * tlut_colours).value_or("");
        for (size_t i = 0; i + 1 < colours.size(); i += 2) {
            frame.tlut.push_back(uint16_t(uint8_t(colours[i]) << 8 | uint8_t(colours[i + 1])));
        }
        frames.push_back(frame);
    }
    return frames;
}

// Whether an area left out is one the pieces draw: a field's stack, piece,
// shadow, next piece or pressure meter, or the centre panel's next piece.
bool drawn_by_pieces(const std::string& area_name) {
    return area_name.find("field's ") != std::string::npos || area_name.find("centre panel's") != std::string::npos;
}

std::vector<IgnoredArea> in_the_match(const GuestMemoryReader& m) {
    std::vector<IgnoredArea> areas;
    add_moving_actors(areas, m);
    bool next_shown = false, panel_drawn = false;
    for (uint32_t player : guest::players) {
        add_side(areas, m, player);
        next_shown = next_shown || byte_of(m, player + field_drawn) != 0;
        panel_drawn = panel_drawn || byte_of(m, player + player_type) != 2;
    }
    if (next_shown && panel_drawn && byte_of(m, pause_flag) == 0) {
        const int k = byte_of(m, shared_next_kind);
        const std::string shape = shape_cells(m, normal_shapes, k, k == 0 ? 1 : 0);
        if (!shape.empty()) {
            add(areas, "the centre panel's next piece",
                shape_box(shape, 148 + word_of(m, preview_offsets + 8 * uint32_t(k)),
                          72 + word_of(m, preview_offsets + 8 * uint32_t(k) + 4), preview_cell));
        }
    }
    return areas;
}

// A field's well, where its cells are drawn, with the blur around them.
IgnoredArea well(uint32_t side) {
    const int top = field_bottom - cell * (last_drawn_row - first_drawn_row + 1);
    return {std::string(side == 0 ? "the left" : "the right") + " field's well", field_left(side) - blur, top - blur,
            field_left(side) + cell * 10 + blur, field_bottom + blur};
}
} // namespace pieces

// An area of the screen that shows a picture of its own phase (an animation,
// a blinking text): it is compared in a shot of a frame at which the game's
// memory says it showed its phase.
struct PhasedArea {
    IgnoredArea area;
    std::function<bool(const GuestMemoryReader&)> shows;
    // Why part of the area may go uncompared in every shot at its phase;
    // empty where the whole area must be compared. What goes uncompared
    // must lie, in a shot, inside a random area of that cause (or in the
    // fixture's unseen mask, which an update builds under the same rule).
    std::string never_compared_reason;
    std::function<bool(const std::string&)> never_compared_cause;
};

// A phased area is shot again only at a later showing of its phase, at
// least half a breath of the stage characters after its last shot, so that
// its shots do not all show one frame.
constexpr uint16_t phase_shot_gap = 30;

// Whether a shot of the frame may be one more of a phased area last shot at
// the frame given (not when the frame is earlier: a shot may show the
// frame before the one it is named for).
bool phase_shot_due(std::optional<uint16_t> last_shot, uint16_t frame) {
    return !last_shot || int16_t(frame - *last_shot) >= int16_t(phase_shot_gap);
}

// What the test saw of the game's memory at each frame it looked at: the
// random areas, the boxes of the faded-in effects, which regions showed
// their phase and the breathing stage characters' frames. A frame's
// picture is drawn from the memory as the frame before left it, changed by
// the frame's own step; and the graphics thread
// may run a frame's list only once the game has gone on to build the next,
// whose sprite pictures can already lie in the memory the list reads. So a
// shot of frame F is judged by every look at F - 1, F and F + 1: each
// name's places in them merged into one rectangle (a piece's path), and a
// phase taken as shown only when every one of those looks saw it. A shot
// with one of those frames unseen is not judged; before the draw task
// counts its frames its counter stays 0, and a shot then is judged by the
// looks at 0.
class FrameHistory {
public:
    struct Look {
        uint16_t frame = 0;
        std::vector<IgnoredArea> areas, effects;
        std::vector<bool> shows;
        std::vector<pieces::BreathingFrame> breathing;
    };
    // The breathing characters' frames are not merged: each look's is one
    // the shot may show.
    struct Judgement {
        std::vector<IgnoredArea> areas, effects;
        std::vector<bool> shows;
        std::vector<pieces::BreathingFrame> breathing;
    };

    void record(Look look) {
        const uint16_t newest = look.frame;
        looks_.push_back(std::move(look));
        while (uint16_t(newest - looks_.front().frame) > kept) {
            looks_.pop_front();
        }
    }

    // A shot that may show any of the frames: their judgements together.
    // On a page where nothing moves by frame, the looks at each frame alone
    // judge it.
    std::optional<Judgement> at(const std::vector<uint16_t>& frames, bool still_page = false) const {
        Judgement all;
        for (uint16_t frame : frames) {
            const std::optional<Judgement> judged = at(frame, still_page ? 0 : around);
            if (!judged) {
                return std::nullopt;
            }
            merge(all.areas, judged->areas);
            merge(all.effects, judged->effects);
            gather(all.breathing, judged->breathing);
            all.shows.resize(std::max(all.shows.size(), judged->shows.size()), true);
            for (size_t i = 0; i < judged->shows.size(); i++) {
                all.shows[i] = all.shows[i] && judged->shows[i];
            }
        }
        return all;
    }

    std::optional<Judgement> at(uint16_t frame, uint16_t reach = around) const {
        Judgement judged;
        bool seen[2 * around + 1] = {};
        for (const Look& look : looks_) {
            const uint16_t place = uint16_t(look.frame - frame + reach);
            if (place > 2 * reach) {
                continue;
            }
            seen[place] = true;
            merge(judged.areas, look.areas);
            merge(judged.effects, look.effects);
            gather(judged.breathing, look.breathing);
            judged.shows.resize(std::max(judged.shows.size(), look.shows.size()), true);
            for (size_t i = 0; i < look.shows.size(); i++) {
                judged.shows[i] = judged.shows[i] && look.shows[i];
            }
        }
        // Until the draw task counts its frames (the notice) the counter
        // stays 0, and the looks at 0 are all there is.
        if (frame == uncounted) {
            return seen[reach] ? std::optional<Judgement>(judged) : std::nullopt;
        }
        if (!std::all_of(std::begin(seen), std::begin(seen) + 2 * reach + 1, [](bool s) { return s; })) {
            return std::nullopt;
        }
        return judged;
    }

private:
    // The frames kept behind the newest look: more than the window is ever
    // behind the memory.
    static constexpr uint16_t kept = 240;
    // The frames before and after a shot's own whose looks judge it.
    static constexpr uint16_t around = 1;
    static constexpr uint16_t uncounted = 0;

    static void merge(std::vector<IgnoredArea>& merged, const std::vector<IgnoredArea>& areas) {
        for (const IgnoredArea& area : areas) {
            const auto same =
                std::find_if(merged.begin(), merged.end(), [&](const IgnoredArea& a) { return a.name == area.name; });
            if (same == merged.end()) {
                merged.push_back(area);
            } else {
                *same = {area.name, std::min(same->left, area.left), std::min(same->top, area.top),
                         std::max(same->right, area.right), std::max(same->bottom, area.bottom)};
            }
        }
    }

    static void gather(std::vector<pieces::BreathingFrame>& all, const std::vector<pieces::BreathingFrame>& frames) {
        for (const pieces::BreathingFrame& frame : frames) {
            if (std::find(all.begin(), all.end(), frame) == all.end()) {
                all.push_back(frame);
            }
        }
    }

    std::deque<Look> looks_;
};

// The breathing stage characters' frames at a look, where a moment shows them.
using BreathingFrames = std::function<std::vector<pieces::BreathingFrame>(const GuestMemoryReader&)>;

// The breathing stage character's picture stands in a border of a colour
// that nothing else of a match shows (the cartridge's), a few image columns
// wide at its left and right edges. Squashed by s, the picture fills its
// frame rectangle across: each border lies within the first or the last
// 1024 / scale W widths of its columns from the rectangle's edge, whichever
// way the picture is mirrored (at s = 1.0 the microcode leaves out the
// frame's outermost column on one side, which stays within that too). A
// picture drawn at another scale shows the border of its far edge inside
// the rectangle, or beyond it. Every row of the rectangle that no other area
// left out crosses is looked at; a row where something else is drawn over
// an edge shows no border there and counts for nothing.
namespace breathing {
// How far a border pixel may lie beyond where the scale puts it: the
// screen's sampling of the scaled picture (a pixel that the video filter
// blurs with its neighbour is no longer the border's colour).
constexpr double tolerance = 1.0;
constexpr int colour_tolerance = 40;

bool border_coloured(const Screenshot& shot, int x, int y) {
    const uint8_t* p = &shot.rgb[(size_t(y) * shot.width + x) * 3];
    for (int c = 0; c < 3; c++) {
        if (std::abs(int(p[c]) - int(cartridge::breathing_border_rgb[c])) > colour_tolerance) {
            return false;
        }
    }
    return true;
}

// What a shot shows of a breathing character's border in its frame: the
// rows that show it at the rectangle's first and at its last game column,
// and the first place it stands where the frame cannot put it.
struct EdgeCheck {
    size_t rows_at_left = 0, rows_at_right = 0;
    std::string misplaced;
};

EdgeCheck check_edges(const Screenshot& shot, const pieces::BreathingFrame& frame,
                      const std::vector<IgnoredArea>& covering) {
    EdgeCheck check;
    const int scale = shot.width / 320;
    const int left = scale * frame.x(), right = scale * (frame.x() + frame.width());
    // The width the border's columns take on the screen at the frame's
    // scale, and the pixels whose middles lie within a border.
    const double band = double(scale) * cartridge::breathing_border_columns * 1024.0 /
                        std::max<uint16_t>(frame.scale_width, 1);
    const auto within = [](int x, double from, double to) {
        return x + 0.5 > from - tolerance && x + 0.5 < to + tolerance;
    };
    const auto in_band = [&](int x) { return within(x, left, left + band) || within(x, right - band, right); };
    // Beyond the rectangle as far as a border drawn too wide would reach.
    const int from = std::max(0, left - int(band)), to = std::min(shot.width, right + int(band));
    for (int y = std::max(0, scale * frame.y()); y < std::min(shot.height, scale * (frame.y() + frame.height())); y++) {
        const int game_y = y / scale;
        if (std::any_of(covering.begin(), covering.end(), [&](const IgnoredArea& a) {
                return game_y >= a.top && game_y < a.bottom && a.left < frame.x() + frame.width() && a.right > frame.x();
            })) {
            continue;
        }
        bool at_left = false, at_right = false;
        for (int x = from; x < to; x++) {
            if (!border_coloured(shot, x, y)) {
                continue;
            }
            if (!in_band(x)) {
                if (check.misplaced.empty()) {
                    char text[200];
                    std::snprintf(text, sizeof text,
                                  "its border stands at screen column %d of row %d, where its frame of screen "
                                  "columns %d..%d at scale W %u shows it only from %d to %.1f and from %.1f to %d",
                                  x, y, left, right - 1, frame.scale_width, left, left + band, right - band, right);
                    check.misplaced = text;
                }
                continue;
            }
            at_left = at_left || within(x, left, left + scale);
            at_right = at_right || within(x, right - scale, right);
        }
        check.rows_at_left += at_left;
        check.rows_at_right += at_right;
    }
    return check;
}

// The picture inside the border, compared with the cartridge's: each
// screen pixel of the drawn part of the rectangle is traced back to the
// point of the picture the scale puts under it (across from the drawn
// part's left edge, or from its right edge when mirrored; down from its
// top), and compared where the texel there and its eight neighbours hold
// one index, so that the sampling's rounding, the filter and the seams
// between the microcode's bands change nothing. (Half a texel is not
// enough: at the far edge of a mirrored picture, samples were seen more
// than half a texel from where this puts them.)
// The colour is the TLUT's, five bits a channel widened to eight, within
// the software GPU's slack.

struct PictureCheck {
    size_t differing = 0;
    int largest_difference = 0;
    std::string first;
    // The screen pixels compared, and those of the drawn part that nothing
    // covers, row after row from the top left.
    std::vector<uint32_t> pixels, visible;
    size_t compared() const { return pixels.size(); }
};

uint8_t widened(uint16_t colour, int shift) {
    const int five = (colour >> shift) & 0x1F;
    return uint8_t(five << 3 | five >> 2);
}

PictureCheck check_picture(const Screenshot& shot, const pieces::BreathingFrame& frame,
                           const std::vector<IgnoredArea>& covering) {
    PictureCheck check;
    constexpr int w = int(cartridge::breathing_picture_width), h = int(cartridge::breathing_picture_height);
    if (frame.picture >= 4 || frame.tlut.size() != pieces::tlut_colours) {
        check.first = "it shows frame " + std::to_string(frame.picture) + ", which the cartridge does not have";
        check.differing = 1;
        return check;
    }
    const std::vector<uint8_t> picture = cartridge::breathing_picture(frame.stage, frame.picture);
    const int scale = shot.width / 320;
    const int step_x = std::max<int>(frame.scale_width, 1), step_y = std::max<int>(frame.scale_height, 1);
    // The part of the rectangle the picture fills, in quarter pixels: the
    // microcode leaves out what lies past the picture's last texel, on the
    // left when it is mirrored.
    const auto drawn = [](int rectangle, int texels, int step) {
        return rectangle - std::max(rectangle - ((((texels << 2) << 10) / step - 1) & ~3), 0);
    };
    const int drawn_width = drawn(frame.quarter_width, w, step_x);
    const int drawn_height = drawn(frame.quarter_height, h, step_y);
    const double left = (frame.quarter_x + (frame.flip ? frame.quarter_width - drawn_width : 0)) / 4.0;
    const double top = frame.quarter_y / 4.0;
    const int from_x = std::max(0, int(std::ceil(scale * left))),
              to_x = std::min(shot.width, int(scale * (left + drawn_width / 4.0)));
    const int from_y = std::max(0, int(std::ceil(scale * top))),
              to_y = std::min(shot.height, int(scale * (top + drawn_height / 4.0)));
    for (int y = from_y; y < to_y; y++) {
        const double game_y = (y + 0.5) / scale;
        const double v_at = frame.texel_y / 32.0 + (game_y - top) * step_y / 1024.0;
        const int v = int(std::floor(v_at)), v_from = v - 1, v_to = v + 1;
        for (int x = from_x; x < to_x; x++) {
            const double game_x = (x + 0.5) / scale;
            if (std::any_of(covering.begin(), covering.end(), [&](const IgnoredArea& a) {
                    return game_y >= a.top && game_y < a.bottom && game_x >= a.left && game_x < a.right;
                })) {
                continue;
            }
            check.visible.push_back(uint32_t(y) * uint32_t(shot.width) + uint32_t(x));
            const double along = frame.flip ? left + drawn_width / 4.0 - game_x : game_x - left;
            const double u_at = frame.texel_x / 32.0 + along * step_x / 1024.0;
            const int u = int(std::floor(u_at)), u_from = u - 1, u_to = u + 1;
            if (u_from < 0 || u_to >= w || v_from < 0 || v_to >= h) {
                continue;
            }
            const uint8_t index = picture[size_t(w) * v + u];
            bool uniform = true;
            for (int tv = v_from; tv <= v_to && uniform; tv++) {
                for (int tu = u_from; tu <= u_to && uniform; tu++) {
                    uniform = picture[size_t(w) * tv + tu] == index;
                }
            }
            if (!uniform) {
                continue;
            }
            const uint16_t colour = frame.tlut[index];
            const uint8_t expected[3] = {widened(colour, 11), widened(colour, 6), widened(colour, 1)};
            const uint8_t* seen = &shot.rgb[(size_t(y) * shot.width + x) * 3];
            int difference = 0;
            for (int c = 0; c < 3; c++) {
                difference = std::max(difference, std::abs(int(seen[c]) - int(expected[c])));
            }
            check.pixels.push_back(uint32_t(y) * uint32_t(shot.width) + uint32_t(x));
            check.largest_difference = std::max(check.largest_difference, difference);
            if (difference > pixel_tolerance && check.differing++ == 0) {
                char text[240];
                std::snprintf(text, sizeof text,
                              "screen pixel (%d, %d) is (%d, %d, %d) where frame %u's texel (%d, %d), index %u, "
                              "gives (%d, %d, %d)",
                              x, y, seen[0], seen[1], seen[2], frame.picture, u, v, index, expected[0], expected[1],
                              expected[2]);
                check.first = text;
            }
        }
    }
    return check;
}

// A shot may show any of the frames of the looks that judge it: it passes
// when one of them explains it, its border and its picture, and counts as
// checked when that one shows the border at both edges and a picture.
struct SideVerdict {
    bool present = false, checked = false;
    int largest_difference = 0;
    std::string fault;
    // Of the frame that explains the shot: the pixels compared, those it
    // showed and its rectangle on the screen.
    std::vector<uint32_t> pixels, visible;
    int left = 0, top = 0, right = 0, bottom = 0;
};

SideVerdict judge_side(const Screenshot& shot, const std::vector<pieces::BreathingFrame>& candidates, uint32_t side,
                       const std::vector<IgnoredArea>& covering) {
    SideVerdict verdict;
    bool explained = false;
    std::string first_fault;
    for (const pieces::BreathingFrame& frame : candidates) {
        if (frame.side != side) {
            continue;
        }
        verdict.present = true;
        std::vector<IgnoredArea> in_front = covering;
        in_front.insert(in_front.end(), frame.covered.begin(), frame.covered.end());
        const EdgeCheck edges = check_edges(shot, frame, in_front);
        const PictureCheck picture = check_picture(shot, frame, in_front);
        if (edges.misplaced.empty() && picture.differing == 0) {
            const bool checked = edges.rows_at_left > 0 && edges.rows_at_right > 0 && picture.compared() > 0;
            if (!explained || (checked && !verdict.checked)) {
                verdict.checked = checked;
                const int scale = shot.width / 320;
                verdict.largest_difference = picture.largest_difference;
                verdict.pixels = picture.pixels;
                verdict.visible = picture.visible;
                verdict.left = std::max(0, scale * frame.x());
                verdict.top = std::max(0, scale * frame.y());
                verdict.right = std::min(shot.width, scale * (frame.x() + frame.width()));
                verdict.bottom = std::min(shot.height, scale * (frame.y() + frame.height()));
            }
            explained = true;
        } else if (first_fault.empty()) {
            first_fault = !edges.misplaced.empty()
                              ? edges.misplaced
                              : picture.first + " (" + std::to_string(picture.differing) + " of " +
                                    std::to_string(picture.compared()) + " pixels compared differ)";
        }
    }
    if (!explained) {
        verdict.fault = first_fault;
    }
    return verdict;
}
// The judged shots of a moment: each side's breathing character checked in
// every shot that may show it; a side that shows it must be seen at both
// edges and inside in one shot at least, else the check saw nothing.
class ShotChecks {
public:
    void judge(const std::string& moment, const Screenshot& shot, uint16_t frame, const FrameHistory::Judgement& judged) {
        std::vector<IgnoredArea> covering = judged.effects;
        std::copy_if(judged.areas.begin(), judged.areas.end(), std::back_inserter(covering), [](const IgnoredArea& area) {
            return area.name.find(pieces::breathing_area_name) == std::string::npos;
        });
        for (uint32_t side = 0; side < 2; side++) {
            const SideVerdict verdict = judge_side(shot, judged.breathing, side, covering);
            if (!verdict.present) {
                continue;
            }
            Tally& tally = tallies_[side];
            tally.shots++;
            tally.checked += verdict.checked;
            tally.compared += verdict.pixels.size();
            tally.largest_difference = std::max(tally.largest_difference, verdict.largest_difference);
            tally.width = shot.width;
            tally.seen.resize(size_t(shot.width) * shot.height);
            tally.shown.resize(size_t(shot.width) * shot.height);
            for (uint32_t pixel : verdict.pixels) {
                tally.seen[pixel] = true;
            }
            for (uint32_t pixel : verdict.visible) {
                tally.shown[pixel] = true;
            }
            if (verdict.right > verdict.left && verdict.bottom > verdict.top) {
                tally.filled.take_in(verdict.left, verdict.top, verdict.right, verdict.bottom);
            }
            if (!verdict.fault.empty() && tally.faulty++ == 0) {
                const std::string picture = moment + "_breathing_" + std::to_string(side) + ".png";
                save_png(shot, picture);
                ADD_FAILURE() << "the " << moment << ": " << pieces::side_name(side)
                              << " breathing stage character in the shot of frame " << frame << " (" << picture
                              << "): " << verdict.fault;
            }
        }
    }

    void expect_checked(const std::string& moment) const {
        std::printf("The %s's breathing stage characters:", moment.c_str());
        for (uint32_t side = 0; side < 2; side++) {
            const Tally& tally = tallies_[side];
            std::printf("%s %s checked at both edges and inside in %zu of the %zu shots that show it (%zu pixels "
                        "compared, the largest difference %d; of the rectangle it filled, %.1f %% always under "
                        "what is drawn in front, %.1f %% shown and never compared)",
                        side == 0 ? "" : ";", pieces::side_name(side).c_str(), tally.checked, tally.shots,
                        tally.compared, tally.largest_difference, tally.percent_of_filled(false, false),
                        tally.percent_of_filled(true, false));
            EXPECT_EQ(tally.faulty, 0u) << "the " << moment << ": " << pieces::side_name(side)
                                        << " breathing stage character matched none of the frames it may show in "
                                        << tally.faulty << " of " << tally.shots << " shots";
            EXPECT_TRUE(tally.shots == 0 || tally.checked > 0)
                << "the " << moment << ": " << pieces::side_name(side)
                << " breathing stage character was seen at both edges and inside in none of the " << tally.shots
                << " shots that show it";
        }
        std::printf("\n");
    }

private:
    struct Tally {
        size_t shots = 0, checked = 0, faulty = 0, compared = 0;
        int largest_difference = 0;
        // Every screen pixel compared in some shot, every one the character
        // showed in some shot, and the rectangle that holds every rectangle
        // it filled.
        int width = 0;
        std::vector<bool> seen, shown;
        pieces::Box filled;

        // The share of that rectangle's pixels shown (or not) in some shot
        // and compared (or not) in some shot.
        double percent_of_filled(bool was_shown, bool was_compared) const {
            if (filled.empty()) {
                return 0;
            }
            size_t count = 0;
            for (int y = filled.top; y < filled.bottom; y++) {
                for (int x = filled.left; x < filled.right; x++) {
                    const size_t pixel = size_t(y) * width + x;
                    count += shown[pixel] == was_shown && seen[pixel] == was_compared;
                }
            }
            return 100.0 * double(count) / (double(filled.right - filled.left) * (filled.bottom - filled.top));
        }
    };
    Tally tallies_[2];
};
} // namespace breathing

// The frames a shot of a page where nothing moves by frame is judged at. Such
// a page shows one picture at every frame of the moment, and the draw task
// may count no further frame on it once it is drawn: a picture handed before
// the moment's first look, at `from`, is judged as that look's.
std::vector<uint16_t> frames_of_a_still_page(const std::vector<uint16_t>& frames, uint16_t from) {
    std::vector<uint16_t> judged;
    for (uint16_t frame : frames) {
        const uint16_t at = int16_t(frame - from) < 0 ? from : frame;
        if (std::find(judged.begin(), judged.end(), at) == judged.end()) {
            judged.push_back(at);
        }
    }
    return judged;
}

// A frame a shot may show, judged alone: the pixels its random areas leave
// out, those an effect's bleed may move, which regions show their phase,
// and the random areas.
struct ShotCandidate {
    uint16_t frame = 0;
    std::vector<bool> random, under_effects, shows;
    std::vector<IgnoredArea> areas;
};

// The first of the frames a shot may show that explains a region of it
// (the region's pixels its random areas leave in match the fixture), none
// when none does: the window shows one picture, and the shot tells which.
std::optional<size_t> explaining_candidate(const Screenshot& shot, const Screenshot& fixture,
                                           const std::vector<bool>& region, const std::vector<ShotCandidate>& candidates) {
    for (size_t k = 0; k < candidates.size(); k++) {
        std::vector<bool> left_out(region.size());
        for (size_t p = 0; p < left_out.size(); p++) {
            left_out[p] = !region[p] || candidates[k].random[p];
        }
        if (compare_with_fixture(shot, fixture, pixel_tolerance, left_out,
                                 {candidates[k].under_effects, under_effect_tolerance})
                .empty()) {
            return k;
        }
    }
    return std::nullopt;
}

// The probe the cartridge's test program carries (frame_probe.cpp): for the
// last pictures handed to the window, the game frame whose display list drew
// each, and which of them the window may still show. The program prints
// where the record lies; the test reads it while the program is stopped.
class FrameOnScreen {
public:
    // The record's place, from the program's output; false when the program
    // has not printed it.
    bool find(const std::string& output) {
        const std::string_view line = frame_probe::place_line;
        const size_t at = output.find(line);
        return at != std::string::npos &&
               std::sscanf(output.c_str() + at + line.size(), "%llx", &address_) == 1 && address_ != 0;
    }

    // The frames the window may show, the frame of the picture handed last
    // first, or why they are not known: a picture being handed over, one
    // made between two frames, one the probe could not place, or more
    // pictures still held back than the record keeps.
    struct Reading {
        std::vector<uint16_t> frames;
        std::string unknown;
    };
    Reading read(pid_t pid) const {
        frame_probe::Record record{};
        const int file = open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY);
        const bool read_whole =
            file >= 0 && pread(file, &record, sizeof record, off_t(address_)) == ssize_t(sizeof record);
        if (file >= 0) {
            close(file);
        }
        if (!read_whole || std::string_view(record.name, sizeof record.name) !=
                               std::string_view(frame_probe::record_name, sizeof frame_probe::record_name)) {
            return {{}, "the probe's record could not be read"};
        }
        return judged(record);
    }

    // What a record says.
    static Reading judged(const frame_probe::Record& record) {
        using frame_probe::interpolated, frame_probe::known, frame_probe::Record;
        if (record.pictures == 0) {
            return {{}, "no picture was handed to the window"};
        }
        const uint32_t last = record.pictures - 1;
        if (record.sequence % 2 != 0 || record.handing != record.recent[last % Record::recent_kept]) {
            return {{}, "a picture was being handed to the window"};
        }
        if (record.oldest > last || last - record.oldest >= Record::recent_kept) {
            return {{}, "the window may show a picture handed before those the probe keeps"};
        }
        Reading reading;
        for (uint32_t number = last + 1; number-- > record.oldest;) {
            const uint32_t picture = record.recent[number % Record::recent_kept];
            if ((picture & known) == 0) {
                return {{}, "the picture's frame is not known"};
            }
            if ((picture & interpolated) != 0) {
                return {{}, "the picture was made between two frames"};
            }
            if (std::find(reading.frames.begin(), reading.frames.end(), uint16_t(picture)) == reading.frames.end()) {
                reading.frames.push_back(uint16_t(picture));
            }
        }
        return reading;
    }

private:
    unsigned long long address_ = 0;
};

uint32_t character_object(uint32_t side) {
    return guest::characters + guest::sprite_object_size * side;
}

uint32_t effect_object(uint32_t side, uint32_t slot) {
    return guest::effects + guest::sprite_object_size * (3 * side + slot);
}

// A side's character and its three effect sprites at rest: all idle, the
// effects faded in, the side's field unmoved.
bool side_at_rest(const GuestMemoryReader& m, uint32_t side) {
    if (byte_of(m, character_object(side) + guest::object_anim) != 0 ||
        byte_of(m, guest::players[side] + guest::field_offset) != 0) {
        return false;
    }
    for (uint32_t slot = 0; slot < 3; slot++) {
        const uint32_t effect = effect_object(side, slot);
        if (byte_of(m, effect + guest::object_anim) != 0 ||
            m.u32(effect + guest::object_translucent) != guest::faded_in) {
            return false;
        }
    }
    return true;
}

// The rectangle a sprite's tiles cover when drawn at scale 1 with its
// origin at (x, y); a mirrored sprite lays its columns leftwards from
// x + origin_x. (The effect sprites are never mirrored in y.)
IgnoredArea sprite_box(std::string name, int x, int y, bool flip_x, int origin_x, int origin_y, int columns,
                       int rows) {
    constexpr int tile = 64;
    const int left = flip_x ? x + origin_x - tile * columns : x - origin_x;
    return {std::move(name), left, y - origin_y, left + tile * columns, y - origin_y + tile * rows};
}

// The boxes of the match effect sprites that have faded in, from their draw
// entries and the tile grids of the frames they show; they are drawn at
// scale 1.
template <typename Memory>
std::vector<IgnoredArea> faded_in_effects(const Memory& m) {
    std::vector<IgnoredArea> boxes;
    for (uint32_t side = 0; side < 2; side++) {
        for (uint32_t slot = 0; slot < 3; slot++) {
            const uint32_t effect = effect_object(side, slot);
            if (byte_of(m, effect + guest::object_active) != 1 ||
                m.u32(effect + guest::object_translucent) != guest::faded_in) {
                continue;
            }
            const uint32_t image = m.u32(effect + guest::object_image).value_or(0);
            const uint32_t bank = m.u32(image + guest::image_bank).value_or(0);
            const uint32_t infos =
                m.u32(guest::sprite_banks + guest::bank_size * bank + guest::bank_frame_infos).value_or(0);
            const uint32_t info = infos + guest::frame_info_size * byte_of(m, image + guest::image_frame);
            const auto signed_half = [&](uint32_t vram) { return int(int16_t(m.u16(vram).value_or(0))); };
            boxes.push_back(sprite_box("effect sprite " + std::to_string(slot) + " of side " + std::to_string(side),
                                       int32_t(m.u32(effect + guest::object_x).value_or(0)),
                                       int32_t(m.u32(effect + guest::object_y).value_or(0)),
                                       signed_half(effect + guest::object_flip_x) != 0,
                                       signed_half(info + guest::info_origin_x), signed_half(info + guest::info_origin_y),
                                       m.u8(info + guest::info_columns).value_or(0),
                                       m.u8(info + guest::info_rows).value_or(0)));
        }
    }
    return boxes;
}

// The breathing stage characters, each with what the game draws in front
// of it: the fields' wells (their cells, lines and pieces) and the boxes of
// the faded-in effects.
std::vector<pieces::BreathingFrame> breathing_characters(const GuestMemoryReader& m) {
    std::vector<pieces::BreathingFrame> frames = pieces::breathing_frames(m);
    std::vector<IgnoredArea> in_front = faded_in_effects(m);
    in_front.push_back(pieces::well(0));
    in_front.push_back(pieces::well(1));
    for (pieces::BreathingFrame& frame : frames) {
        std::copy_if(in_front.begin(), in_front.end(), std::back_inserter(frame.covered), [&](const IgnoredArea& box) {
            return box.left < frame.x() + frame.width() && box.right > frame.x() && box.top < frame.y() + frame.height() &&
                   box.bottom > frame.y();
        });
    }
    return frames;
}

// Where an effect's bleed can move a pixel: under its box where what lies
// beneath changes from shot to shot, and what changes there is the pieces
// in the fields' wells. The boxes are cut to the wells.
std::vector<IgnoredArea> faded_in_effects_over_the_wells(const GuestMemoryReader& m) {
    std::vector<IgnoredArea> parts;
    for (const IgnoredArea& box : faded_in_effects(m)) {
        for (uint32_t side = 0; side < 2; side++) {
            const IgnoredArea well = pieces::well(side);
            const IgnoredArea part{box.name + " over " + well.name, std::max(box.left, well.left),
                                   std::max(box.top, well.top), std::min(box.right, well.right),
                                   std::min(box.bottom, well.bottom)};
            if (part.left < part.right && part.top < part.bottom) {
                parts.push_back(part);
            }
        }
    }
    return parts;
}

// A sprite object on the given record of its anim.
bool on_record(const GuestMemoryReader& m, uint32_t object, int16_t record) {
    return int16_t(m.u16(object + guest::object_frame).value_or(0xFFFF)) == record;
}

// The phase a side is compared at: at rest, its character on the first
// picture of its idle loop and the effect at its feet on the first of its
// own, which the character restarts with the loop.
bool side_at_first_idle_picture(const GuestMemoryReader& m, uint32_t side) {
    return side_at_rest(m, side) && on_record(m, character_object(side), 0) &&
           on_record(m, effect_object(side, 2), 0);
}

bool both_sides_at_rest(const GuestMemoryReader& m) {
    return side_at_rest(m, 0) && side_at_rest(m, 1);
}

// A text that blinks with the draw task's frame counter shows in a frame
// when one of the bits is set.
bool blinking_text_shown(const GuestMemoryReader& m, uint16_t bits) {
    return (m.u16(guest::draw_frame_count).value_or(0) & bits) != 0;
}

// In a match, besides the pieces, each side's character (with the effect
// sprites beside it) runs its idle loop, and the side nobody plays blinks
// "PUSH START" in its status line (64 of every 128 frames): each is compared
// at a phase of its own. A character's area reaches over the lower part of
// its side's field and the breathing stage character there: what of the
// pieces and of that character lies under it in every shot at its phase is
// not compared.
const std::string pieces_under_the_character =
    "the part over its field where pieces lay in every shot at its phase";
// The characters stand at (40, 150) and (280, 150), their 64x64 pictures
// drawn from their origin (32, 32); an area starts at the picture's top and
// takes in the effects beside the character and at its feet.
constexpr int character_y = 150, character_origin = 32, character_top = character_y - character_origin;
const std::vector<PhasedArea> match_phased = {
    {{"the left character at its first idle picture", 8, character_top, 80, 220},
     [](const GuestMemoryReader& m) { return side_at_first_idle_picture(m, 0); }, pieces_under_the_character,
     pieces::drawn_by_pieces},
    {{"the right character at its first idle picture", 240, character_top, 312, 220},
     [](const GuestMemoryReader& m) { return side_at_first_idle_picture(m, 1); }, pieces_under_the_character,
     pieces::drawn_by_pieces},
    {{"the free side's status line showing PUSH START", 190, 12, 288, 28},
     [](const GuestMemoryReader& m) { return blinking_text_shown(m, 0x40); }, "", {}},
};

// The attract demo is a match between two computers: its characters as in
// a match, and its text ("PUSH START", "DEMO PLAY"), shown for 48 of every
// 64 frames, compared while it shows.
const std::vector<PhasedArea> attract_phased = {
    match_phased[0],
    match_phased[1],
    {{"the demo's blinking text, shown", 112, 132, 200, 164},
     [](const GuestMemoryReader& m) { return blinking_text_shown(m, 0x30); }, "", {}},
};

// The popup a demo script opens, as the game holds it: the first active
// actor of the popups' kind in either list, 0 when there is none.
uint32_t demo_popup(const GuestMemoryReader& m) {
    for (uint32_t list : guest::actor_lists) {
        for (uint32_t i = guest::first_free_actor; i < guest::actors_per_list; i++) {
            const uint32_t actor = list + guest::actor_size * i;
            if (byte_of(m, actor + guest::actor_active) == 1 && byte_of(m, actor + guest::actor_kind) == guest::popup_kind) {
                return actor;
            }
        }
    }
    return 0;
}

bool popup_sprung_open(const GuestMemoryReader& m) {
    const uint32_t popup = demo_popup(m);
    return popup != 0 && byte_of(m, popup + guest::actor_state) == guest::popup_open;
}

// The scripted demo's popup: the message popup of the attract cycle's later
// demos (the demo machine's, on the demo stage, without characters) shows
// its picture, 160x32 centred at (160, 88), translucent over the fields. It
// opens from a sliver, wider and taller than its picture before it settles,
// and is compared at the frames it has sprung open; the demo's blinking
// text is compared while it shows, as in the first demo.
const std::vector<PhasedArea> popup_phased = {
    {{"the demo's popup, open", 80, 72, 240, 104}, popup_sprung_open, "", {}},
    attract_phased[2],
};

// An area that shows one of a few pictures by the frame it is drawn in: it
// is left out of the comparison with the fixture and compared instead with
// the picture of the shot's frame among those beside the fixture
// (<moment>_posed.png, one under the other in their order). An update
// gathers each picture once, shooting every few frames until it has them
// all.
struct PosedArea {
    IgnoredArea area;
    size_t pictures;
    std::function<size_t(uint16_t frame)> picture_at;
};

std::filesystem::path posed_path(const std::string& moment) {
    return std::filesystem::path(ZBC_WHOLE_GAME_FIXTURES) / (moment + "_posed.png");
}

// The area's pixels in a shot, as ignored_pixels scales them.
Screenshot posed_picture(const Screenshot& shot, const IgnoredArea& area) {
    const int left = area.left * shot.width / 320, right = (area.right * shot.width + 319) / 320;
    const int top = area.top * shot.height / 240, bottom = (area.bottom * shot.height + 239) / 240;
    Screenshot picture{right - left, bottom - top, {}};
    for (int y = top; y < bottom; y++) {
        const uint8_t* row = &shot.rgb[(size_t(y) * shot.width + left) * 3];
        picture.rgb.insert(picture.rgb.end(), row, row + 3 * picture.width);
    }
    return picture;
}

Screenshot stacked(const std::vector<Screenshot>& pictures) {
    Screenshot all{pictures.front().width, 0, {}};
    for (const Screenshot& picture : pictures) {
        all.height += picture.height;
        all.rgb.insert(all.rgb.end(), picture.rgb.begin(), picture.rgb.end());
    }
    return all;
}

// How a posed area's shot differs from the picture its frame gives (number
// `expected`), and which other picture it shows if it shows one; empty when
// it shows that picture.
std::string posed_difference(const Screenshot& shot, const std::vector<Screenshot>& pictures, size_t expected) {
    if (expected >= pictures.size()) {
        return "its frame gives picture " + std::to_string(expected + 1) + " of only " + std::to_string(pictures.size());
    }
    const std::string difference = compare_with_fixture(shot, pictures[expected], pixel_tolerance, {});
    if (difference.empty()) {
        return "";
    }
    for (size_t j = 0; j < pictures.size(); j++) {
        if (j != expected && compare_with_fixture(shot, pictures[j], pixel_tolerance, {}).empty()) {
            return "it shows picture " + std::to_string(j + 1) + ", not picture " + std::to_string(expected + 1) +
                   " that its frame gives";
        }
    }
    return "it shows none of its pictures; from picture " + std::to_string(expected + 1) + ": " + difference;
}

// A shot of a posed area, with the frames the window may have shown, the
// one handed last first.
struct PosedShot {
    Screenshot picture;
    std::vector<uint16_t> frames;
};

// Each shot's area shows the picture of one of the frames it may show.
void expect_posed_pictures(const std::string& moment, const PosedArea& posed, const std::vector<PosedShot>& shots) {
    const std::optional<Screenshot> all = load_png(posed_path(moment));
    if (!all || all->height % int(posed.pictures) != 0 || shots.empty() || all->width != shots.front().picture.width) {
        ADD_FAILURE() << "no fixture of " << posed.pictures << " pictures of " << posed.area.name << " in "
                      << posed_path(moment);
        return;
    }
    const int height = all->height / int(posed.pictures);
    std::vector<Screenshot> pictures;
    for (size_t k = 0; k < posed.pictures; k++) {
        const auto from = all->rgb.begin() + std::ptrdiff_t(3 * size_t(all->width) * size_t(height) * k);
        pictures.push_back({all->width, height, std::vector<uint8_t>(from, from + 3 * all->width * height)});
    }
    for (size_t k = 0; k < shots.size(); k++) {
        const std::vector<uint16_t>& frames = shots[k].frames;
        const auto shown = std::find_if(frames.begin(), frames.end(), [&](uint16_t frame) {
            return posed_difference(shots[k].picture, pictures, posed.picture_at(frame)).empty();
        });
        if (shown != frames.end()) {
            std::printf("  %s: shot %zu (frame %u) shows picture %zu of %zu\n", posed.area.name.c_str(), k + 1, *shown,
                        posed.picture_at(*shown) + 1, pictures.size());
        } else {
            save_png(shots[k].picture, moment + "_posed_shot_" + std::to_string(k + 1) + ".png");
            ADD_FAILURE() << "the " << moment << "'s " << posed.area.name << " in shot " << k + 1 << " (frame "
                          << frames.front() << "): "
                          << posed_difference(shots[k].picture, pictures, posed.picture_at(frames.front()));
        }
    }
}

// The height the menus' bobbing pictures are drawn at in a frame, from the
// draw task's frame counter: 0, 0, 1, 1, 2, 2, 3, 3, 3, 3, 2, ... down to -3
// and back over 32 frames.
int menu_bob_offset(uint16_t frame) {
    const int e = frame & 31;
    const int f = e < 8 ? e : e < 16 ? 15 - e : e < 24 ? 16 - e : e - 31;
    return f / 2;
}

// The main menu's cursor hand bobs with the draw task's frame counter and
// holds no height for more than four frames in a row; it is compared at the
// height of the shot's frame, its seven pictures in the order of their
// offsets, -3 to 3. It points at the first item from above its label, which is
// compared with the fixture.
const PosedArea cursor_hand{{"the cursor hand, bobbing", 29, 17, 95, 90}, 7,
                            [](uint16_t frame) { return size_t(menu_bob_offset(frame) + 3); }};

std::vector<IgnoredArea> main_menu_random(const GuestMemoryReader&) {
    return {cursor_hand.area};
}

// The display lists the program is sent, beside the frames the game draws:
// each time the program logs a list (every 300th), the game's count of drawn
// frames at that moment. A frame drawn whose list never reached the program
// makes the game count more frames than lists between two logged ones.
class FrameListWatch {
public:
    struct Mark {
        uint64_t list;
        uint16_t frames_drawn;
    };

    FrameListWatch(const ChildProcess& process, const GuestMemoryReader& memory)
        : thread_([this, &process, &memory] { run(process, memory); }) {}
    ~FrameListWatch() {
        stop_ = true;
        thread_.join();
    }

    std::vector<Mark> marks() const {
        std::lock_guard lock(mutex_);
        return marks_;
    }

private:
    void run(const ChildProcess& process, const GuestMemoryReader& memory) {
        uint64_t list = logged_list_step;
        while (!stop_) {
            const std::string line = "[gfx] send_dl #" + std::to_string(list) + ":";
            if (!process.wait_for_output(line, 200ms)) {
                // Also when the output has closed: wait for the test to stop.
                std::this_thread::sleep_for(20ms);
                continue;
            }
            const uint16_t frames = memory.u16(guest::draw_frame_count).value_or(0);
            std::lock_guard lock(mutex_);
            marks_.push_back({list, frames});
            list += logged_list_step;
        }
    }

    mutable std::mutex mutex_;
    std::vector<Mark> marks_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// What the program holds at one of its logged display lists: the renderer's
// GPU memory as the program prints it, and the process's resident memory.
struct MemoryMark {
    uint64_t list = 0;
    uint64_t allocation_bytes = 0;
    uint32_t allocations = 0;
    uint64_t device_bytes = 0;
    uint32_t device_allocations = 0;
    uint64_t resident_bytes = 0;
};

uint64_t resident_bytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        unsigned long long kilobytes = 0;
        if (std::sscanf(line.c_str(), "VmRSS: %llu kB", &kilobytes) == 1) {
            return kilobytes * 1024;
        }
    }
    return 0;
}

// The program's GPU memory line for a list, once it has been printed whole.
std::optional<MemoryMark> gpu_memory_line(const std::string& output, uint64_t list) {
    const std::string start = "[gfx] GPU memory at #" + std::to_string(list) + ":";
    const size_t at = output.find(start);
    if (at == std::string::npos || output.find('\n', at) == std::string::npos) {
        return std::nullopt;
    }
    MemoryMark mark;
    mark.list = list;
    unsigned long long allocation_bytes = 0, device_bytes = 0;
    if (std::sscanf(output.c_str() + at + start.size(), " %llu bytes in %u allocations, %llu bytes of device memory in %u",
                    &allocation_bytes, &mark.allocations, &device_bytes, &mark.device_allocations) != 4) {
        return std::nullopt;
    }
    mark.allocation_bytes = allocation_bytes;
    mark.device_bytes = device_bytes;
    return mark;
}

std::string describe(const MemoryMark& mark) {
    char text[200];
    std::snprintf(text, sizeof text, "#%llu: GPU %.1f MiB in %u allocations, %.1f MiB in %u device allocations, RSS %.1f MiB",
                  (unsigned long long)mark.list, mark.allocation_bytes / 1048576.0, mark.allocations,
                  mark.device_bytes / 1048576.0, mark.device_allocations, mark.resident_bytes / 1048576.0);
    return text;
}

// Whether a moment may end before its phases come round again, so that one
// shot of each is all there is to take: only the moments named so.
enum class EndsEarly { no, may };

// How far behind the game's memory the picture handed last to the window
// was at a moment's stops (in frames, with how often), and the stops whose
// shot was not judged, by why.
void print_lags(const std::string& moment, const std::vector<uint16_t>& lags, const std::vector<std::string>& unjudged) {
    std::map<uint16_t, size_t> lag_counts;
    for (uint16_t lag : lags) {
        lag_counts[lag]++;
    }
    std::map<std::string, size_t> reasons;
    for (const std::string& reason : unjudged) {
        reasons[reason]++;
    }
    std::printf("The %s: the picture handed last to the window was", moment.c_str());
    for (const auto& [lag, count] : lag_counts) {
        std::printf(" %u frames behind the memory at %zu stops,", lag, count);
    }
    std::printf(" %zu stops in all; %zu shots not judged%s", lags.size() + unjudged.size(), unjudged.size(),
                reasons.empty() ? "\n" : ":");
    for (const auto& [reason, count] : reasons) {
        std::printf(" %s (%zu)", reason.c_str(), count);
    }
    if (!reasons.empty()) {
        std::printf("\n");
    }
}

class WholeGame : public ::testing::Test {
protected:
    void SetUp() override {
        setup.program = ZBC_CARTRIDGE_PROGRAM_PATH;
        setup.rom = ZBC_CARTRIDGE_IMAGE_PATH;
        setup.data_directory = folder / "data";
        setup.audio_file = folder / "audio.raw";
    }

    // Starts the program; false (with the reason reported) when it is not
    // ready to be driven.
    bool start() {
        stop();
        game.emplace(setup);
        if (!game->ready()) {
            ADD_FAILURE() << game->failure();
            return false;
        }
        lists.emplace(game->process(), game->memory());
        if (!frame_on_screen.find(game->process().output())) {
            ADD_FAILURE() << "the program printed no place of its frame probe\n" << game->process().output();
            return false;
        }
        return true;
    }

    // Lets the program go (killed if it still runs).
    void stop() {
        lists.reset();
        game.reset();
    }

    // The condition, noting where the game stands each time it is tested.
    std::function<bool(const GuestMemoryReader&)> watched(
        const std::function<bool(const GuestMemoryReader&)>& condition) {
        return [this, condition](const GuestMemoryReader& m) {
            if (m.u8(guest::draw_path)) {
                last_seen = where(m);
            }
            return condition(m);
        };
    }

    // Waits for a moment of the route; a route that stops says where the
    // game stands.
    bool reach(const char* moment, const std::function<bool(const GuestMemoryReader&)>& condition,
               std::chrono::milliseconds limit = moment_limit) {
        if (game->wait_until(watched(condition), limit)) {
            return true;
        }
        ADD_FAILURE() << "the game did not reach " << moment << "; last seen at " << last_seen << program_end()
                      << "\nprogram output:\n"
                      << game->process().output();
        return false;
    }

    // How the program ended, with its last line (which names what ended it
    // where the player did not); empty while it runs.
    std::string program_end() {
        const std::optional<int> status = game->process().wait_for_exit(0ms);
        if (!status) {
            return "";
        }
        std::string output = game->process().output();
        while (!output.empty() && output.back() == '\n') {
            output.pop_back();
        }
        return " before the program ended with status " + std::to_string(*status) + ", its last line \"" +
               output.substr(output.rfind('\n') + 1) + "\"";
    }

    // Waits until the game has drawn count more frames.
    bool draw_frames(const char* moment, uint16_t count) {
        const uint16_t from = frames_drawn();
        return reach(moment, [from, count](const GuestMemoryReader& m) {
            return uint16_t(m.u16(guest::draw_frame_count).value_or(from) - from) >= count;
        });
    }

    uint16_t frames_drawn() { return game->memory().u16(guest::draw_frame_count).value_or(0); }

    // Presses key until the condition holds (the game may not look at its
    // pads on every frame of a wipe or a pause).
    bool press_until(const char* moment, const char* key,
                     const std::function<bool(const GuestMemoryReader&)>& condition,
                     std::chrono::milliseconds limit = moment_limit) {
        const auto give_up = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < give_up && game->process().running()) {
            game->press(key);
            // A press is seen on the game's next frames, however slowly they come.
            const uint16_t from = frames_drawn();
            if (game->wait_until(watched([&](const GuestMemoryReader& m) {
                    return condition(m) || uint16_t(m.u16(guest::draw_frame_count).value_or(from) - from) >= 4;
                }), 10s) &&
                condition(game->memory())) {
                return true;
            }
        }
        return reach(moment, condition, 0ms);
    }

    // A screenshot of the moment, kept beside the test for a person to look
    // at and compared with its fixture outside the random areas of the frame
    // it shows; the validation layer has reported nothing up to here. Every
    // shot is taken with the program stopped (see screenshot_while_stopped)
    // and judged at the game frame the window shows, which the program's
    // frame probe names; a shot whose frame is not known is not used, and
    // how far the window was behind the memory at each stop is printed.
    // Each phased area is compared in shots of frames at which the game
    // showed it at its phase, the rest of the picture in the first shot.
    // A phased area is shot again at a later showing of its phase, at least
    // phase_shot_gap frames later, up to a few times, until each of its
    // pixels that the fixture knows has been compared in one shot; what
    // stays covered in every shot is printed, and must be nothing unless the
    // area names why, and then lie where that cause is drawn. A moment that
    // ends before that fails, unless it is named as one that may end early,
    // where one shot of each phased area is all there is. A posed area is
    // compared with the picture of the shot's frame. The share of the
    // picture that the fixture's unseen mask leaves out is printed too. A
    // new fixture is made of the same shots, each pixel from the first shot
    // that compares it: the rest from at least nine shots over the next
    // spread frames the game draws while the moment lasts, each phased area
    // from at least two at its phase; it is written only when the shots
    // agree where they are compared: what else moves is written beside the
    // test as <moment>_moving.png, magenta on the first shot, and fails the
    // update. Where `effects` (read from the memory like the random areas)
    // says an effect sprite's bleed may move a pixel, it may differ by
    // under_effect_tolerance; that share is printed.
    void check_moment(const std::string& moment, const RandomAreas& random = nullptr, uint16_t spread = 0,
                      const std::function<bool(const GuestMemoryReader&)>& lasts = nullptr,
                      const std::vector<PhasedArea>& phased = {},
                      const std::function<bool(const GuestMemoryReader&)>& settled = nullptr,
                      const std::optional<PosedArea>& posed = std::nullopt, const RandomAreas& effects = nullptr,
                      EndsEarly ends_early = EndsEarly::no, const BreathingFrames& breathing = nullptr) {
        EXPECT_TRUE(game->validation_layer_on()) << "the validation layer is not watching the program";
        EXPECT_EQ(game->validation_reports(), "") << "validation messages by the " << moment;
        const auto moment_lasts = [&](const GuestMemoryReader& m) { return lasts == nullptr || lasts(m); };

        // A region of the shots: region 0 is the rest of the picture, region
        // k + 1 the phased area k. Each shot of a region keeps the flags of
        // the random areas it leaves out; `compared` gathers the region's
        // pixels that some shot compares.
        struct RegionShot {
            Screenshot picture;
            std::vector<bool> random;
            // The pixels where an effect sprite's bleed may move them.
            std::vector<bool> under_effects;
            // The game frame the shot shows.
            uint16_t frame = 0;
            // The memory's frame and the frames the window may have shown.
            std::string seen;
        };
        struct ShotRegion {
            std::string name;
            std::function<bool(const GuestMemoryReader&)> shows;
            std::string never_compared_reason;
            std::vector<RegionShot> shots;
            uint16_t first_frame = 0, last_frame = 0;
            // The pixels a random area of the named cause covered in a shot.
            std::function<bool(const std::string&)> cause;
            std::vector<bool> inside, compared, cause_covered;
            // Pixels no shot compared, and those of them a later shot could
            // compare (outside the fixture's unseen mask).
            size_t never_compared = 0, still_comparable = 0;
        };
        std::vector<ShotRegion> regions;
        regions.push_back({"the rest of the picture",
                           [&](const GuestMemoryReader& m) { return moment_lasts(m) && (settled == nullptr || settled(m)); },
                           "", {}, 0, 0, nullptr, {}, {}, {}, 0, 0});
        for (const PhasedArea& area : phased) {
            regions.push_back({area.area.name, area.shows, area.never_compared_reason, {}, 0, 0,
                               area.never_compared_cause, {}, {}, {}, 0, 0});
        }
        const bool update = updating_fixtures();
        const std::optional<Screenshot> fixture = update ? std::nullopt : load_png(fixture_path(moment));
        std::vector<bool> unseen;
        if (!update) {
            if (const std::optional<Screenshot> mask = load_png(unseen_path(moment))) {
                unseen.resize(mask->rgb.size() / 3);
                for (size_t p = 0; p < unseen.size(); p++) {
                    unseen[p] = mask->rgb[3 * p] != 0;
                }
                const size_t count = size_t(std::count(unseen.begin(), unseen.end(), true));
                const std::optional<size_t> recorded = recorded_unseen_count(moment);
                EXPECT_TRUE(recorded && count <= *recorded)
                    << "the " << moment << "'s unseen mask leaves out " << count << " pixels, more than the "
                    << (recorded ? std::to_string(*recorded) : "none") << " recorded in " << unseen_count_path(moment)
                    << " when it was taken";
            }
        }
        // Shots of a phased area at its phase while some of it that a shot
        // could compare has not been compared.
        constexpr size_t phase_shots = 4;
        // The pictures of the posed area: in an update each picture once, in
        // its place, else the area of every shot of the rest with its frame.
        std::vector<std::optional<Screenshot>> posed_found(posed ? posed->pictures : 0);
        std::vector<PosedShot> posed_shots;
        const auto posed_complete = [&] {
            return !update || std::all_of(posed_found.begin(), posed_found.end(),
                                          [](const std::optional<Screenshot>& p) { return p.has_value(); });
        };
        const auto shot_enough = [&](const ShotRegion& region, size_t index) {
            return region.shots.size() >= (!update ? 1u : index == 0 ? 9u : 2u) &&
                   (index != 0 || !update || uint16_t(region.last_frame - region.first_frame) >= spread) &&
                   (index != 0 || posed_complete());
        };
        const auto enough = [&](const ShotRegion& region, size_t index) {
            return shot_enough(region, index) &&
                   (index == 0 || region.still_comparable == 0 || region.shots.size() >= phase_shots);
        };
        // Whether a shot at the frame counts for the region, which shows its
        // phase: the rest of the picture every eighth of the spread (every
        // few frames while an update still looks for a posed picture), a
        // phased area once its gap has passed.
        const auto due = [&](size_t i, uint16_t frame) {
            const ShotRegion& region = regions[i];
            if (region.shots.empty()) {
                return true;
            }
            if (i != 0) {
                return phase_shot_due(region.last_frame, frame);
            }
            const uint16_t gap = posed_complete() ? uint16_t(spread / 8) : uint16_t(3);
            return int16_t(frame - region.last_frame) >= int16_t(gap);
        };
        const auto pending = [&] {
            std::vector<size_t> waiting;
            for (size_t i = 0; i < regions.size(); i++) {
                if (!enough(regions[i], i)) {
                    waiting.push_back(i);
                }
            }
            return waiting;
        };

        // The pixels of region i: the phased area, or for region 0 all but
        // the phased areas.
        const auto region_pixels = [&](int width, int height, size_t i) {
            if (i != 0) {
                return ignored_pixels(width, height, {phased[i - 1].area});
            }
            std::vector<IgnoredArea> areas;
            for (const PhasedArea& area : phased) {
                areas.push_back(area.area);
            }
            std::vector<bool> rest = ignored_pixels(width, height, areas);
            rest.flip();
            return rest;
        };

        // A hang guard in the game's own frames: every phase comes round
        // within a few hundred.
        constexpr uint16_t phase_patience = 2400;
        FrameHistory history;
        // Each look at the memory: its frame, and what it saw.
        const auto look = [&](const GuestMemoryReader& m) {
            FrameHistory::Look seen;
            seen.frame = m.u16(guest::draw_frame_count).value_or(0);
            if (random != nullptr) {
                seen.areas = random(m);
            }
            if (effects != nullptr) {
                seen.effects = effects(m);
            }
            if (breathing != nullptr) {
                seen.breathing = breathing(m);
            }
            const bool lasting = moment_lasts(m);
            for (const ShotRegion& region : regions) {
                seen.shows.push_back(lasting && region.shows(m));
            }
            const uint16_t frame = seen.frame;
            history.record(std::move(seen));
            return frame;
        };
        const uint16_t from = frames_drawn();
        uint16_t last_stop_frame = from;
        // The frames the window was behind the memory at each stop, the
        // shots that could not be judged and why.
        std::vector<uint16_t> lags;
        std::vector<std::string> unjudged;
        // Region shots that the picture handed last shows at its phase but
        // only an older picture explains.
        size_t older_pictures = 0;
        size_t unjudged_in_a_row = 0;
        breathing::ShotChecks breathing_checks;
        uint16_t last_lag = 0;
        auto last_stop_time = std::chrono::steady_clock::now() - 1s;
        std::string ended;
        bool moment_ended = false;
        for (std::vector<size_t> waiting = pending(); !waiting.empty(); waiting = pending()) {
            const auto ready = [&](const GuestMemoryReader& m) {
                const uint16_t frame = look(m);
                if (!moment_lasts(m) || uint16_t(frame - from) > phase_patience) {
                    return true;
                }
                // The program is stopped when a region shows its phase and
                // its shot may be due at the frame the window will show (as
                // far behind as at the last stop), once a frame at most, or
                // every few milliseconds where the game does not count its
                // frames (the notice). The time counts from when the program
                // went on after the last stop, so that a slow judgement of a
                // shot does not keep the game from drawing.
                const bool throttled =
                    frame == last_stop_frame && std::chrono::steady_clock::now() - last_stop_time < 50ms;
                const uint16_t shown = uint16_t(frame - last_lag);
                return !throttled && std::any_of(waiting.begin(), waiting.end(), [&](size_t i) {
                    return regions[i].shows(m) && (regions[i].shots.empty() || due(i, shown));
                });
            };
            if (!game->wait_until(ready, match_limit)) {
                ended = "the program ended or stopped drawing" + program_end();
                break;
            }
            bool still_lasts = true;
            uint16_t frame = 0;
            FrameOnScreen::Reading on_screen;
            // The picture the X server holds once the probe has been read; a
            // shot that differs from it was taken while the server still
            // took in a picture the program had handed over.
            Screenshot arriving;
            const std::optional<Screenshot> shot = game->screenshot_while_stopped([&](const GuestMemoryReader& m) {
                frame = look(m);
                still_lasts = moment_lasts(m);
                on_screen = frame_on_screen.read(game->process().pid());
                arriving = game->x().screenshot(game->window());
            });
            if (!shot) {
                ended = "the program could not be stopped for a shot";
                break;
            }
            // The game waits again while the test takes the shot in, so
            // that no frame passes unseen meanwhile.
            struct Paused {
                pid_t pid;
                std::chrono::steady_clock::time_point& resumed;
                ~Paused() {
                    kill(pid, SIGCONT);
                    resumed = std::chrono::steady_clock::now();
                }
            } paused{game->process().pid(), last_stop_time};
            kill(paused.pid, SIGSTOP);
            if (!still_lasts) {
                ended = "the " + moment + " ended";
                moment_ended = true;
                break;
            }
            last_stop_frame = frame;
            if (uint16_t(frame - from) > phase_patience) {
                ended = "no phase came round within " + std::to_string(phase_patience) + " frames";
                break;
            }
            // A hang guard where the game does not count its frames: stops
            // that are never judged.
            constexpr size_t unjudged_in_a_row_limit = 500;
            const auto not_judged = [&](const std::string& why) {
                unjudged.push_back(why);
                if (++unjudged_in_a_row >= unjudged_in_a_row_limit) {
                    ended = std::to_string(unjudged_in_a_row) + " shots in a row not judged, the last as " + why;
                    return true;
                }
                return false;
            };
            if (!on_screen.frames.empty() && arriving.rgb != shot->rgb) {
                on_screen = {{}, "the window's picture was still arriving"};
            }
            if (on_screen.frames.empty()) {
                if (not_judged(on_screen.unknown)) {
                    break;
                }
                continue;
            }
            const bool still_page = random == nullptr && effects == nullptr && phased.empty();
            if (still_page) {
                on_screen.frames = frames_of_a_still_page(on_screen.frames, from);
            }
            // The frame handed last names the shot; a gap to the last shot
            // is counted from the older of the frames it may show.
            const uint16_t shown_frame = on_screen.frames.front(), oldest_frame = on_screen.frames.back();
            last_lag = uint16_t(frame - shown_frame);
            lags.push_back(last_lag);
            const std::optional<FrameHistory::Judgement> judged = history.at(on_screen.frames, still_page);
            if (!judged) {
                if (not_judged("a frame around those it may show went unseen")) {
                    break;
                }
                continue;
            }
            unjudged_in_a_row = 0;
            if (breathing != nullptr) {
                breathing_checks.judge(moment, *shot, shown_frame, *judged);
            }
            // The posed area's picture, where every frame the shot may show
            // gives the same: an update takes it only then, and shoots the
            // rest only then.
            std::optional<size_t> posed_place;
            if (posed) {
                posed_place = posed->picture_at(shown_frame);
                for (uint16_t candidate : on_screen.frames) {
                    if (posed->picture_at(candidate) != *posed_place) {
                        posed_place.reset();
                    }
                }
            }
            // Each frame the shot may show, judged alone, the newest first: a
            // region's shot is the first that shows its phase and explains
            // it, or else, where they all show it, the first (and its
            // comparison fails). An update, which has no fixture to explain
            // the shot with, takes them all together.
            std::vector<ShotCandidate> candidates;
            const auto candidate = [&](uint16_t candidate_frame, const FrameHistory::Judgement& at) {
                ShotCandidate made{candidate_frame, ignored_pixels(shot->width, shot->height, at.areas),
                                   ignored_pixels(shot->width, shot->height, at.effects), at.shows, at.areas};
                if (unseen.size() == made.random.size()) {
                    for (size_t p = 0; p < unseen.size(); p++) {
                        made.random[p] = made.random[p] || unseen[p];
                    }
                }
                return made;
            };
            if (std::none_of(waiting.begin(), waiting.end(), [&](size_t i) { return due(i, oldest_frame); })) {
                // Nothing to shoot: the masks are not made.
            } else if (update) {
                candidates.push_back(candidate(shown_frame, *judged));
            } else {
                for (uint16_t each : on_screen.frames) {
                    candidates.push_back(candidate(each, *history.at(std::vector<uint16_t>{each}, still_page)));
                }
            }
            std::string window_frames;
            for (uint16_t each : on_screen.frames) {
                window_frames += " " + std::to_string(each);
            }
            bool rest_shot = false;
            for (size_t i : waiting) {
                if (!due(i, oldest_frame) || (update && i == 0 && posed && !posed_place)) {
                    continue;
                }
                ShotRegion& region = regions[i];
                if (region.inside.empty()) {
                    region.inside = region_pixels(shot->width, shot->height, i);
                }
                std::vector<ShotCandidate> showing;
                for (const ShotCandidate& each : candidates) {
                    if (i < each.shows.size() && each.shows[i]) {
                        showing.push_back(each);
                    }
                }
                if (showing.empty()) {
                    continue;
                }
                // A shot no frame that shows the phase explains counts (and
                // fails) only where every frame it may show shows the phase.
                std::optional<size_t> chosen =
                    fixture ? explaining_candidate(*shot, *fixture, region.inside, showing) : std::nullopt;
                if (!chosen && showing.size() < candidates.size()) {
                    continue;
                }
                const ShotCandidate& taken = showing[chosen.value_or(0)];
                older_pictures += chosen && *chosen > 0 && showing.front().frame == shown_frame;
                rest_shot = rest_shot || i == 0;
                if (region.shots.empty()) {
                    region.first_frame = taken.frame;
                    region.compared.assign(taken.random.size(), false);
                    region.cause_covered.assign(taken.random.size(), false);
                }
                if (region.cause != nullptr) {
                    std::vector<IgnoredArea> of_the_cause;
                    std::copy_if(taken.areas.begin(), taken.areas.end(), std::back_inserter(of_the_cause),
                                 [&](const IgnoredArea& area) { return region.cause(area.name); });
                    const std::vector<bool> covered = ignored_pixels(shot->width, shot->height, of_the_cause);
                    for (size_t p = 0; p < covered.size(); p++) {
                        region.cause_covered[p] = region.cause_covered[p] || covered[p];
                    }
                }
                region.last_frame = taken.frame;
                region.shots.push_back({*shot, taken.random, taken.under_effects, taken.frame,
                                        "the memory at frame " + std::to_string(frame) + ", the window showing one of frames" +
                                            window_frames});
                region.never_compared = region.still_comparable = 0;
                for (size_t p = 0; p < taken.random.size(); p++) {
                    region.compared[p] = region.compared[p] || (region.inside[p] && !taken.random[p]);
                    region.never_compared += region.inside[p] && !region.compared[p];
                    region.still_comparable += region.inside[p] && !region.compared[p] && !(p < unseen.size() && unseen[p]);
                }
            }
            if (posed && rest_shot) {
                if (!update) {
                    posed_shots.push_back({posed_picture(*shot, posed->area), on_screen.frames});
                } else if (const size_t place = *posed_place; place < posed_found.size()) {
                    Screenshot picture = posed_picture(*shot, posed->area);
                    if (!posed_found[place]) {
                        posed_found[place] = std::move(picture);
                    } else if (!compare_with_fixture(picture, *posed_found[place], pixel_tolerance, {}).empty()) {
                        std::vector<Screenshot> found;
                        for (const std::optional<Screenshot>& each : posed_found) {
                            found.push_back(each ? *each : Screenshot{});
                        }
                        ADD_FAILURE() << "the " << moment << "'s " << posed->area.name << " at frame " << shown_frame
                                      << " differs from the picture an earlier frame gave: "
                                      << posed_difference(picture, found, place);
                    }
                }
            }
        }
        print_lags(moment, lags, unjudged);
        std::printf("The %s: %zu shots of a region explained only by an older picture the window may still show\n",
                    moment.c_str(), older_pictures);
        if (breathing != nullptr) {
            breathing_checks.expect_checked(moment);
        }
        if (!regions[0].shots.empty()) {
            const RegionShot& first = regions[0].shots.front();
            save_png(first.picture, moment + ".png");
            // What the first shot leaves out, magenta, for a person to check.
            Screenshot left_out_pixels = first.picture;
            for (size_t p = 0; p < first.random.size(); p++) {
                if (first.random[p]) {
                    const uint8_t magenta[3] = {0xFF, 0x00, 0xFF};
                    std::copy_n(magenta, 3, &left_out_pixels.rgb[3 * p]);
                }
            }
            save_png(left_out_pixels, moment + "_left_out.png");
        }
        bool all_shot = true;
        for (size_t i = 0; i < regions.size(); i++) {
            for (size_t k = 1; k < regions[i].shots.size(); k++) {
                const uint16_t apart = uint16_t(regions[i].shots[k].frame - regions[i].shots[k - 1].frame);
                if (i != 0) {
                    EXPECT_GE(apart, phase_shot_gap) << "the " << moment << "'s " << regions[i].name << ": shots "
                                                     << k << " and " << k + 1 << " lie " << apart << " frames apart";
                }
            }
            if (enough(regions[i], i)) {
                continue;
            }
            // A moment named as short may end before a phase comes round
            // again: one shot of it is all there is to take.
            if (i != 0 && moment_ended && ends_early == EndsEarly::may && !regions[i].shots.empty()) {
                continue;
            }
            all_shot = false;
            ADD_FAILURE() << "the " << moment << ": " << regions[i].name << " was shot " << regions[i].shots.size()
                          << " times at its phase, too few (" << ended << "); " << where(game->memory());
        }
        // What was shot is compared all the same, so that a failure shows
        // every region that differs.
        if (regions[0].shots.empty() || (update && !all_shot)) {
            return;
        }

        // The pixels of a shot its region compares, as the flags of what it
        // leaves out.
        const auto left_out = [](const ShotRegion& region, const RegionShot& shot) {
            std::vector<bool> flags(shot.random.size());
            for (size_t p = 0; p < flags.size(); p++) {
                flags[p] = !region.inside[p] || shot.random[p];
            }
            return flags;
        };
        const auto share = [&](size_t pixels, const std::vector<bool>& of) {
            const size_t total = size_t(std::count(of.begin(), of.end(), true));
            return total == 0 ? 0.0 : 100.0 * double(pixels) / double(total);
        };
        std::printf("The %s: %.1f %% of the picture left out in its first shot\n", moment.c_str(),
                    100.0 * ignored_share(regions[0].shots.front().random));
        if (!update) {
            std::printf("  its unseen mask: %.1f %% of the picture\n", 100.0 * ignored_share(unseen));
        }
        if (effects != nullptr) {
            // The looser tolerance's share: of the picture in the rest's
            // first shot, of each phased area in its first.
            std::printf("  the effects' bleed tolerance: %.1f %% of the picture", 100.0 * ignored_share(regions[0].shots.front().under_effects));
            for (size_t i = 1; i < regions.size(); i++) {
                if (!regions[i].shots.empty()) {
                    const std::vector<bool>& looser = regions[i].shots.front().under_effects;
                    size_t inside = 0;
                    for (size_t p = 0; p < looser.size(); p++) {
                        inside += looser[p] && regions[i].inside[p];
                    }
                    std::printf(", %.1f %% of %s", share(inside, regions[i].inside), regions[i].name.c_str());
                }
            }
            std::printf("\n");
        }
        for (size_t i = 1; i < regions.size(); i++) {
            const ShotRegion& region = regions[i];
            if (region.shots.empty()) {
                continue;
            }
            std::printf("  %s: %.1f %% never compared in %zu shots%s%s\n", region.name.c_str(),
                        share(region.never_compared, region.inside), region.shots.size(),
                        region.never_compared_reason.empty() ? "" : ", ", region.never_compared_reason.c_str());
            if (region.never_compared_reason.empty()) {
                EXPECT_EQ(region.never_compared, 0u) << "the " << moment << "'s " << region.name
                                                     << " is covered by random areas in every shot at its phase";
                continue;
            }
            size_t elsewhere = 0;
            for (size_t p = 0; p < region.inside.size(); p++) {
                elsewhere += region.inside[p] && !region.compared[p] && !region.cause_covered[p] &&
                             !(p < unseen.size() && unseen[p]);
            }
            EXPECT_EQ(elsewhere, 0u) << "the " << moment << "'s " << region.name << ": " << elsewhere
                                     << " pixels never compared outside where " << region.never_compared_reason;
        }

        if (update) {
            Screenshot made = regions[0].shots.front().picture;
            std::vector<bool> taken(made.rgb.size() / 3, false);
            for (const ShotRegion& region : regions) {
                for (const RegionShot& shot : region.shots) {
                    for (size_t p = 0; p < taken.size(); p++) {
                        if (!taken[p] && region.inside[p] && !shot.random[p]) {
                            std::copy_n(&shot.picture.rgb[3 * p], 3, &made.rgb[3 * p]);
                            taken[p] = true;
                        }
                    }
                }
            }
            if (posed) {
                // Compared against its own pictures, not unseen.
                const std::vector<bool> area = ignored_pixels(made.width, made.height, {posed->area});
                for (size_t p = 0; p < taken.size(); p++) {
                    taken[p] = taken[p] || area[p];
                }
                ASSERT_TRUE(posed_complete()) << "the " << moment << "'s " << posed->area.name;
                std::vector<Screenshot> pictures;
                for (const std::optional<Screenshot>& picture : posed_found) {
                    pictures.push_back(*picture);
                }
                EXPECT_TRUE(save_png(stacked(pictures), posed_path(moment))) << moment;
            }
            for (const ShotRegion& region : regions) {
                for (const RegionShot& shot : region.shots) {
                    const std::string moved = compare_with_fixture(shot.picture, made, pixel_tolerance, left_out(region, shot),
                                                                   {shot.under_effects, under_effect_tolerance});
                    if (!moved.empty()) {
                        std::vector<Screenshot> pictures;
                        for (const RegionShot& each : region.shots) {
                            pictures.push_back(each.picture);
                        }
                        save_png(moving_pixels(pictures, pixel_tolerance), moment + "_moving.png");
                        std::string frames;
                        for (const RegionShot& each : region.shots) {
                            frames += " " + std::to_string(each.frame) + (&each == &shot ? " (this one)" : "");
                        }
                        ADD_FAILURE() << "the " << moment << "'s " << region.name << " moved while its fixture was taken over "
                                      << region.shots.size() << " shots of frames" << frames << ": " << moved << " (see "
                                      << moment << "_moving.png)";
                        return;
                    }
                }
            }
            EXPECT_TRUE(save_png(made, fixture_path(moment))) << moment;
            const size_t unseen = size_t(std::count(taken.begin(), taken.end(), false));
            std::printf("  the fixture: %.1f %% of the picture unseen (covered by random areas in every shot)\n",
                        100.0 * double(unseen) / double(taken.size()));
            const std::filesystem::path unseen_file = unseen_path(moment);
            if (unseen == 0) {
                std::filesystem::remove(unseen_file);
                std::filesystem::remove(unseen_count_path(moment));
            } else {
                std::ofstream(unseen_count_path(moment))
                    << unseen << " of " << taken.size() << " pixels unseen\n";
                Screenshot mask{made.width, made.height, std::vector<uint8_t>(made.rgb.size(), 0)};
                for (size_t p = 0; p < taken.size(); p++) {
                    if (!taken[p]) {
                        std::fill_n(&mask.rgb[3 * p], 3, uint8_t(0xFF));
                    }
                }
                EXPECT_TRUE(save_png(mask, unseen_file)) << moment;
            }
            return;
        }
        if (!fixture) {
            ADD_FAILURE() << "no fixture " << fixture_path(moment) << " (the screenshot is " << moment
                          << ".png beside the test)";
            return;
        }
        if (posed) {
            expect_posed_pictures(moment, *posed, posed_shots);
        }
        for (size_t i = 0; i < regions.size(); i++) {
            for (size_t k = 0; k < regions[i].shots.size(); k++) {
                const RegionShot& shot = regions[i].shots[k];
                if (i != 0) {
                    save_png(shot.picture, moment + "_phase_" + std::to_string(i) + "_shot_" + std::to_string(k + 1) + ".png");
                }
                EXPECT_EQ(compare_with_fixture(shot.picture, *fixture, pixel_tolerance, left_out(regions[i], shot),
                                               {shot.under_effects, under_effect_tolerance}),
                          "")
                    << moment << ", " << regions[i].name << ", shot " << k + 1 << " of frame " << shot.frame << " ("
                    << shot.seen << ")";
            }
        }
    }

    // Nothing went wrong on the way: no fault, fatal error or warning.
    void expect_clean_output() {
        const std::vector<std::string> trouble = game->trouble_lines();
        EXPECT_TRUE(trouble.empty()) << trouble.front() << "\nprogram output:\n" << game->process().output();
    }

    // Every frame the game drew had its display list sent to the program:
    // between two logged lists 300 lists apart the game drew 300 frames, give
    // or take the frame being built while a list is sent. The draw task
    // counts frames only from the end of the notice on.
    void expect_a_list_for_every_frame() {
        // A short route lets the game draw on until two lists after the
        // notice have been logged, so that there is a span to check.
        const auto logged_after_the_notice = [this] {
            const std::vector<FrameListWatch::Mark> marks = lists->marks();
            return std::count_if(marks.begin(), marks.end(),
                                 [](const FrameListWatch::Mark& m) { return m.frames_drawn != 0; });
        };
        game->wait_until([&](const GuestMemoryReader&) { return logged_after_the_notice() >= 2; }, moment_limit);
        const std::vector<FrameListWatch::Mark> marks = lists->marks();
        int spans = 0;
        for (size_t i = 1; i < marks.size(); i++) {
            if (marks[i - 1].frames_drawn == 0) {
                continue;
            }
            const int drawn = uint16_t(marks[i].frames_drawn - marks[i - 1].frames_drawn);
            EXPECT_NEAR(drawn, int(logged_list_step), 2)
                << "frames drawn between display lists #" << marks[i - 1].list << " and #" << marks[i].list;
            spans++;
        }
        EXPECT_GT(spans, 0) << "no two logged display lists after the notice (" << marks.size() << " logged)";
    }

    // How a user ends the program; it ends with status 0. The time it took is
    // printed (how fast belongs to a benchmark); the limit guards a hang. A
    // route that went past the notice has its frames' display lists checked.
    void end_with(const std::function<void()>& request, bool past_the_notice = true) {
        if (past_the_notice) {
            expect_a_list_for_every_frame();
        }
        lists.reset();
        const auto asked = std::chrono::steady_clock::now();
        request();
        const std::optional<int> status = game->process().wait_for_exit(zbc::test::hang_guard);
        std::printf("The program ended %lld ms after it was asked to\n",
                    (long long)std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - asked).count());
        EXPECT_EQ(status, std::optional<int>(0)) << "the program did not end with status 0\n"
                                                 << game->process().output();
        expect_clean_output();
    }

    // From the attract wait to the main menu: Start, as a player does. The
    // game sets itself to free play, so Start alone starts it; no coin is
    // put in (this cartridge has no routine table that reaches the coin
    // switch's step, see tests/support/cartridge/README.md).
    bool enter_main_menu() {
        // The draw task counts frames from the end of the notice on.
        if (!reach("the end of the notice", [](const GuestMemoryReader& m) {
                return m.u16(guest::draw_frame_count).value_or(0) != 0;
            })) {
            return false;
        }
        if (!press_until("other screen 2 after Start", key_start, [](const GuestMemoryReader& m) {
                return m.u8(guest::game_on) == 1 ||
                       (m.u8(guest::draw_path) == 0 && m.u8(guest::other_screen_id) == 2);
            })) {
            return false;
        }
        if (!press_until("a started game", key_start,
                         [](const GuestMemoryReader& m) { return m.u8(guest::game_on) == 1; })) {
            return false;
        }
        return reach("the main menu", [](const GuestMemoryReader& m) { return on_screen(m, guest::main_menu, 5); });
    }

    TempDir folder;
    GameSessionSetup setup;
    // Where the game last stood while a route waited.
    std::string last_seen = "boot";
    std::optional<GameSession> game;
    FrameOnScreen frame_on_screen;
    // Destroyed first: it watches the session.
    std::optional<FrameListWatch> lists;
};

void paint(Screenshot& shot, int x, int y, uint32_t colour) {
    uint8_t* p = &shot.rgb[(size_t(y) * shot.width + x) * 3];
    p[0] = uint8_t(colour >> 16);
    p[1] = uint8_t(colour >> 8);
    p[2] = uint8_t(colour);
}

// The comparison has no colour of its own: a magenta pixel of the fixture
// is compared like any other, and only the named areas, scaled from the
// game's screen to the shot, are left out, to their last pixel and no
// further.
TEST(WholeGameFixture, OnlyTheNamedAreasAreLeftOutWhateverTheFixturesColours) {
    Screenshot fixture{960, 720, std::vector<uint8_t>(960 * 720 * 3, 0x20)};
    paint(fixture, 500, 400, 0xFF00FF);
    Screenshot shot = fixture;
    paint(shot, 500, 400, 0x204060);
    EXPECT_NE(compare_with_fixture(shot, fixture, pixel_tolerance, {}), "") << "a magenta pixel went unseen";

    const std::vector<bool> area = ignored_pixels(960, 720, {{"a square", 160, 130, 170, 140}});
    EXPECT_DOUBLE_EQ(ignored_share(area), 30.0 * 30.0 / (960.0 * 720.0));
    EXPECT_EQ(compare_with_fixture(shot, fixture, pixel_tolerance, area), "");
    for (const auto& [x, y] : {std::pair{479, 400}, std::pair{510, 400}, std::pair{500, 389}, std::pair{500, 420}}) {
        Screenshot beside = shot;
        paint(beside, x, y, 0x204060);
        EXPECT_NE(compare_with_fixture(beside, fixture, pixel_tolerance, area), "") << x << ", " << y;
    }
}

// A pixel may move by an effect sprite's bleed under the sprite's box alone,
// to the last pixel of the box scaled to the shot, and by no more there;
// everywhere else the picture's own tolerance holds.
TEST(WholeGameFixture, OnlyUnderAnEffectSpritesBoxMayAPixelMoveByItsBleed) {
    const Screenshot fixture{960, 720, std::vector<uint8_t>(960 * 720 * 3, 0x20)};
    // The box spans x 120..311 and y 294..485 of the shot.
    const LooserPixels under_effect{ignored_pixels(960, 720, {{"an effect sprite", 40, 98, 104, 162}}),
                                    under_effect_tolerance};
    struct Case {
        int x, y, levels;
        bool matches;
    };
    for (const Case& change : {Case{200, 400, under_effect_tolerance, true},
                               Case{200, 400, under_effect_tolerance + 1, false},
                               Case{120, 294, under_effect_tolerance, true},
                               Case{311, 485, under_effect_tolerance, true},
                               Case{119, 400, under_effect_tolerance, false},
                               Case{312, 400, under_effect_tolerance, false},
                               Case{200, 293, under_effect_tolerance, false},
                               Case{200, 486, under_effect_tolerance, false},
                               Case{119, 400, pixel_tolerance, true}}) {
        Screenshot shot = fixture;
        paint(shot, change.x, change.y, 0x200000 | uint32_t(0x20 + change.levels) << 8 | 0x20);
        EXPECT_EQ(compare_with_fixture(shot, fixture, pixel_tolerance, {}, under_effect).empty(), change.matches)
            << change.levels << " levels at " << change.x << ", " << change.y;
    }
}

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

// A shot of frame F is judged by every look at the memory at F - 1, F and
// F + 1: each name's places merged into one rectangle, a phase shown only
// when all of those looks saw it; looks at other frames count for nothing,
// and a shot with one of those frames unseen is not judged.
TEST(WholeGameFixture, AShotIsJudgedByTheLooksAroundItsFrame) {
    FrameHistory history;
    const auto piece_at = [](int top) { return std::vector<IgnoredArea>{{"the piece", 40, top, 56, top + 16}}; };
    // A piece falling a row a frame from frame 100, two looks a frame, and
    // a phase that shows from the second look at 103 on; frame 107 unseen.
    for (uint16_t frame = 100; frame <= 110; frame++) {
        if (frame == 107) {
            continue;
        }
        const int top = 8 * (frame - 100);
        history.record({frame, piece_at(top), {{"an effect", 0, 0, 10, 10}}, {frame >= 104}, {}});
        history.record({frame, piece_at(top + 4), {}, {frame >= 103}, {}});
    }
    struct Case {
        uint16_t frame;
        bool judged;
        int top, bottom;
        bool shows;
    };
    FrameHistory uncounted;
    uncounted.record({0, piece_at(0), {}, {true}, {}});
    EXPECT_TRUE(uncounted.at(0)) << "frames before the draw task counts them";
    for (const Case& shot : {Case{101, true, 0, 36, false}, Case{104, true, 24, 60, false},
                             Case{105, true, 32, 68, true}, Case{106, false, 0, 0, false}, Case{107, false, 0, 0, false},
                             Case{108, false, 0, 0, false}, Case{109, true, 64, 100, true}, Case{110, false, 0, 0, false},
                             Case{100, false, 0, 0, false}}) {
        const std::optional<FrameHistory::Judgement> judged = history.at(shot.frame);
        ASSERT_EQ(judged.has_value(), shot.judged) << "frame " << shot.frame;
        if (!judged) {
            continue;
        }
        ASSERT_EQ(judged->areas.size(), 1u) << "frame " << shot.frame;
        EXPECT_EQ(std::vector<int>({judged->areas[0].top, judged->areas[0].bottom}),
                  std::vector<int>({shot.top, shot.bottom}))
            << "frame " << shot.frame;
        EXPECT_EQ(judged->effects.size(), 1u) << "frame " << shot.frame;
        EXPECT_EQ(judged->shows, std::vector<bool>{shot.shows}) << "frame " << shot.frame;
    }

    // On a page where nothing moves by frame, the looks at a frame alone
    // judge it: 106 and 108 (beside the unseen 107) and 110 (the newest)
    // are judged, 107 is not.
    for (uint16_t frame : {106, 108, 110}) {
        EXPECT_TRUE(history.at(std::vector<uint16_t>{frame}, true)) << "frame " << frame;
    }
    EXPECT_FALSE(history.at(std::vector<uint16_t>{108, 107}, true));
}

// A still page's shot of a picture handed before the moment's first look
// is judged at that look; later frames keep their own.
TEST(WholeGameFixture, AStillPagesPictureHandedBeforeTheMomentIsJudgedAtItsFirstLook) {
    struct Case {
        std::vector<uint16_t> frames, judged;
    };
    for (const Case& shot : {Case{{5316}, {5319}}, Case{{5320, 5316}, {5320, 5319}}, Case{{5321, 5320}, {5321, 5320}},
                             Case{{5319, 5318}, {5319}}, Case{{3, 65533}, {3, 1}}}) {
        const uint16_t from = shot.frames == std::vector<uint16_t>{3, 65533} ? 1 : 5319;
        EXPECT_EQ(frames_of_a_still_page(shot.frames, from), shot.judged) << shot.frames.front();
    }
}

// The probe's record names the frames the window may show: those of the
// pictures from the one handed last back to the one the swap-chain image it
// was handed in held before (the window system gave that image back only
// once its picture had gone to the window), or back to the first picture
// while no image has come back. None is named while a picture is being
// handed over, or where one of those pictures is not placed, made between
// two frames or no longer kept.
TEST(WholeGameFixture, TheFramesTheWindowMayShowAreThoseOfThePicturesItMayStillHoldBack) {
    using frame_probe::interpolated, frame_probe::known;
    struct Handed {
        uint32_t frame, image;
    };
    struct Case {
        std::string name;
        std::vector<Handed> pictures;
        std::vector<uint16_t> frames;
        uint32_t sequence = 8;
        std::optional<uint32_t> handing = std::nullopt;
    };
    const std::vector<Handed> six = {{known | 1230, 0}, {known | 1231, 1}, {known | 1232, 2},
                                     {known | 1233, 0}, {known | 1234, 1}, {known | 1235, 2}};
    std::vector<Handed> nine_in_one_image;
    for (uint32_t k = 0; k < 9; k++) {
        nine_in_one_image.push_back({known | (1240 + k), 9});
    }
    const std::vector<Case> cases = {
        {"three images in turn", six, {1235, 1234, 1233, 1232}},
        {"two images in turn", {{known | 1230, 0}, {known | 1231, 1}, {known | 1232, 0}, {known | 1233, 1}}, {1233, 1232, 1231}},
        {"no image back yet", {{known | 1233, 0}, {known | 1234, 1}}, {1234, 1233}},
        {"a frame handed again", {{known | 1233, 0}, {known | 1234, 1}, {known | 1234, 2}, {known | 1234, 0}}, {1234, 1233}},
        {"the notice's frame 0", {{known, 0}, {known, 1}, {known, 2}, {known, 0}}, {0}},
        {"an unplaced picture still held", {{known | 1233, 0}, {0, 1}, {known | 1235, 2}, {known | 1235, 0}, {known | 1236, 1}}, {}},
        {"an unplaced picture gone",
         {{known | 1233, 0}, {0, 1}, {known | 1235, 2}, {known | 1235, 0}, {known | 1236, 1}, {known | 1237, 2}},
         {1237, 1236, 1235}},
        {"a picture between two frames held", {{known | 1233, 0}, {known | interpolated | 1233, 1}, {known | 1234, 2}}, {}},
        {"more pictures held than kept", nine_in_one_image, {}},
        {"no picture yet", {}, {}},
        {"the record being written", six, {}, 9},
        {"a picture being handed", six, {}, 8, known | 1236},
    };
    for (const Case& c : cases) {
        frame_probe::Record record{};
        for (const Handed& picture : c.pictures) {
            frame_probe::record_handed(record, picture.frame, picture.image);
        }
        record.sequence = c.sequence;
        record.handing = c.handing.value_or(c.pictures.empty() ? 0 : c.pictures.back().frame);
        const FrameOnScreen::Reading reading = FrameOnScreen::judged(record);
        EXPECT_EQ(reading.frames, c.frames) << c.name;
        EXPECT_EQ(reading.unknown.empty(), !c.frames.empty()) << c.name << ": " << reading.unknown;
        EXPECT_EQ(record.pictures, c.pictures.size()) << c.name;
    }
}

// A region of a shot is explained by the first frame it may show whose
// random areas leave out every pixel of the region that differs from the
// fixture, or where an effect's bleed may move it by the looser tolerance;
// a pixel outside the region counts for nothing.
TEST(WholeGameFixture, AShotsRegionIsExplainedByTheFirstFrameItMayShowThatLeavesItsDifferencesOut) {
    const int width = 6, height = 2;
    const Screenshot fixture{width, height, std::vector<uint8_t>(3 * width * height, 0x40)};
    const auto flags = [&](std::initializer_list<int> set) {
        std::vector<bool> marked(width * height, false);
        for (int p : set) {
            marked[size_t(p)] = true;
        }
        return marked;
    };
    // The region is the left four columns of both rows.
    const std::vector<bool> region = flags({0, 1, 2, 3, 6, 7, 8, 9});
    const auto candidate = [&](uint16_t frame, std::initializer_list<int> random, std::initializer_list<int> effects) {
        return ShotCandidate{frame, flags(random), flags(effects), {true}, {}};
    };
    struct Case {
        std::string name;
        // Pixels of the shot and how far each is from the fixture.
        std::vector<std::pair<int, int>> changes;
        std::optional<size_t> explained;
    };
    const std::vector<ShotCandidate> candidates = {candidate(1236, {1}, {}), candidate(1235, {2, 7}, {8}),
                                                   candidate(1234, {3}, {})};
    const std::vector<Case> cases = {
        {"equal to the fixture", {}, 0},
        {"left out by the newest", {{1, 90}}, 0},
        {"left out by an older one alone", {{7, 90}}, 1},
        {"left out by the oldest alone", {{3, 90}}, 2},
        {"left out by none", {{9, 90}}, std::nullopt},
        {"one pixel left out by one frame, one by another", {{1, 90}, {2, 90}}, std::nullopt},
        {"outside the region", {{4, 90}, {11, 90}}, 0},
        {"within the tolerance", {{9, pixel_tolerance}}, 0},
        {"past the tolerance", {{9, pixel_tolerance + 1}}, std::nullopt},
        {"under an effect within the looser tolerance", {{8, under_effect_tolerance}}, 1},
        {"under an effect past it", {{8, under_effect_tolerance + 1}}, std::nullopt},
    };
    for (const Case& c : cases) {
        Screenshot shot = fixture;
        for (const auto& [pixel, levels] : c.changes) {
            shot.rgb[3 * size_t(pixel) + 1] = uint8_t(0x40 + levels);
        }
        EXPECT_EQ(explaining_candidate(shot, fixture, region, candidates), c.explained) << c.name;
    }
}

// A phased area is shot again only half a breath of the stage characters
// (a breath: 60 frames) after its last shot, counted over the frame
// counter's wrap.
TEST(WholeGameFixture, APhasedAreaIsShotAgainOnlyHalfABreathLater) {
    constexpr uint16_t breath = 60;
    struct Case {
        std::optional<uint16_t> last;
        uint16_t frame;
        bool due;
    };
    for (const Case& shot : {Case{{}, 500, true}, Case{500, 501, false}, Case{500, 500 + breath / 2 - 1, false},
                             Case{500, 500 + breath / 2, true}, Case{500, 499, false}, Case{65530, 10, false},
                             Case{65530, 24, true}}) {
        EXPECT_EQ(phase_shot_due(shot.last, shot.frame), shot.due)
            << "last shot " << shot.last.value_or(0) << ", frame " << shot.frame;
    }
}

// A breathing character's picture, 48 columns in its border, drawn into a
// shot as the screen samples it: `drawn` game pixels from x0 at a scale of
// s screen columns per image column (times three), the border's columns at
// the picture's left and right, mirrored or not.
void draw_breathing_picture(Screenshot& shot, int x0, int drawn, double s, bool mirrored, int top, int rows) {
    constexpr int image_width = 48;
    const int border = int(cartridge::breathing_border_columns);
    const uint32_t border_colour = uint32_t(cartridge::breathing_border_rgb[0]) << 16 |
                                   uint32_t(cartridge::breathing_border_rgb[1]) << 8 | cartridge::breathing_border_rgb[2];
    for (int u = 0; u < 3 * drawn; u++) {
        const double from_start = mirrored ? 3 * drawn - u - 0.5 : u + 0.5;
        const int column = int(from_start / (3 * s));
        const bool in_border = column < border || column >= image_width - border;
        for (int y = 3 * top; y < 3 * (top + rows); y++) {
            paint(shot, 3 * x0 + u, y, in_border ? border_colour : 0x804020 + uint32_t(column));
        }
    }
}

// A breathing character's rectangle on the right, 40 rows down from column
// 250, as the game writes it.
pieces::BreathingFrame edge_frame(int width, int height, uint16_t scale_width) {
    pieces::BreathingFrame frame;
    frame.side = 1;
    frame.quarter_x = 250 << 2;
    frame.quarter_y = 40 << 2;
    frame.quarter_width = width << 2;
    frame.quarter_height = height << 2;
    frame.scale_width = scale_width;
    return frame;
}

// The breathing character's border stands at its frame's edges whatever its
// scale and mirroring; a picture drawn at the scale 1.0 in a wider frame
// (its far edge's border inside the frame) or one drawn too wide (beyond
// it) does not. Rows where something else covers an edge show no border
// there and check nothing; rows another area left out crosses count for
// nothing.
TEST(WholeGameFixture, TheBreathingCharactersBorderStandsAtItsFramesEdges) {
    // s = 1.06: the game writes a frame 50 pixels wide and scale W 966.
    constexpr double s = 1024.0 / 966;
    const pieces::BreathingFrame frame = edge_frame(50, 60, 966);
    const pieces::BreathingFrame unscaled = edge_frame(48, 64, 1024);
    struct Case {
        const char* name;
        pieces::BreathingFrame frame;
        int x0, drawn;
        double scale;
        bool mirrored;
        bool misplaced, checked;
    };
    for (const Case& picture : {
             Case{"at its scale", frame, 250, 50, s, false, false, true},
             Case{"at its scale, mirrored", frame, 250, 50, s, true, false, true},
             Case{"at the scale 1.0 in its wider frame", frame, 250, 47, 1.0, false, true, false},
             Case{"at the scale 1.0 in its wider frame, mirrored", frame, 253, 47, 1.0, true, true, false},
             Case{"at the scale 1.0 in a frame one pixel wider", edge_frame(49, 62, 999), 250, 47, 1.0, false, true, false},
             Case{"too wide, past its frame", frame, 250, 52, 1024.0 / 945, false, true, true},
             Case{"at the scale 1.0 without the frame's last column", unscaled, 250, 47, 1.0, false, false, true},
             Case{"at the scale 1.0 without the frame's first column, mirrored", unscaled, 251, 47, 1.0, true, false,
                  true},
         }) {
        Screenshot shot{960, 720, std::vector<uint8_t>(960 * 720 * 3, 0x30)};
        draw_breathing_picture(shot, picture.x0, picture.drawn, picture.scale, picture.mirrored, 40, 60);
        const breathing::EdgeCheck check = breathing::check_edges(shot, picture.frame, {});
        EXPECT_EQ(!check.misplaced.empty(), picture.misplaced) << picture.name << ": " << check.misplaced;
        EXPECT_EQ(check.rows_at_left > 0 && check.rows_at_right > 0, picture.checked) << picture.name;
    }

    Screenshot shot{960, 720, std::vector<uint8_t>(960 * 720 * 3, 0x30)};
    draw_breathing_picture(shot, 250, 50, s, false, 40, 60);
    // The right edge covered by something drawn over it on rows 40..69,
    // and a piece's area over rows 70..99: nothing is misplaced, and the
    // right edge is seen on no row.
    for (int y = 3 * 40; y < 3 * 70; y++) {
        for (int x = 3 * 290; x < 3 * 300; x++) {
            paint(shot, x, y, 0x202080);
        }
    }
    const std::vector<IgnoredArea> piece = {{"the right field's piece in play", 280, 70, 296, 100}};
    const breathing::EdgeCheck covered = breathing::check_edges(shot, frame, piece);
    EXPECT_EQ(covered.misplaced, "");
    EXPECT_EQ(covered.rows_at_right, 0u);
    EXPECT_EQ(covered.rows_at_left, size_t(3 * 30));

}

// A breathing character as the game writes it: stage 2's frame 1 at
// s = 1.06 (scale W 966, scale H 1085), its rectangle from the quarter
// pixel 1000 across and 160 down, and a TLUT of 256 colours that differ.
pieces::BreathingFrame written_frame() {
    pieces::BreathingFrame frame;
    frame.side = 1;
    frame.stage = 2;
    frame.picture = 1;
    frame.scale_width = 966;
    frame.scale_height = 1085;
    frame.quarter_x = 1000;
    frame.quarter_y = 160;
    frame.quarter_width = 50 << 2;
    frame.quarter_height = 60 << 2;
    for (uint32_t i = 0; i < pieces::tlut_colours; i++) {
        frame.tlut.push_back(i == cartridge::breathing_border_index
                                 ? uint16_t(0x07C1)
                                 : uint16_t(((i * 7 % 32) << 11) | ((31 - i % 32) << 6) | ((i * 13 % 32) << 1) | 1));
    }
    return frame;
}

// Draws a breathing character's picture into a shot as the screen shows
// it: each pixel takes the texel under its middle, moved `shift` texels
// along the picture, its colour `off` levels brighter in red.
void draw_breathing_frame(Screenshot& shot, const pieces::BreathingFrame& frame, double shift = 0, int off = 0) {
    const std::vector<uint8_t> picture = cartridge::breathing_picture(frame.stage, frame.picture);
    const int w = int(cartridge::breathing_picture_width), h = int(cartridge::breathing_picture_height);
    const double left = frame.quarter_x / 4.0, top = frame.quarter_y / 4.0;
    const double width = std::min(frame.quarter_width / 4.0, w * 1024.0 / frame.scale_width);
    for (int y = int(3 * top); y < int(3 * (top + frame.quarter_height / 4.0)); y++) {
        const int v = int(((y + 0.5) / 3 - top) * frame.scale_height / 1024.0);
        for (int x = int(3 * left); x < int(3 * (left + width)); x++) {
            const double along = frame.flip ? left + width - (x + 0.5) / 3 : (x + 0.5) / 3 - left;
            const int u = int(along * frame.scale_width / 1024.0 + shift);
            if (u < 0 || u >= w || v >= h) {
                continue;
            }
            const uint16_t colour = frame.tlut[picture[size_t(w) * v + u]];
            uint8_t* p = &shot.rgb[(size_t(y) * shot.width + x) * 3];
            p[0] = uint8_t(std::min(255, breathing::widened(colour, 11) + off));
            p[1] = breathing::widened(colour, 6);
            p[2] = breathing::widened(colour, 1);
        }
    }
}

// The picture inside the border is the cartridge's frame the game shows,
// sampled at the frame's scale: another frame's picture, another stage's,
// one left unmirrored or one drawn two texels off differs; one drawn a
// texel off, or a colour within the tolerance, does not; what
// another area covers is not compared.
TEST(WholeGameFixture, TheBreathingCharactersPictureIsTheCartridgesFrameAtItsScale) {
    const pieces::BreathingFrame written = written_frame();
    pieces::BreathingFrame mirrored = written;
    mirrored.flip = true;
    pieces::BreathingFrame other_frame = written, other_stage = written;
    other_frame.picture = 2;
    other_stage.stage = 3;
    struct Case {
        const char* name;
        pieces::BreathingFrame judged, drawn;
        double shift;
        int off;
        bool differs;
    };
    for (const Case& picture : {
             Case{"as written", written, written, 0, 0, false},
             Case{"mirrored", mirrored, mirrored, 0, 0, false},
             Case{"a texel along", written, written, 1, 0, false},
             Case{"two texels along", written, written, 2, 0, true},
             Case{"within the tolerance", written, written, 0, pixel_tolerance, false},
             Case{"past the tolerance", written, written, 0, pixel_tolerance + 1, true},
             Case{"three texels along", written, written, 3, 0, true},
             Case{"another frame", written, other_frame, 0, 0, true},
             Case{"another stage", written, other_stage, 0, 0, true},
             Case{"left unmirrored", mirrored, written, 0, 0, true},
         }) {
        Screenshot shot{960, 720, std::vector<uint8_t>(960 * 720 * 3, 0x30)};
        draw_breathing_frame(shot, picture.drawn, picture.shift, picture.off);
        const breathing::PictureCheck check = breathing::check_picture(shot, picture.judged, {});
        EXPECT_GT(check.compared(), 3000u) << picture.name;
        EXPECT_EQ(check.differing > 0, picture.differs) << picture.name << ": " << check.first;
    }

    // Another frame's picture under a piece's area, or under what the game
    // draws in front of the character: nothing there is compared.
    Screenshot covered{960, 720, std::vector<uint8_t>(960 * 720 * 3, 0x30)};
    draw_breathing_frame(covered, other_frame);
    const std::vector<IgnoredArea> piece = {{"the right field's piece in play", 240, 30, 310, 110}};
    EXPECT_EQ(breathing::check_picture(covered, written, piece).compared(), 0u);
    pieces::BreathingFrame behind_a_well = written;
    behind_a_well.covered = {{"the right field's well", 240, 30, 310, 110}};
    EXPECT_EQ(breathing::judge_side(covered, {behind_a_well}, 1, {}).fault, "");

    // Of the frames a shot may show, one that explains it, border and
    // picture, is enough; the other side's frames say nothing of this one.
    Screenshot shot{960, 720, std::vector<uint8_t>(960 * 720 * 3, 0x30)};
    draw_breathing_frame(shot, written);
    pieces::BreathingFrame left_side = other_frame;
    left_side.side = 0;
    const breathing::SideVerdict alone = breathing::judge_side(shot, {other_frame}, 1, {});
    EXPECT_NE(alone.fault.find("frame 2's texel"), std::string::npos) << alone.fault;
    const breathing::SideVerdict verdict = breathing::judge_side(shot, {other_frame, written, left_side}, 1, {});
    EXPECT_TRUE(verdict.present && verdict.checked && verdict.fault.empty()) << verdict.fault;
    EXPECT_FALSE(breathing::judge_side(shot, {written}, 0, {}).present);
}

// A few words of guest memory, as the program's reads see them; what was
// never written cannot be read.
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

// A posed area's shot must show the picture its frame gives: one equal to
// that picture passes; the same shot at a frame that gives another picture,
// and a shot one pixel 3 levels off each picture, fail, and say which.
TEST(WholeGameFixture, APosedAreaShowsThePictureOfItsFrame) {
    std::vector<Screenshot> pictures;
    for (uint8_t k = 0; k < 3; k++) {
        Screenshot picture{8, 8, std::vector<uint8_t>(8 * 8 * 3, 0x40)};
        paint(picture, k, 2 * k, 0xC0C0C0);
        pictures.push_back(picture);
    }
    // Near each picture: the pixel that tells the pictures apart is right,
    // and another is 3 levels off.
    std::vector<Screenshot> near_misses;
    for (const Screenshot& picture : pictures) {
        Screenshot near_miss = picture;
        paint(near_miss, 7, 7, 0x434040);
        near_misses.push_back(near_miss);
    }
    struct Case {
        const Screenshot& shot;
        size_t expected;
        std::string says;
    };
    for (const Case& shot : {Case{pictures[1], 1, ""}, Case{pictures[1], 2, "it shows picture 2, not picture 3"},
                             Case{near_misses[0], 0, "none of its pictures"}, Case{near_misses[1], 1, "none of its pictures"},
                             Case{near_misses[2], 2, "none of its pictures"}, Case{pictures[0], 3, "of only 3"}}) {
        const std::string difference = posed_difference(shot.shot, pictures, shot.expected);
        if (shot.says.empty()) {
            EXPECT_EQ(difference, "") << "picture " << shot.expected + 1;
        } else {
            EXPECT_NE(difference.find(shot.says), std::string::npos)
                << "picture " << shot.expected + 1 << ": " << difference;
        }
    }
}

// The menus' bob over its 32 frames, as the game's routine gives it.
TEST(WholeGameFixture, TheMenusBobRunsThroughSevenHeightsIn32Frames) {
    const std::vector<int> bob = {0, 0, 1,  1,  2,  2,  3,  3,  3,  3,  2,  2,  1,  1,  0, 0,
                                  0, 0, -1, -1, -2, -2, -3, -3, -3, -3, -2, -2, -1, -1, 0, 0};
    for (uint16_t frame : {uint16_t(0), uint16_t(32 * 100), uint16_t(65536 - 32)}) {
        std::vector<int> offsets;
        for (uint16_t k = 0; k < 32; k++) {
            offsets.push_back(menu_bob_offset(uint16_t(frame + k)));
        }
        EXPECT_EQ(offsets, bob) << "from frame " << frame;
    }
}

// The attract demo's match in play: its own other screen, the match screen
// in the demo's play phase, both computer players in the round.
bool in_attract_demo(const GuestMemoryReader& m) {
    return on_screen(m, guest::demo_match_screen, guest::demo_play_phase) &&
           m.u8(guest::screen_id) == guest::match_screen && m.u8(guest::players[0] + guest::play_state) == 1 &&
           m.u8(guest::players[1] + guest::play_state) == 1;
}

// Both parts of the title's music play.
bool title_music_playing(const GuestMemoryReader& m) {
    return m.u32(guest::music_state) == 3u &&
           m.u32(guest::music_state + 0x0C) == cartridge::audio::music_part_a(title_music);
}

// Left alone from power-on the game shows its notice page, then the attract
// demo, whose computer match draws frames (a demo plays no music), and after
// the records screen the scripted demo, whose popup shows its picture; Start
// then brings up the title, whose music reaches SDL and is not silent.
TEST_F(WholeGame, LeftAloneTheGameShowsTheNoticeAndThenPlaysTheAttractDemo) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(reach("the notice page, shown in full", [](const GuestMemoryReader& m) {
        return m.u8(guest::mode_record) == 0 && m.u8(guest::mode_record + 1) == 2;
    }));
    check_moment("notice");

    ASSERT_TRUE(reach("the attract demo's match", in_attract_demo));
    // The demo match draws: the game counts its frames and the window changes
    // with them. The first demo, which the picture pages leave, is a match of
    // two computers; the demo machine's script, with its popup, plays only
    // the later ones, after the demo stage's opening show (see below).
    ASSERT_TRUE(draw_frames("60 frames of the demo match", 60));
    EXPECT_TRUE(in_attract_demo(game->memory())) << where(game->memory());
    EXPECT_GE(game->x().wait_for_damage(game->window(), 30, zbc::test::hang_guard), 30);
    check_moment("attract_demo", pieces::in_the_match, 60, in_attract_demo, attract_phased, both_sides_at_rest,
                 std::nullopt, faded_in_effects_over_the_wells, EndsEarly::may, breathing_characters);

    // The cycle goes on through the records screen to the scripted demo,
    // whose popup springs open three frames into its play and stays open
    // some 55 frames, until the demo ends.
    const auto popup_shown = [](const GuestMemoryReader& m) { return in_attract_demo(m) && popup_sprung_open(m); };
    ASSERT_TRUE(reach("the scripted demo's popup, open", popup_shown));
    check_moment("attract_popup", pieces::in_the_match, 8, popup_shown, popup_phased, popup_shown, std::nullopt,
                 faded_in_effects_over_the_wells, EndsEarly::may, breathing_characters);

    ASSERT_TRUE(press_until("the title's music", key_start, title_music_playing));
    const uint64_t audio_at_title = game->audio_bytes();
    // About two seconds of it: 48000 frames a second of two 32-bit floats.
    constexpr uint64_t two_seconds = 2 * 48000 * 2 * 4;
    ASSERT_TRUE(reach("two seconds of the title's music written by SDL", [&](const GuestMemoryReader&) {
        return game->audio_bytes() >= audio_at_title + two_seconds;
    }));
    EXPECT_TRUE(title_music_playing(game->memory())) << where(game->memory());
    EXPECT_GT(game->audio_peak(audio_at_title), 0.01f) << "the title's music as SDL wrote it is silent";

    end_with([&] { game->press("Escape"); });
}

// With keys the player reaches the main menu, chooses a game against the
// computer and plays it (by not playing) to its end and its result screen;
// the winner is read from the game's memory.
TEST_F(WholeGame, APlayerStartsAGameAgainstTheComputerAndItPlaysToItsResult) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(enter_main_menu());
    // The menu's pictures slide and grow into place first.
    ASSERT_TRUE(draw_frames("the main menu in place", menu_settles));
    check_moment("main_menu", main_menu_random, menu_cycle,
                 [](const GuestMemoryReader& m) { return on_screen(m, guest::main_menu, 5); }, {}, nullptr, cursor_hand);

    // Item 0 (the top left) is the game for one or two players; one player.
    ASSERT_EQ(game->memory().u16(guest::menu_cursor), 0);
    ASSERT_TRUE(press_until("the player-count page", key_a,
                            [](const GuestMemoryReader& m) { return on_screen(m, guest::main_menu, 2); }));
    ASSERT_TRUE(press_until("the game set-up screen", key_a,
                            [](const GuestMemoryReader& m) { return on_screen(m, guest::game_setup); }));

    // The set-up pages: L ends the pauses, A picks the character and the
    // level, until the match starts.
    // Phase 3 is play, phase 4 the play of a match between two computers.
    const auto in_match = [](const GuestMemoryReader& m) {
        return (on_screen(m, guest::match_draw, 3) || on_screen(m, guest::match_draw, 4)) &&
               m.u8(guest::players[0] + guest::play_state) == 1 && m.u8(guest::players[1] + guest::play_state) == 1;
    };
    const auto give_up = std::chrono::steady_clock::now() + match_limit;
    while (!in_match(game->memory()) && std::chrono::steady_clock::now() < give_up &&
           game->process().running()) {
        const uint8_t phase = byte_of(game->memory(), guest::screen_phase);
        const bool in_pause = on_screen(game->memory(), guest::game_setup) &&
                              (phase == 2 || phase == 5 || phase == 6 || phase == 10);
        game->press(in_pause ? key_l : key_a);
        const uint16_t from = frames_drawn();
        game->wait_until(watched([&](const GuestMemoryReader& m) {
            return in_match(m) || uint16_t(m.u16(guest::draw_frame_count).value_or(from) - from) >= 4;
        }), 10s);
    }
    ASSERT_TRUE(reach("a match in play", in_match, 0ms));
    // Against the computer one side is the player's; the player drops every
    // piece at once where it comes, so the player's stack tops out and the
    // computer wins. Between two computers one of them tops out.
    const bool computer[2] = {(byte_of(game->memory(), guest::players[0] + guest::flags) & 0x80) != 0,
                              (byte_of(game->memory(), guest::players[1] + guest::flags) & 0x80) != 0};
    ASSERT_TRUE(computer[0] || computer[1]) << "no computer side: " << where(game->memory());
    // The stage's opening show plays over the first seconds of the match;
    // the match is shot once it is over and its pictures have come to rest.
    ASSERT_TRUE(reach("the end of the stage's opening show",
                      [](const GuestMemoryReader& m) { return m.u8(guest::stage_intro) == 0; }, match_limit));
    ASSERT_TRUE(draw_frames("two seconds after the opening show", 120));
    ASSERT_TRUE(in_match(game->memory())) << where(game->memory());
    check_moment("match_in_play", pieces::in_the_match, 240, in_match, match_phased, both_sides_at_rest, std::nullopt,
                 faded_in_effects_over_the_wells, EndsEarly::no, breathing_characters);
    // The match's cells take their colours from slot buffer 2, where the
    // line-up and the story scenes left a character's animation block: the
    // cartridge's chosen palette.
    std::vector<uint16_t> cells, chosen;
    for (uint32_t i = 0; i < cartridge::cell_palette_colours; i++) {
        cells.push_back(game->memory().u16(guest::cells_palette + 2 * i).value_or(0xDEAD));
        chosen.push_back(cartridge::cell_palette_colour(i));
    }
    EXPECT_EQ(cells, chosen) << "the cells' palette in the match";

    const auto match_over = [](const GuestMemoryReader& m) { return m.u8(guest::match_outcome).value_or(0) != 0; };
    if (computer[0] && computer[1]) {
        ASSERT_TRUE(reach("the end of the match", match_over, match_limit));
    } else {
        ASSERT_TRUE(press_until("the end of the match", key_hard_drop, match_over, match_limit));
    }
    const bool lost[2] = {byte_of(game->memory(), guest::players[0] + guest::state) == guest::state_lost,
                          byte_of(game->memory(), guest::players[1] + guest::state) == guest::state_lost};
    ASSERT_NE(lost[0], lost[1]) << "exactly one side topped out: " << where(game->memory());
    const int winner = lost[0] ? 1 : 0;
    std::printf("The match was won by player %d (%s)\n", winner + 1, computer[winner] ? "computer" : "human");
    if (computer[0] != computer[1]) {
        EXPECT_TRUE(computer[winner]) << "the idle player's side won";
        EXPECT_EQ(byte_of(game->memory(), guest::match_outcome), 0x81) << "a human player topped out";
    } else {
        EXPECT_EQ(byte_of(game->memory(), guest::match_outcome), 0x01) << "a computer player topped out";
    }

    const auto on_result = [](const GuestMemoryReader& m) {
        return m.u8(guest::draw_path) == 1 && current_screen_routine(m) != guest::match_draw &&
               m.u8(guest::screen_phase) != 0;
    };
    ASSERT_TRUE(reach("the result screen", on_result));
    std::printf("The result screen: %s\n", where(game->memory()).c_str());
    ASSERT_TRUE(draw_frames("a second of the result screen", 60));
    check_moment("result", nullptr, 60, on_result);
    expect_clean_output();

    end_with([&] { game->x().request_close(game->window()); });
}

// The second route visits the options pages and changes two settings there.
// What a run keeps is the data folder: the stored ROM and the mods state,
// which a second run of the same executable reads back, starting without a
// ROM on its command line. The options themselves live in guest memory only:
// the menus change the option bytes and nothing of the game writes them to
// the settings memory, so the second run, a cold start, has the game's
// defaults again and no save has been written.
TEST_F(WholeGame, TheOptionsPagesAreVisitedAndASecondRunStartsFromWhatTheFirstStored) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(enter_main_menu());
    // Item 3 (bottom right): the options.
    ASSERT_TRUE(press_until("the main menu's item 3", key_right, [](const GuestMemoryReader& m) {
        return m.u16(guest::menu_cursor) == 2 || m.u16(guest::menu_cursor) == 3;
    }));
    ASSERT_TRUE(press_until("the main menu's item 3", key_down,
                            [](const GuestMemoryReader& m) { return m.u16(guest::menu_cursor) == 3; }));
    const auto on_options = [](const GuestMemoryReader& m) { return on_screen(m, guest::main_menu, 8); };
    ASSERT_TRUE(press_until("the options page", key_a, on_options));
    ASSERT_TRUE(draw_frames("the options page in place", menu_settles));
    check_moment("options", nullptr, menu_cycle, on_options);

    // Row 0: one level up; row 2: the sound mode.
    const uint8_t level = byte_of(game->memory(), guest::level_setting);
    const uint8_t mono = byte_of(game->memory(), guest::sound_mono);
    const uint8_t wanted_level = level < 4 ? level + 1 : level - 1;
    ASSERT_TRUE(press_until("a level setting changed", level < 4 ? key_right : "Left",
                            [&](const GuestMemoryReader& m) { return m.u8(guest::level_setting) == wanted_level; }));
    EXPECT_EQ(game->memory().u8(guest::option_block), wanted_level);
    ASSERT_TRUE(press_until("options row 2", key_down,
                            [](const GuestMemoryReader& m) { return m.u8(guest::menu_row) == 2; }));
    ASSERT_TRUE(press_until("the sound mode changed", key_right,
                            [&](const GuestMemoryReader& m) { return m.u8(guest::sound_mono) == 1 - mono; }));
    // Row 3 leads back to the main menu.
    ASSERT_TRUE(press_until("options row 3", key_down,
                            [](const GuestMemoryReader& m) { return m.u8(guest::menu_row) == 3; }));
    ASSERT_TRUE(press_until("the main menu again", key_a,
                            [](const GuestMemoryReader& m) { return on_screen(m, guest::main_menu, 5); }));
    // B on the main menu does nothing.
    game->press(key_b);
    EXPECT_EQ(game->memory().u8(guest::option_block), wanted_level);
    end_with([&] { game->press("Escape"); });
    stop();

    const std::filesystem::path stored_rom = setup.data_directory / "zbc.n64.us.1.0.z64";
    EXPECT_EQ(read_file(stored_rom), read_file(setup.rom));
    EXPECT_TRUE(std::filesystem::exists(setup.data_directory / "mods.json"));
    EXPECT_FALSE(std::filesystem::exists(setup.data_directory / "saves" / "zbc.n64.us.1.0.bin"));

    // The second run: the ROM stored by the first, the same data folder.
    setup.rom.clear();
    ASSERT_TRUE(start());
    ASSERT_TRUE(reach("the notice page", [](const GuestMemoryReader& m) { return m.u8(guest::mode_record + 1) == 2; }));
    EXPECT_EQ(game->process().output().find("ROM accepted"), std::string::npos) << "the second run asked for a ROM";
    // The game's defaults: handicap 2, switch a on, switch b off, one win
    // needed, level rule and scope 0, switch c on, sound on, stereo, the
    // diagonal filter on.
    const uint8_t defaults[10] = {2, 1, 0, 1, 0, 0, 1, 1, 0, 1};
    for (uint32_t k = 0; k < 10; k++) {
        const uint32_t offset = k < 4 ? k : k + 0x16;
        EXPECT_EQ(game->memory().u8(guest::option_block + offset), defaults[k]) << "option byte +" << offset;
    }
    end_with([&] { game->x().request_close(game->window()); }, false);
}

// Left alone, the program plays its attract demo and scenes for thousands of
// frames. After the first thousand the renderer has made every target and
// pipeline the scenes need and its texture cache has reached its own limit:
// from then on what a frame takes is given back, and what the caches keep
// stays within their limits. The GPU memory the program reports and its
// resident memory at the end lie within a margin of the figures after
// warm-up (see the margins below).
TEST_F(WholeGame, LeftAloneForThousandsOfFramesTheProgramsMemoryStaysFlat) {
    // Warm-up ends at the first logged list past 1,000 frames; the run ends
    // past 3,000.
    constexpr uint64_t warm_list = 1200, last_list = 3000;
    setup.validation = false;
    ASSERT_TRUE(start());
    std::vector<MemoryMark> marks;
    for (uint64_t list = logged_list_step; list <= last_list; list += logged_list_step) {
        std::optional<MemoryMark> mark;
        // A hang guard only: a loaded machine with a software GPU draws a
        // frame a second at worst.
        const auto give_up = std::chrono::steady_clock::now() + 10min;
        while (!(mark = gpu_memory_line(game->process().output(), list))) {
            ASSERT_TRUE(game->process().running()) << "the program ended\n" << game->process().output();
            ASSERT_LT(std::chrono::steady_clock::now(), give_up)
                << "no display list #" << list << "; last seen at " << where(game->memory());
            std::this_thread::sleep_for(50ms);
        }
        mark->resident_bytes = resident_bytes(game->process().pid());
        std::printf("%s (%s)\n", describe(*mark).c_str(), where(game->memory()).c_str());
        std::fflush(stdout);
        marks.push_back(*mark);
    }
    const MemoryMark& warm = marks[warm_list / logged_list_step - 1];
    const MemoryMark& last = marks.back();
    // The margins. Between the two marks the game draws 1,800 frames, so an
    // object kept a frame adds 1,800 allocations; one the size of the
    // screen's image (150 kB) adds 270 MB. A steady state moves much less:
    // - The scenes keep different sets of textures and images, within the
    //   texture cache's age limits: the count moves by under a hundred from
    //   scene to scene, and by a few MB.
    // - A scene seen for the first time late may still make a render target
    //   at the window's scale (a few MB each), and a new place can take one
    //   more shared block of device memory (256 MiB).
    // - The process's resident memory also holds what the CPU Vulkan driver
    //   compiles for a pipeline first used late, and the C library's heap
    //   moves by some MB.
    constexpr uint32_t allocation_margin = 300;
    constexpr uint64_t allocation_bytes_margin = 64ull << 20;
    constexpr uint64_t device_bytes_margin = 256ull << 20;
    constexpr uint64_t resident_margin = 96ull << 20;
    EXPECT_LE(last.allocations, warm.allocations + allocation_margin) << describe(warm) << "\n" << describe(last);
    EXPECT_LE(last.allocation_bytes, warm.allocation_bytes + allocation_bytes_margin) << describe(warm) << "\n" << describe(last);
    EXPECT_LE(last.device_bytes, warm.device_bytes + device_bytes_margin) << describe(warm) << "\n" << describe(last);
    EXPECT_LE(last.resident_bytes, warm.resident_bytes + resident_margin) << describe(warm) << "\n" << describe(last);
    expect_clean_output();
}

} // namespace
} // namespace zbc::test
