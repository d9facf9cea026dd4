#include "whole_game/match_areas.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <functional>

#include "cartridge.h"
#include "whole_game/game_state.h"

namespace zbc::test::whole_game {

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
// compared with the fixture, and the pieces themselves with their
// pictures drawn from the same records (well_pictures.h). The stack of a field is left out column by column, from the
// column's highest cell down to its lowest, so that rows moving down as
// complete rows go stay inside it.
namespace pieces {
int field_left(uint32_t side) { return side == 0 ? 34 : 206; }

int32_t word_of(const GuestMemoryReader& m, uint32_t vram) { return int32_t(m.u32(vram).value_or(0)); }

float float_of(const GuestMemoryReader& m, uint32_t vram) {
    return std::bit_cast<float>(m.u32(vram).value_or(0x3F800000));
}

std::string shape_cells(const GuestMemoryReader& m, uint32_t table, int kind, int rotation) {
    const uint32_t rotations = m.u32(table + 4 * uint32_t(kind)).value_or(0);
    const uint32_t shape = rotations == 0 ? 0 : m.u32(rotations + 4 * uint32_t(rotation)).value_or(0);
    return shape == 0 ? std::string() : m.bytes(shape, shape_size * shape_size).value_or(std::string());
}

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
                    shape_box(next, next_left[side], next_top + shake, preview_cell));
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

// An active actor of one of the kinds, as its list holds it.
struct ActorRecord {
    uint32_t side, index;
    uint8_t kind;
    std::string bytes;
    uint16_t half(uint32_t offset) const { return uint16_t(uint8_t(bytes[offset]) << 8 | uint8_t(bytes[offset + 1])); }
};

// The active actors that a test of their records picks.
std::vector<ActorRecord> active_actors(const GuestMemoryReader& m,
                                       const std::function<bool(const std::string& actor)>& picked) {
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
            if (actor[guest::actor_active] != 0 && picked(actor)) {
                found.push_back({side, i, uint8_t(actor[guest::actor_kind]), actor});
            }
        }
    }
    return found;
}

std::vector<ActorRecord> active_actors(const GuestMemoryReader& m, std::initializer_list<uint8_t> kinds) {
    return active_actors(m, [&](const std::string& actor) {
        return std::find(kinds.begin(), kinds.end(), uint8_t(actor[guest::actor_kind])) != kinds.end();
    });
}

std::string side_name(uint32_t side) { return side == 0 ? "the left side's" : "the right side's"; }

// Where a background record's frame rectangle (s10.2 and u10.2 pixels)
// lies, with its last column and row.
Box frame_box(const std::string& record) {
    const auto half = [&](uint32_t offset) { return uint16_t(uint8_t(record[offset]) << 8 | uint8_t(record[offset + 1])); };
    const int x = int16_t(half(frame_x)) / 4, y = int16_t(half(frame_y)) / 4;
    Box box;
    box.take_in(x, y, x + half(frame_width) / 4 + 1, y + half(frame_height) / 4 + 1);
    return box;
}

void add_moving_actors(std::vector<IgnoredArea>& areas, const GuestMemoryReader& m) {
    for (const ActorRecord& actor : active_actors(m, {breathing_character_kind, dropped_picture_kind})) {
        const Box box = frame_box(actor.bytes);
        add(areas,
            side_name(actor.side) +
                (actor.kind == dropped_picture_kind ? " picture dropped by a lock, actor " : breathing_area_name) +
                std::to_string(actor.index),
            box);
    }
}

constexpr uint32_t image_x = 0x00, image_y = 0x08, image_flip = 0x1A, scale_height = 0x1E, frame_loaded = 0x6E;
constexpr uint32_t stage_id = 0x801D7B86;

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
        frame.tlut = cartridge::stage_characters_tlut(frame.stage);
        frames.push_back(frame);
    }
    return frames;
}

// A background record that draws: visible, of a kind that draws.
constexpr uint32_t draw_kind = 0x2A, layer = 0x2D, visible = 0x2E, bg_record_size = 0x30;
constexpr uint8_t drawing_kinds = 3;

bool drawing(const std::string& record) {
    return uint8_t(record[draw_kind]) < drawing_kinds && record[visible] != 0;
}

