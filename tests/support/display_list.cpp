#include "display_list.h"

#include <gtest/gtest.h>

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

struct CommandKind {
    const char* name;
    Decoder decode;
};

// Indexed by opcode; later graphics routines add the commands they write.
const std::map<uint8_t, CommandKind>& command_kinds() {
    static const std::map<uint8_t, CommandKind> kinds = {
        {0x01, {"background_1cycle", address}},
        {0x02, {"background_copy", address}},
        {0x04, {"object_sprite", address}},
        {0x05, {"object_matrix", object_load}},
        {0x06, {"display_list", address}},
        {0xB1, {"object_render_mode", set_object_render_mode}},
        {0xB3, {"texture_steps", texture_steps}},
        {0xB4, {"texture_coordinates", texture_coordinates}},
        {0xB9, {"set_other_mode_l", other_mode}},
        {0xBA, {"set_other_mode_h", other_mode}},
        {0xC1, {"object_load_texture", object_load}},
        {0xE4, {"texture_rectangle", rectangle}},
        {0xE6, {"load_sync", no_fields}},
        {0xE7, {"pipe_sync", no_fields}},
        {0xE8, {"tile_sync", no_fields}},
        {0xF0, {"load_palette", tile_span}},
        {0xF2, {"tile_size", tile_span}},
        {0xF3, {"load_block", tile_span}},
        {0xF5, {"set_tile", set_tile}},
        {0xF6, {"fill_rectangle", rectangle}},
        {0xFA, {"primitive_colour", colour}},
        {0xFC, {"combine", combine}},
        {0xFD, {"texture_image", texture_image}},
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

DisplayCommand decode_display_command(uint32_t w0, uint32_t w1) {
    DisplayCommand command;
    command.w0 = w0;
    command.w1 = w1;
    command.opcode = (uint8_t)(w0 >> 24);
    auto kind = command_kinds().find(command.opcode);
    if (kind == command_kinds().end()) {
        command.name = "unknown";
        return command;
    }
    command.name = kind->second.name;
    kind->second.decode(w0, w1, command.fields);
    return command;
}

std::vector<DisplayCommand> read_display_list(const uint8_t* rdram, uint32_t begin, uint32_t end) {
    std::vector<DisplayCommand> commands;
    for (uint32_t at = begin; at + 8 <= end; at += 8) {
        commands.push_back(
            decode_display_command(recomp::guest_read_u32(rdram, at), recomp::guest_read_u32(rdram, at + 4)));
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

} // namespace zbc::test
