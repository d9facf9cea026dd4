#include "display_list.h"

#include <gtest/gtest.h>

#include <ostream>

#include "recomp.h"

namespace zbc::test {

namespace {

using Fields = std::map<std::string, int64_t>;
using Decoder = void (*)(uint32_t w0, uint32_t w1, Fields& fields);

uint32_t bits(uint32_t word, unsigned shift, unsigned width) {
    return (word >> shift) & ((1u << width) - 1);
}

int64_t signed16(uint32_t value) {
    return (int16_t)(uint16_t)value;
}

void no_fields(uint32_t, uint32_t, Fields&) {}

void address(uint32_t, uint32_t w1, Fields& f) {
    f["address"] = w1;
}

void colour(uint32_t, uint32_t w1, Fields& f) {
    f["r"] = bits(w1, 24, 8);
    f["g"] = bits(w1, 16, 8);
    f["b"] = bits(w1, 8, 8);
    f["a"] = bits(w1, 0, 8);
}

// Rectangle corners in 10.2 fixed point: lower right in w0, upper left in w1.
// The x and y fields are in quarter pixels.
void rectangle(uint32_t w0, uint32_t w1, Fields& f) {
    f["xh"] = bits(w0, 12, 12);
    f["yh"] = bits(w0, 0, 12);
    f["xl"] = bits(w1, 12, 12);
    f["yl"] = bits(w1, 0, 12);
    f["tile"] = bits(w1, 24, 3);
}

void other_mode(uint32_t w0, uint32_t w1, Fields& f) {
    f["shift"] = bits(w0, 8, 8);
    f["length"] = bits(w0, 0, 8);
    f["value"] = w1;
}

void combine(uint32_t w0, uint32_t w1, Fields& f) {
    f["high"] = bits(w0, 0, 24);
    f["low"] = w1;
}

void texture_image(uint32_t w0, uint32_t w1, Fields& f) {
    f["format"] = bits(w0, 21, 3);
    f["size"] = bits(w0, 19, 2);
    f["width"] = bits(w0, 0, 12) + 1;
    f["address"] = w1;
}

void set_tile(uint32_t w0, uint32_t w1, Fields& f) {
    f["format"] = bits(w0, 21, 3);
    f["size"] = bits(w0, 19, 2);
    f["line"] = bits(w0, 9, 9);
    f["tmem"] = bits(w0, 0, 9);
    f["tile"] = bits(w1, 24, 3);
    f["palette"] = bits(w1, 20, 4);
}

// Load block, load tile, load palette and tile size share one layout.
void tile_span(uint32_t w0, uint32_t w1, Fields& f) {
    f["sl"] = bits(w0, 12, 12);
    f["tl"] = bits(w0, 0, 12);
    f["tile"] = bits(w1, 24, 3);
    f["sh"] = bits(w1, 12, 12);
    f["th"] = bits(w1, 0, 12);
}

void texture_coordinates(uint32_t, uint32_t w1, Fields& f) {
    f["s"] = signed16(w1 >> 16);
    f["t"] = signed16(w1);
}

void texture_steps(uint32_t, uint32_t w1, Fields& f) {
    f["dsdx"] = signed16(w1 >> 16);
    f["dtdy"] = signed16(w1);
}

void object_load(uint32_t w0, uint32_t w1, Fields& f) {
    f["flags"] = bits(w0, 0, 24);
    f["address"] = w1;
}

void set_object_render_mode(uint32_t, uint32_t w1, Fields& f) {
    f["mode"] = w1;
}

void colour_image(uint32_t w0, uint32_t w1, Fields& f) {
    f["format"] = bits(w0, 21, 3);
    f["size"] = bits(w0, 19, 2);
    f["width"] = bits(w0, 0, 12) + 1;
    f["address"] = w1;
}

void fill_colour(uint32_t, uint32_t w1, Fields& f) {
    f["value"] = w1;
}

// The matrix command of the F3DEX family: parameter bits (1 projection, 2
// load, 4 push) and the matrix's byte length.
void matrix(uint32_t w0, uint32_t w1, Fields& f) {
    f["projection"] = bits(w0, 16, 1);
    f["load"] = bits(w0, 17, 1);
    f["push"] = bits(w0, 18, 1);
    f["length"] = bits(w0, 0, 16);
    f["address"] = w1;
}

void move_word(uint32_t w0, uint32_t w1, Fields& f) {
    f["offset"] = bits(w0, 8, 16);
    f["index"] = bits(w0, 0, 8);
    f["value"] = w1;
}

struct CommandKind {
    const char* name;
    Decoder decode;
};

// The low opcodes mean different commands in the two microcodes the game
// uses: the 2D sprite set and the 3D set of the frame's own lists.
const std::map<uint8_t, CommandKind>& sprite_commands() {
    static const std::map<uint8_t, CommandKind> kinds = {
        {0x01, {"background_1cycle", address}},
        {0x02, {"background_copy", address}},
        {0x04, {"object_sprite", address}},
        {0x05, {"object_matrix", object_load}},
        {0x06, {"display_list", address}},
    };
    return kinds;
}

const std::map<uint8_t, CommandKind>& frame_commands() {
    static const std::map<uint8_t, CommandKind> kinds = {
        {0x01, {"matrix", matrix}},
        {0x06, {"display_list", address}},
    };
    return kinds;
}

// Indexed by opcode; later graphics routines add the commands they write.
const std::map<uint8_t, CommandKind>& command_kinds() {
    static const std::map<uint8_t, CommandKind> kinds = {
        {0xB1, {"object_render_mode", set_object_render_mode}},
        {0xB3, {"texture_steps", texture_steps}},
        {0xB4, {"texture_coordinates", texture_coordinates}},
        {0xB8, {"end_display_list", no_fields}},
        {0xB9, {"set_other_mode_l", other_mode}},
        {0xBA, {"set_other_mode_h", other_mode}},
        {0xBC, {"move_word", move_word}},
        {0xC1, {"object_load_texture", object_load}},
        {0xE4, {"texture_rectangle", rectangle}},
        {0xE6, {"load_sync", no_fields}},
        {0xE7, {"pipe_sync", no_fields}},
        {0xE8, {"tile_sync", no_fields}},
        {0xE9, {"full_sync", no_fields}},
        {0xF0, {"load_palette", tile_span}},
        {0xF2, {"tile_size", tile_span}},
        {0xF3, {"load_block", tile_span}},
        {0xF5, {"set_tile", set_tile}},
        {0xF6, {"fill_rectangle", rectangle}},
        {0xF7, {"fill_colour", fill_colour}},
        {0xFA, {"primitive_colour", colour}},
        {0xFC, {"combine", combine}},
        {0xFD, {"texture_image", texture_image}},
        {0xFF, {"colour_image", colour_image}},
    };
    return kinds;
}

} // namespace

int64_t DisplayCommand::operator[](const std::string& field) const {
    auto found = fields.find(field);
    if (found == fields.end()) {
        ADD_FAILURE() << "command " << name << " has no field " << field;
        return 0;
    }
    return found->second;
}

DisplayCommand decode_display_command(uint32_t w0, uint32_t w1, CommandSet set) {
    DisplayCommand command;
    command.w0 = w0;
    command.w1 = w1;
    command.opcode = (uint8_t)(w0 >> 24);
    const auto& low = set == CommandSet::sprites ? sprite_commands() : frame_commands();
    auto kind = low.find(command.opcode);
    if (kind == low.end()) {
        kind = command_kinds().find(command.opcode);
    }
    if (kind == command_kinds().end()) {
        command.name = "unknown";
        return command;
    }
    command.name = kind->second.name;
    kind->second.decode(w0, w1, command.fields);
    return command;
}

std::vector<DisplayCommand> read_display_list(const uint8_t* rdram, uint32_t begin, uint32_t end, CommandSet set) {
    std::vector<DisplayCommand> commands;
    for (uint32_t at = begin; at + 8 <= end; at += 8) {
        commands.push_back(
            decode_display_command(recomp::guest_read_u32(rdram, at), recomp::guest_read_u32(rdram, at + 4), set));
    }
    return commands;
}

std::vector<std::string> command_names(const std::vector<DisplayCommand>& commands) {
    std::vector<std::string> names;
    for (const DisplayCommand& command : commands) {
        names.push_back(command.name);
    }
    return names;
}

std::vector<TextureRectangle> texture_rectangles(const std::vector<DisplayCommand>& commands) {
    std::vector<TextureRectangle> rectangles;
    for (size_t i = 0; i < commands.size(); i++) {
        if (commands[i].name != "texture_rectangle") {
            continue;
        }
        if (i + 2 >= commands.size() || commands[i + 1].name != "texture_coordinates" ||
            commands[i + 2].name != "texture_steps") {
            ADD_FAILURE() << "texture rectangle " << rectangles.size() << " lacks its coordinates or steps";
            continue;
        }
        const DisplayCommand& r = commands[i];
        rectangles.push_back({r["xl"], r["yl"], r["xh"], r["yh"], r["tile"], commands[i + 1]["s"],
                              commands[i + 1]["t"], commands[i + 2]["dsdx"], commands[i + 2]["dtdy"]});
    }
    return rectangles;
}

void PrintTo(const FillRectangle& r, std::ostream* out) {
    *out << "fill (" << r.x << ", " << r.y << ")-(" << r.x_end << ", " << r.y_end << ") in quarter pixels";
}

std::vector<FillRectangle> fill_rectangles(const std::vector<DisplayCommand>& commands) {
    std::vector<FillRectangle> rectangles;
    for (const DisplayCommand& command : commands) {
        if (command.name == "fill_rectangle") {
            rectangles.push_back({command["xl"], command["yl"], command["xh"], command["yh"]});
        }
    }
    return rectangles;
}

} // namespace zbc::test
