// Reads the 64-bit commands that translated routines append to a display
// list in guest memory back as named commands with their fields, so tests
// state what was drawn (a fill rectangle from (0, 0) to (320, 240)) rather
// than raw words.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace zbc::test {

struct DisplayCommand {
    uint32_t w0 = 0, w1 = 0;
    uint8_t opcode = 0;
    // "unknown" for an opcode the reader has no entry for.
    std::string name;
    std::map<std::string, int64_t> fields;

    // The named field; a field the command does not have fails the test.
    int64_t operator[](const std::string& field) const;
};

// The low opcodes name different commands in the 2D sprite microcode and in
// the 3D microcode of the frame's own lists (opcode 01 is a background in one,
// a matrix in the other); the commands from B1 up are shared.
enum class CommandSet { sprites, frame };

// Decodes one command.
DisplayCommand decode_display_command(uint32_t w0, uint32_t w1, CommandSet set = CommandSet::sprites);

// The commands from guest address begin up to (not including) end, 8 bytes
// each, words in guest byte order.
std::vector<DisplayCommand> read_display_list(const uint8_t* rdram, uint32_t begin, uint32_t end,
                                              CommandSet set = CommandSet::sprites);

// The names of the commands, in order.
std::vector<std::string> command_names(const std::vector<DisplayCommand>& commands);

// A texture rectangle of the 2D command set with the two commands that carry
// its texture coordinates: corners in quarter pixels (x, y upper left; x_end,
// y_end lower right), s and t in 10.5 fixed point, steps in 5.10.
struct TextureRectangle {
    int64_t x, y, x_end, y_end;
    int64_t tile;
    int64_t s, t;
    int64_t dsdx, dtdy;
};

// Every texture rectangle of the list, in order; a rectangle not followed by
// its coordinates and steps fails the test.
std::vector<TextureRectangle> texture_rectangles(const std::vector<DisplayCommand>& commands);

// A fill rectangle's corners in quarter pixels (x, y upper left; x_end,
// y_end lower right).
struct FillRectangle {
    int64_t x, y, x_end, y_end;
    bool operator==(const FillRectangle&) const = default;
};
void PrintTo(const FillRectangle& rectangle, std::ostream* out);

// Every fill rectangle of the list, in order.
std::vector<FillRectangle> fill_rectangles(const std::vector<DisplayCommand>& commands);

} // namespace zbc::test