std::vector<IgnoredArea> drawn_after_the_fields(const GuestMemoryReader& m) {
    std::vector<IgnoredArea> boxes;
    const auto add_box = [&](const std::string& name, const std::string& record) {
        const Box box = frame_box(record);
        if (!box.empty()) {
            boxes.push_back({name, box.left, box.top, box.right, box.bottom});
        }
    };
    // Layer 0 lies behind the fields; 1, 2 and 3 in front of them.
    for (const ActorRecord& actor : active_actors(m, [](const std::string& actor) {
             return uint8_t(actor[layer]) != 0 && uint8_t(actor[layer]) <= 3 && drawing(actor);
         })) {
        add_box(side_name(actor.side) + " actor " + std::to_string(actor.index) + " (kind " +
                    std::to_string(actor.kind) + ", layer " + std::to_string(uint8_t(actor.bytes[layer])) + ")",
                actor.bytes);
    }
    // The two background objects queued after the fields while their
    // flag is set.
    constexpr uint32_t queued_by_flag = 0x2B;
    for (uint32_t object : {0x801D9908u, 0x801D9978u}) {
        const std::string record = m.bytes(object, bg_record_size).value_or("");
        if (record.size() == bg_record_size && record[queued_by_flag] != 0 && drawing(record)) {
            char name[48];
            std::snprintf(name, sizeof name, "the background object at 0x%08X", object);
            add_box(name, record);
        }
    }
    // The four panel records: unless both players play the two-player
    // variant, the first (the centre panel's background) always, the last
    // (the clock's badge) while one plays variant 0 and the other two unless
    // both players have joined; in the two-player variant each human
    // player's, by its side.
    bool queued[4] = {};
    bool two_player = true;
    for (uint32_t player : guest::players) {
        two_player = two_player && byte_of(m, player + player_type) == 2;
    }
    for (uint32_t player : guest::players) {
        const uint8_t flags = byte_of(m, player + guest::flags);
        if (two_player) {
            queued[flags & 1] = queued[flags & 1] || (flags & 0x80) == 0;
        } else {
            queued[0] = true;
            queued[3] = queued[3] || byte_of(m, player + player_type) == 0;
            queued[1] = queued[2] = queued[1] || byte_of(m, player) == 0;
        }
    }
    constexpr uint32_t panels = 0x801D53C0, record_size = 112;
    const GuestBlock records = GuestBlock::read(m, panels, 4 * record_size);
    for (uint32_t k = 0; k < 4; k++) {
        const std::string record = records.part(record_size * k, bg_record_size).bytes();
        if (queued[k] && record.size() == bg_record_size && drawing(record)) {
            add_box("panel record " + std::to_string(k), record);
        }
    }
    return boxes;
}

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
                shape_box(shape, centre_left + word_of(m, preview_offsets + 8 * uint32_t(k)),
                          centre_top + word_of(m, preview_offsets + 8 * uint32_t(k) + 4), preview_cell));
        }
    }
    return areas;
}

// The blur around the places an unseen mask may name, stated apart from
// `blur` so that random areas grown past it leave pixels of no reason.
constexpr int unseen_margin = 2;

IgnoredArea grown_by(IgnoredArea area, int by) {
    return {area.name, area.left - by, area.top - by, area.right + by, area.bottom + by};
}

std::vector<UnseenReason> unseen_reasons(const std::vector<IgnoredArea>& breathing) {
    std::vector<UnseenReason> reasons;
    // First, as a breathing character stands over its well's upper rows
    // in every shot, where the stack seldom reaches.
    for (const IgnoredArea& rectangle : breathing) {
        reasons.push_back({rectangle.name + "'s rectangle", {grown_by(rectangle, unseen_margin)}});
    }
    for (uint32_t side = 0; side < 2; side++) {
        const int left = side == 0 ? 89 : 206;
        reasons.push_back({std::string(side == 0 ? "the left" : "the right") + " next-piece box",
                           {grown_by({"", left, 51, left + preview_cell * shape_size, 51 + preview_cell * shape_size},
                                    unseen_margin)}});
    }
    // The cartridge's offsets of the centre panel's pieces lie within -5..0
    // across and -2..2 down.
    reasons.push_back({"the centre panel's next-piece box",
                       {grown_by({"", 148 - 5, 72 - 2, 148 + preview_cell * shape_size, 72 + 2 + preview_cell * shape_size},
                                unseen_margin)}});
    // The next pieces' boxes reach into the wells' upper rows: named
    // before them.
    for (uint32_t side = 0; side < 2; side++) {
        const std::string name = side == 0 ? "the left" : "the right";
        const IgnoredArea inside{name + " well", field_left(side), piece_top, field_left(side) + cell * 10, field_bottom};
        reasons.push_back({inside.name, {inside}});
        reasons.push_back({inside.name + "'s margin", {grown_by(inside, unseen_margin)}});
    }
    return reasons;
}

IgnoredArea well(uint32_t side) {
    const int top = field_bottom - cell * (last_drawn_row - first_drawn_row + 1);
    return {std::string(side == 0 ? "the left" : "the right") + " field's well", field_left(side) - blur, top - blur,
            field_left(side) + cell * 10 + blur, field_bottom + blur};
}
} // namespace pieces

} // namespace zbc::test::whole_game
