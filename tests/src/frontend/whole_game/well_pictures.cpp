#include "whole_game/well_pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "whole_game/fixtures.h"
#include "whole_game/game_state.h"
#include "whole_game/match_sprites.h"

namespace zbc::test::whole_game::well_pictures {

namespace {

constexpr uint32_t tlut_colours = 256;

} // namespace

bool Texture::complete() const {
    const size_t texels = size_t(std::max(width, 0)) * size_t(std::max(height, 0));
    return texels != 0 && (indices.empty() ? colours.size() == texels
                                           : indices.size() == texels && colours.size() == tlut_colours);
}

uint16_t Texture::colour(int s, int t) const {
    const size_t texel = size_t(((t % height) + height) % height) * size_t(width) + size_t(((s % width) + width) % width);
    return indices.empty() ? colours[texel] : colours[indices[texel]];
}

const Texture* Textures::of(Source source) const {
    switch (source) {
    case Source::cells:
        return &cells;
    case Source::piece:
        return &piece;
    case Source::marked_0:
    case Source::marked_1:
    case Source::marked_2:
        return &marked[int(source) - int(Source::marked_0)];
    case Source::well:
        return &well;
    case Source::white:
        break;
    }
    return nullptr;
}

namespace {

// Where the game keeps what the pieces are drawn with: the settled cells'
// texture (32x64, loaded whole for the field; its upper 32x32 for the next
// pieces) and TLUT, the piece's (32x48), the tables of the complete rows'
// images and TLUTs by the step of their clear (32x32 each), the well's
// picture (32x32 RGBA5551), the cell pictures' tile origins and the flash
// rows of the special pieces and of their shadows.
constexpr uint32_t cell_image = 0x8007F568, cell_tlut = 0x8007F970;
constexpr uint32_t piece_image = 0x8007FA48, piece_tlut = 0x80080050;
constexpr uint32_t marked_images = 0x800813E0, marked_tluts = 0x800813EC;
constexpr uint32_t well_image = 0x80281000;
constexpr uint32_t tile_origins = 0x8007C20C, piece_flash = 0x800813D0, shadow_flash = 0x800813D8;
// Cell pictures are the low five bits of a cell.
constexpr int pictures = 31;

std::vector<uint16_t> halfwords(const GuestBytes& read, uint32_t vram, uint32_t count) {
    const std::string bytes = read(vram, 2 * count).value_or("");
    std::vector<uint16_t> values;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        values.push_back(uint16_t(uint8_t(bytes[i]) << 8 | uint8_t(bytes[i + 1])));
    }
    return values;
}

uint32_t word(const GuestBytes& read, uint32_t vram) {
    const std::string bytes = read(vram, 4).value_or("");
    uint32_t value = 0;
    for (size_t i = 0; i < 4 && i < bytes.size(); i++) {
        value |= uint32_t(uint8_t(bytes[i])) << (24 - 8 * i);
    }
    return bytes.size() == 4 ? value : 0;
}

Texture indexed(const GuestBytes& read, uint32_t image, uint32_t tlut, int width, int height) {
    const std::string bytes = read(image, uint32_t(width * height)).value_or("");
    return {width, height, std::vector<uint8_t>(bytes.begin(), bytes.end()), halfwords(read, tlut, tlut_colours)};
}

} // namespace

Textures read_textures(const GuestBytes& read) {
    Textures textures;
    textures.cells = indexed(read, cell_image, cell_tlut, 32, 64);
    textures.piece = indexed(read, piece_image, piece_tlut, 32, 48);
    for (uint32_t step = 0; step < 3; step++) {
        textures.marked[step] =
            indexed(read, word(read, marked_images + 4 * step), word(read, marked_tluts + 4 * step), 32, 32);
    }
    textures.well = {32, 32, {}, halfwords(read, well_image, 32 * 32)};
    const std::string origins = read(tile_origins, 2 * pictures).value_or("");
    for (size_t i = 0; i + 1 < origins.size(); i += 2) {
        textures.tile_s.push_back(int8_t(origins[i]));
        textures.tile_t.push_back(int8_t(origins[i + 1]));
    }
    const std::string flashes = read(piece_flash, 16).value_or(std::string(16, '\0'));
    for (int f = 0; f < 8 && size_t(8 + f) < flashes.size(); f++) {
        textures.piece_flash[f] = int8_t(flashes[size_t(f)]);
        textures.shadow_flash[f] = int8_t(flashes[size_t(8 + f)]);
    }
    static_assert(shadow_flash == piece_flash + 8);
    return textures;
}

Textures read_textures(const GuestMemoryReader& m) {
    return read_textures([&m](uint32_t vram, uint32_t count) { return m.bytes(vram, count); });
}

Textures cartridge_textures(const cartridge::Cartridge& rom) {
    static_assert(well_image == cartridge::well_picture_vram);
    const std::vector<uint8_t>& image = rom.image();
    return read_textures([&](uint32_t vram, uint32_t count) -> std::optional<std::string> {
        uint32_t from = 0;
        if (vram >= well_image && vram - well_image < 2 * 32 * 32) {
            from = cartridge::well_picture_rom + (vram - well_image);
        } else if (vram >= cartridge::Cartridge::code_vram &&
                   vram - cartridge::Cartridge::code_vram < cartridge::Cartridge::boot_copy_size) {
            from = cartridge::Cartridge::rom_of_vram(vram);
        } else {
            return std::nullopt;
        }
        if (size_t(from) + count > image.size()) {
            return std::nullopt;
        }
        return std::string(image.begin() + from, image.begin() + from + count);
    });
}

namespace {

// The first place where a texture differs from the cartridge's: a texel's
// index or colour, a TLUT entry, or the texture given only in part.
std::string texture_difference(const char* name, const Texture& memory, const Texture& rom) {
    char text[240];
    if (!memory.complete() || memory.width != rom.width || memory.height != rom.height ||
        memory.indices.size() != rom.indices.size() || memory.colours.size() != rom.colours.size()) {
        std::snprintf(text, sizeof text, "%s: the memory gave %zu indices and %zu colours of %dx%d, the cartridge %zu "
                      "and %zu of %dx%d", name, memory.indices.size(), memory.colours.size(), memory.width,
                      memory.height, rom.indices.size(), rom.colours.size(), rom.width, rom.height);
        return text;
    }
    const size_t texels = size_t(rom.width) * size_t(rom.height);
    for (size_t i = 0; i < texels && !rom.indices.empty(); i++) {
        if (memory.indices[i] != rom.indices[i]) {
            std::snprintf(text, sizeof text, "%s: texel (%zu, %zu) is colour %u where the cartridge's is colour %u",
                          name, i % size_t(rom.width), i / size_t(rom.width), memory.indices[i], rom.indices[i]);
            return text;
        }
    }
    for (size_t i = 0; i < rom.colours.size(); i++) {
        if (memory.colours[i] != rom.colours[i]) {
            if (rom.indices.empty()) {
                std::snprintf(text, sizeof text, "%s: texel (%zu, %zu) is 0x%04X where the cartridge's is 0x%04X", name,
                              i % size_t(rom.width), i / size_t(rom.width), memory.colours[i], rom.colours[i]);
            } else {
                std::snprintf(text, sizeof text, "%s: TLUT colour %zu is 0x%04X where the cartridge's is 0x%04X", name,
                              i, memory.colours[i], rom.colours[i]);
            }
            return text;
        }
    }
    return "";
}

} // namespace

std::string texture_differences(const Textures& memory, const Textures& rom) {
    std::vector<std::string> found;
    const auto note = [&](const std::string& difference) {
        if (!difference.empty()) {
            found.push_back(difference);
        }
    };
    note(texture_difference("the settled cells' texture", memory.cells, rom.cells));
    note(texture_difference("the piece's texture", memory.piece, rom.piece));
    static const char* const marked_names[3] = {"the complete rows' first texture", "the complete rows' second texture",
                                                "the complete rows' third texture"};
    for (int step = 0; step < 3; step++) {
        note(texture_difference(marked_names[step], memory.marked[step], rom.marked[step]));
    }
    note(texture_difference("the well's picture", memory.well, rom.well));
    if (memory.tile_s != rom.tile_s || memory.tile_t != rom.tile_t) {
        std::string text = "the cell pictures' tile origins";
        for (size_t k = 0; k < std::max(memory.tile_s.size(), rom.tile_s.size()); k++) {
            const bool same = k < memory.tile_s.size() && k < rom.tile_s.size() && memory.tile_s[k] == rom.tile_s[k] &&
                              memory.tile_t[k] == rom.tile_t[k];
            if (!same) {
                text += ": picture " + std::to_string(k + 1) + "'s differs";
                break;
            }
        }
        found.push_back(text);
    }
    for (int f = 0; f < 8; f++) {
        if (memory.piece_flash[f] != rom.piece_flash[f] || memory.shadow_flash[f] != rom.shadow_flash[f]) {
            found.push_back("the special pieces' flash rows: those of flash frame " + std::to_string(f) + " differ");
            break;
        }
    }
    std::string all;
    for (const std::string& each : found) {
        all += (all.empty() ? "" : "; ") + each;
    }
    return all;
}

void expect_the_cartridges_textures(const std::string& moment, const Textures& memory) {
    static const Textures cartridge = cartridge_textures(cartridge::build_cartridge());
    const std::string differences = texture_differences(memory, cartridge);
    EXPECT_EQ(differences, "") << "the " << moment << ": the textures the pieces' pictures are drawn with, as the "
                               << "game's memory held them at the moment's first look, differ from the cartridge's";
}

namespace {

using pieces::cell;
using pieces::field_bottom;
using pieces::field_columns;
using pieces::first_column;
using pieces::first_drawn_row;
using pieces::last_drawn_row;
using pieces::shape_size;

constexpr int field_width = 10 * cell;
// The well's picture covers the visible rows, from 72 down to the floor,
// and starts 4 texels into its texture.
constexpr int well_top = 72, well_s = 4;
// Cells of a field: bit 7 marks a complete row, bit 6 one being removed,
// the low five bits are the cell's picture.
constexpr uint8_t marked_bit = 0x80, removing_bit = 0x40, picture_bits = 0x1F;
// The next pieces draw each 8x8 tile into 5x5 pixels.
constexpr uint16_t preview_step = 0x0666;
// The last row a shadow descends to: the floor stops every piece above it.
constexpr int last_field_row = 27;

// The flash row of the special pieces at a frame, each of the 8 rows
// shown for 4 frames.
int flash_frame(uint16_t frame) { return (frame & 0x1F) >> 2; }

Rect cell_rect(Source source, Rect::Part part, int tile, int left, int top, int right, int bottom, int column,
               int row) {
    Rect rect;
    rect.source = source;
    rect.part = part;
    rect.tile = uint8_t(tile);
    rect.left = int16_t(left), rect.top = int16_t(top), rect.right = int16_t(right), rect.bottom = int16_t(bottom);
    rect.column = int8_t(column), rect.row = int8_t(row);
    return rect;
}

void add_textured_field(std::vector<Rect>& rects, const Side& side, int x0) {
    const int h = field_bottom + side.shake;
    const Source marked = Source(int(Source::marked_0) + (side.clear_stage <= 11 ? side.clear_stage / 4 : 2));
    for (int r = last_drawn_row; r >= first_drawn_row; r--) {
        const int c = cell * (last_drawn_row - r);
        // A row takes the complete rows' texture when its first cell is
        // marked, whatever its other cells carry.
        const bool marked_row = (uint8_t(side.cells[size_t(field_columns * r + first_column)]) & marked_bit) != 0;
        const int bottom = int(float(h) - float(c) * side.scale), top = int(float(h) - float(c + cell) * side.scale);
        for (int n = 0; n < 10; n++) {
            const uint8_t value = uint8_t(side.cells[size_t(field_columns * r + first_column + n)]);
            if (value == 0 || (value & removing_bit) != 0 || ((value & marked_bit) != 0 && (value & picture_bits) == 0)) {
                continue;
            }
            rects.push_back(cell_rect(marked_row ? marked : Source::cells, Rect::Part::stack, value & picture_bits,
                                      x0 + cell * n, top, x0 + cell * (n + 1), bottom, n, r - first_drawn_row));
        }
    }
}

// The flat field: each cell a white fill rectangle, which the fill mode
// draws with its right and bottom edges; complete rows slide sideways and
// vanish past the field's edges.
void add_flat_field(std::vector<Rect>& rects, const Side& side, int x0) {
    const int shift = int(side.marked_shift);
    for (int r = last_drawn_row; r >= first_drawn_row; r--) {
        const int c = cell * (last_drawn_row - r);
        const int bottom = int(float(field_bottom) - float(c) * side.scale),
                  top = int(float(field_bottom) - float(c + cell) * side.scale);
        for (int n = 0; n < 10; n++) {
            const uint8_t value = uint8_t(side.cells[size_t(field_columns * r + first_column + n)]);
            if (value == 0 || value == marked_bit || (value & removing_bit) != 0) {
                continue;
            }
            int left = x0 + cell * n;
            if ((value & marked_bit) != 0) {
                if (cell * n + shift > field_width - 1 || cell * n + cell + shift <= 0) {
                    continue;
                }
                left += shift;
            }
            rects.push_back(cell_rect(Source::white, Rect::Part::stack, 0, left, top, left + cell + 1, bottom + 1, n,
                                      r - first_drawn_row));
        }
    }
}

// The piece's cells with its shape's row 0 at row v: the piece leaves out
// the rows above the field's top; its shadow draws every row.
void add_shape(std::vector<Rect>& rects, const Side& side, int x0, int v, Rect::Part part) {
    const bool shadow = part == Rect::Part::shadow;
    for (int i = 0; i < shape_size; i++) {
        if (!shadow && v + i < 0) {
            continue;
        }
        for (int j = 0; j < shape_size; j++) {
            const int8_t value = int8_t(side.shape[size_t(shape_size * i + j)]);
            if (value == 0) {
                continue;
            }
            const int left = x0 + cell * (side.column + j - 2), top = pieces::piece_top + cell * (v + i);
            Rect rect = cell_rect(Source::piece, part, uint8_t(value), left, top, left + cell, top + cell, j, i);
            rect.blend = shadow ? Rect::Blend::shadow : Rect::Blend::opaque;
            // Special pieces flash: their cells take rows further down their
            // texture, the shadow's in the other half of the cycle.
            if (side.special) {
                rect.flash = shadow ? Rect::Flash::shadow : Rect::Flash::piece;
                rect.flash_frame = uint8_t(flash_frame(side.frame));
            }
            rects.push_back(rect);
        }
    }
}

// A next piece's cells 5x5 from (x, y), each from its picture's 8x8 tile;
// the box they take.
pieces::Box add_next_piece(std::vector<Rect>& rects, const std::string& shape, int x, int y) {
    pieces::Box cells;
    for (int i = 0; i < shape_size; i++) {
        for (int j = 0; j < shape_size; j++) {
            const uint8_t value = uint8_t(shape[size_t(shape_size * i + j)]);
            if (value == 0) {
                continue;
            }
            const int left = x + pieces::preview_cell * j, top = y + pieces::preview_cell * i;
            Rect rect = cell_rect(Source::cells, Rect::Part::next_piece, value, left, top, left + pieces::preview_cell,
                                  top + pieces::preview_cell, j, i);
            rect.step = preview_step;
            rects.push_back(rect);
            cells.take_in(left, top, rect.right, rect.bottom);
        }
    }
    return cells;
}

} // namespace

Picture side_picture(const Side& side) {
    Picture picture;
    std::vector<Rect>& rects = picture.rects;
    const int x0 = pieces::field_left(side.side);
    const int top = well_top + side.shake, bottom = field_bottom + side.shake;
    if (side.well_drawn) {
        Rect well = cell_rect(Source::well, Rect::Part::well, 0, x0, top, x0 + field_width, bottom, 0, 0);
        well.s = well_s;
        well.level = side.well_level;
        rects.push_back(well);
    }
    const bool field = side.field_drawn && side.cells.size() == size_t(field_columns * pieces::field_rows);
    if (field) {
        if (side.flat) {
            add_flat_field(rects, side, x0);
        } else {
            add_textured_field(rects, side, x0);
        }
    }
    if (field && side.piece_drawn && side.shape.size() == size_t(shape_size * shape_size)) {
        if (side.shadow_drawn) {
            int landing = side.row;
            while (!pieces::shape_collides(side.shape, side.cells, side.column, landing) && landing <= last_field_row) {
                landing++;
            }
            add_shape(rects, side, x0, landing - 1, Rect::Part::shadow);
        }
        add_shape(rects, side, x0, side.row, Rect::Part::piece);
    }
    if (!rects.empty()) {
        picture.boxes.push_back({side.side == 0 ? "the left well" : "the right well", x0, top, x0 + field_width, bottom});
    }
    if (side.next_drawn && side.next_shape.size() == size_t(shape_size * shape_size)) {
        const int left = pieces::next_left[side.side], next_top = pieces::next_top + side.shake;
        add_next_piece(rects, side.next_shape, left, next_top);
        picture.boxes.push_back({"player " + std::to_string(side.player + 1) + "'s next box", left, next_top,
                                 left + pieces::preview_cell * shape_size, next_top + pieces::preview_cell * shape_size,
                                 true});
    }
    return picture;
}

Picture centre_picture(const std::string& shape, int x, int y) {
    Picture picture;
    if (shape.size() != size_t(shape_size * shape_size)) {
        return picture;
    }
    const pieces::Box cells = add_next_piece(picture.rects, shape, x, y);
    if (!cells.empty()) {
        picture.boxes.push_back({"the centre panel's next box", cells.left, cells.top, cells.right, cells.bottom, true});
    }
    return picture;
}

namespace {

// The fields a side's picture reads lie in its record's first 0xE4 bytes.
constexpr uint32_t record_read = 0xE4;

Side read_side(const GuestMemoryReader& m, uint32_t index, uint16_t frame) {
    using namespace pieces;
    const GuestBlock record = GuestBlock::read(m, guest::players[index], record_read);
    const uint8_t flags = record.u8(guest::flags);
    const bool computer = (flags & 0x80) != 0;
    Side side;
    side.player = index;
    side.side = flags & 1;
    side.flat = (record.u8(flicker) & flat_bit) != 0;
    side.well_drawn = !side.flat;
    side.field_drawn = record.u8(field_drawn) != 0;
    side.piece_drawn = record.u8(piece_drawn) != 0;
    side.shadow_drawn = record.u8(shadow_drawn) != 0;
    side.next_drawn = side.field_drawn && !(computer && record.u8(player_type) == 2);
    side.shake = int8_t(record.u8(guest::field_offset));
    side.scale = std::bit_cast<float>(record.u32(field_scale));
    side.marked_shift = std::bit_cast<float>(record.u32(marked_shift));
    side.well_level = record.u8(well_level);
    side.clear_stage = record.u8(clear_stage);
    side.cells = m.bytes(record.u32(field), field_columns * field_rows).value_or("");
    const int8_t piece_kind = int8_t(record.u8(kind));
    side.shape = shape_cells(m, record.u32(shapes), piece_kind, int8_t(record.u8(rotation)));
    side.column = int32_t(record.u32(column));
    side.row = int32_t(record.u32(row));
    side.special = uint32_t(uint8_t(piece_kind)) - 30 < 4;
    side.frame = frame;
    side.next_shape = shape_cells(m, record.u32(next_shapes), record.u8(next_kind) & 0x7F, 0);
    return side;
}

} // namespace

std::vector<Picture> pictures_of_the_match(const GuestMemoryReader& m) {
    using namespace pieces;
    if (byte_of(m, pause_flag) != 0) {
        return {};
    }
    const uint16_t frame = m.u16(guest::draw_frame_count).value_or(0);
    std::vector<Picture> pictures;
    bool next_shown = false, panel_drawn = false;
    for (uint32_t index = 0; index < 2; index++) {
        const Side side = read_side(m, index, frame);
        pictures.push_back(side_picture(side));
        next_shown = next_shown || side.field_drawn;
        panel_drawn = panel_drawn || byte_of(m, guest::players[index] + player_type) != 2;
    }
    if (next_shown && panel_drawn) {
        // Kind 0 shows its second rotation, upright.
        const int k = byte_of(m, shared_next_kind);
        const GuestBlock offsets = GuestBlock::read(m, preview_offsets + 8 * uint32_t(k), 8);
        pictures.push_back(centre_picture(shape_cells(m, normal_shapes, k, k == 0 ? 1 : 0),
                                          centre_left + int32_t(offsets.u32(0)), centre_top + int32_t(offsets.u32(4))));
    }
    const InFrontOfThePieces in_front = in_front_of_the_pieces(m);
    for (Picture& picture : pictures) {
        picture.covered = in_front.covered;
        picture.sprites = in_front.sprites;
    }
    std::erase_if(pictures, [](const Picture& picture) { return picture.boxes.empty(); });
    return pictures;
}

namespace {

// A landing shadow lets this much of its texel through over what lies
// beneath: the texel's alpha times the primitive alpha 64.
constexpr double shadow_alpha = 64.0 / 255.0;
// The fill colour of a field drawn flat.
constexpr uint16_t white = 0xFFFF;

struct Sampled {
    bool uniform = false;
    uint16_t colour = 0;
    int s = 0, t = 0;
};

// The texel under a point of a rectangle, where every texel within the
// margin (in game pixels) around it is of one colour.
Sampled sample(const Rect& rect, const Textures& textures, double game_x, double game_y, double margin) {
    if (rect.source == Source::white) {
        return {true, white, 0, 0};
    }
    const Texture* texture = textures.of(rect.source);
    const bool tiled = rect.tile != 0;
    if (texture == nullptr || !texture->complete() || (tiled && rect.tile > textures.tile_s.size())) {
        return {};
    }
    int flash = 0;
    if (rect.flash != Rect::Flash::none) {
        flash = (rect.flash == Rect::Flash::piece ? textures.piece_flash : textures.shadow_flash)[rect.flash_frame & 7];
    }
    const double step = rect.step / 1024.0;
    const double s0 = (tiled ? textures.tile_s[rect.tile - 1u] : 0) + rect.s;
    const double t0 = (tiled ? textures.tile_t[rect.tile - 1u] : 0) + rect.t + flash;
    const double u = s0 + (game_x - rect.left) * step, v = t0 + (game_y - rect.top) * step;
    // The far end of a span that reaches a texel's edge lies in the texel
    // before it.
    constexpr double inside = 1e-6;
    const int u_from = int(std::floor(u - margin * step)), u_to = int(std::floor(u + margin * step - inside));
    const int v_from = int(std::floor(v - margin * step)), v_to = int(std::floor(v + margin * step - inside));
    const uint16_t colour = texture->colour(int(std::floor(u)), int(std::floor(v)));
    for (int tv = v_from; tv <= v_to; tv++) {
        for (int tu = u_from; tu <= u_to; tu++) {
            if (texture->colour(tu, tv) != colour) {
                return {};
            }
        }
    }
    return {true, colour, int(std::floor(u)), int(std::floor(v))};
}

} // namespace

std::vector<ExpectedPixel> expected_pixels(const std::vector<Rect>& rects, const Textures& textures, const Box& area,
                                           int scale) {
    const int width = scale * (area.right - area.left), height = scale * (area.bottom - area.top);
    const double margin = margin_pixels / scale;
    std::vector<ExpectedPixel> pixels(size_t(std::max(width, 0)) * size_t(std::max(height, 0)));
    for (size_t i = 0; i < rects.size(); i++) {
        const Rect& rect = rects[i];
        // Every pixel whose surroundings reach into the rectangle.
        const int from_x = std::max(0, int(std::floor((rect.left - margin - area.left) * scale)));
        const int to_x = std::min(width, int(std::ceil((rect.right + margin - area.left) * scale)));
        const int from_y = std::max(0, int(std::floor((rect.top - margin - area.top) * scale)));
        const int to_y = std::min(height, int(std::ceil((rect.bottom + margin - area.top) * scale)));
        for (int y = from_y; y < to_y; y++) {
            const double game_y = area.top + (y + 0.5) / scale;
            if (game_y + margin <= rect.top || game_y - margin >= rect.bottom) {
                continue;
            }
            for (int x = from_x; x < to_x; x++) {
                const double game_x = area.left + (x + 0.5) / scale;
                if (game_x + margin <= rect.left || game_x - margin >= rect.right) {
                    continue;
                }
                ExpectedPixel& pixel = pixels[size_t(y) * size_t(width) + size_t(x)];
                const bool whole = game_x - margin >= rect.left && game_x + margin <= rect.right &&
                                   game_y - margin >= rect.top && game_y + margin <= rect.bottom;
                const Sampled texel = whole ? sample(rect, textures, game_x, game_y, margin) : Sampled{};
                const bool beneath_known = pixel.known;
                ExpectedPixel beneath = pixel;
                pixel = {};
                pixel.rect = int16_t(i);
                if (!texel.uniform || (rect.blend == Rect::Blend::shadow && !beneath_known)) {
                    continue;
                }
                pixel.known = true;
                pixel.s = int16_t(texel.s);
                pixel.t = int16_t(texel.t);
                for (int c = 0; c < 3; c++) {
                    const int channel = widened(texel.colour, 11 - 5 * c);
                    if (rect.blend == Rect::Blend::shadow) {
                        pixel.rgb[c] = uint8_t(std::lround(channel * shadow_alpha + beneath.rgb[c] * (1 - shadow_alpha)));
                    } else {
                        pixel.rgb[c] = uint8_t(std::lround(channel * rect.level / 255.0));
                    }
                }
            }
        }
    }
    return pixels;
}

namespace {

std::string describe(const Rect& rect, const ExpectedPixel& pixel) {
    char text[200];
    switch (rect.part) {
    case Rect::Part::well:
        std::snprintf(text, sizeof text, "the well's picture, texel (%d, %d) at level %u,", pixel.s, pixel.t,
                      rect.level);
        break;
    case Rect::Part::stack:
        std::snprintf(text, sizeof text, "the stack's cell in column %d of row %d (picture %u, texel (%d, %d))",
                      rect.column, rect.row, rect.tile, pixel.s, pixel.t);
        break;
    default: {
        const char* what = rect.part == Rect::Part::shadow ? "the landing shadow's"
                           : rect.part == Rect::Part::piece ? "the piece's"
                                                            : "the next piece's";
        std::snprintf(text, sizeof text, "%s cell in row %d, column %d of its shape (picture %u, texel (%d, %d))%s",
                      what, rect.row, rect.column, rect.tile, pixel.s, pixel.t,
                      rect.part == Rect::Part::shadow ? " over what lies beneath" : "");
        break;
    }
    }
    return text;
}

// The part of the picture a rectangle draws, as a failure names where the
// pixels that differ lie: each cell by its place, the well's picture whole.
std::string part_name(const Rect& rect) {
    char text[120];
    switch (rect.part) {
    case Rect::Part::well:
        return "the well's picture";
    case Rect::Part::stack:
        std::snprintf(text, sizeof text, "the stack's cell in column %d of row %d", rect.column, rect.row);
        break;
    case Rect::Part::shadow:
        std::snprintf(text, sizeof text, "the landing shadow's cell in row %d, column %d of its shape", rect.row,
                      rect.column);
        break;
    case Rect::Part::piece:
        std::snprintf(text, sizeof text, "the piece's cell in row %d, column %d of its shape", rect.row, rect.column);
        break;
    case Rect::Part::next_piece:
        std::snprintf(text, sizeof text, "the next piece's cell in row %d, column %d of its shape", rect.row,
                      rect.column);
        break;
    }
    return text;
}

// The parts that hold pixels that differ, those drawn over the well's
// picture first, each with its count; the well's picture and an effect in
// front last.
std::string parts_text(const std::vector<std::pair<std::string, size_t>>& parts) {
    std::vector<std::pair<std::string, size_t>> ordered = parts;
    const auto behind = [](const std::string& name) {
        return name == "the well's picture" || name == "an effect sprite in front";
    };
    std::stable_sort(ordered.begin(), ordered.end(), [&](const auto& a, const auto& b) {
        return behind(a.first) != behind(b.first) ? !behind(a.first) : a.second > b.second;
    });
    constexpr size_t named = 4;
    std::string text;
    for (size_t i = 0; i < ordered.size() && i < named; i++) {
        text += (i == 0 ? "" : ", ") + ordered[i].first + " (" + std::to_string(ordered[i].second) + ")";
    }
    if (ordered.size() > named) {
        text += " and " + std::to_string(ordered.size() - named) + " more";
    }
    return text;
}

// Counts a compared pixel and its difference; true when it differs.
bool note_compared(BoxCheck& check, const Screenshot& shot, int x, int y, int difference) {
    const uint32_t pixel = uint32_t(y) * uint32_t(shot.width) + uint32_t(x);
    check.pixels.push_back(pixel);
    check.largest_difference = std::max(check.largest_difference, difference);
    if (difference <= pixel_tolerance) {
        return false;
    }
    check.differing_pixels.push_back(pixel);
    check.differing++;
    return true;
}

} // namespace

BoxCheck check_box(const Screenshot& shot, const Picture& picture, const Box& box, const Textures& textures,
                   bool whole) {
    BoxCheck check;
    const int scale = std::max(shot.width / 320, 1);
    const double margin = margin_pixels / scale;
    const std::vector<ExpectedPixel> expected = expected_pixels(picture.rects, textures, box, scale);
    const std::vector<SpriteTexels> sprites = sprite_texels(picture.sprites);
    const int width = scale * (box.right - box.left);
    // The first pixel that differs, and the first that differs where a part
    // is drawn over the well's picture: a cell or a shadow out of place
    // shows first where the well's picture lies beside it, which names the
    // well rather than what moved.
    std::string first_any, first_over;
    std::vector<std::pair<std::string, size_t>> parts;
    const auto count_part = [&](const std::string& name) {
        const auto same = std::find_if(parts.begin(), parts.end(), [&](const auto& p) { return p.first == name; });
        if (same == parts.end()) {
            parts.emplace_back(name, 1);
        } else {
            same->second++;
        }
    };
    for (int y = std::max(0, scale * box.top); y < std::min(shot.height, scale * box.bottom); y++) {
        const double game_y = (y + 0.5) / scale;
        for (int x = std::max(0, scale * box.left); x < std::min(shot.width, scale * box.right); x++) {
            const double game_x = (x + 0.5) / scale;
            if (std::any_of(picture.covered.begin(), picture.covered.end(), [&](const IgnoredArea& a) {
                    return game_x + margin > a.left && game_x - margin < a.right && game_y + margin > a.top &&
                           game_y - margin < a.bottom;
                })) {
                continue;
            }
            const uint8_t* seen = &shot.rgb[(size_t(y) * size_t(shot.width) + size_t(x)) * 3];
            const InFront front = in_front_at(sprites, game_x, game_y);
            if (front.shows == InFront::Shows::unsure) {
                continue;
            }
            if (front.shows == InFront::Shows::colour) {
                if (note_compared(check, shot, x, y, effect_difference(front, seen))) {
                    if (!whole) {
                        return check;
                    }
                    count_part("an effect sprite in front");
                    if (first_any.empty()) {
                        first_any = effect_mismatch(front, x, y, seen);
                    }
                }
                continue;
            }
            const ExpectedPixel& pixel =
                expected[size_t(y - scale * box.top) * size_t(width) + size_t(x - scale * box.left)];
            if (!pixel.known || (picture.rects[size_t(pixel.rect)].part == Rect::Part::next_piece) != box.next_piece) {
                continue;
            }
            int difference = 0;
            for (int c = 0; c < 3; c++) {
                difference = std::max(difference, std::abs(int(seen[c]) - int(pixel.rgb[c])));
            }
            if (note_compared(check, shot, x, y, difference)) {
                if (!whole) {
                    return check;
                }
                const Rect& rect = picture.rects[size_t(pixel.rect)];
                count_part(part_name(rect));
                const bool over = rect.part != Rect::Part::well;
                if (first_any.empty() || (over && first_over.empty())) {
                    char text[400];
                    std::snprintf(text, sizeof text, "screen pixel (%d, %d) is (%d, %d, %d) where %s gives (%d, %d, %d)",
                                  x, y, seen[0], seen[1], seen[2], describe(rect, pixel).c_str(), pixel.rgb[0],
                                  pixel.rgb[1], pixel.rgb[2]);
                    if (first_any.empty()) {
                        first_any = text;
                    }
                    if (over && first_over.empty()) {
                        first_over = text;
                    }
                }
            }
        }
    }
    check.first = first_over.empty() ? first_any : first_over;
    check.parts = parts_text(parts);
    return check;
}

size_t pixels_a_shot(const Box& box) { return box.next_piece ? next_piece_pixels_a_shot : well_pixels_a_shot; }

ShotChecks::Tally& ShotChecks::tally(const Box& box) {
    for (Tally& each : tallies_) {
        if (each.box == box.name) {
            return each;
        }
    }
    tallies_.push_back({box.name, box.next_piece, pixels_a_shot(box)});
    return tallies_.back();
}

namespace {

// A box's name in a file name: "the left well" as "left_well".
std::string file_part(std::string name) {
    if (name.rfind("the ", 0) == 0) {
        name.erase(0, 4);
    }
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            c = '_';
        }
    }
    return name;
}

// For a person: the shot with the box's compared pixels as the picture
// expects them beneath whatever is in front, those that differ magenta.
Screenshot expected_over(const Screenshot& shot, const Picture& picture, const Box& box, const Textures& textures,
                         const BoxCheck& check) {
    Screenshot marked = shot;
    const int scale = std::max(shot.width / 320, 1), width = scale * (box.right - box.left);
    const std::vector<ExpectedPixel> expected = expected_pixels(picture.rects, textures, box, scale);
    for (uint32_t pixel : check.pixels) {
        const int x = int(pixel % uint32_t(shot.width)), y = int(pixel / uint32_t(shot.width));
        const size_t at = size_t(y - scale * box.top) * size_t(width) + size_t(x - scale * box.left);
        if (at < expected.size() && expected[at].known) {
            std::copy_n(expected[at].rgb, 3, &marked.rgb[3 * size_t(pixel)]);
        }
    }
    constexpr uint8_t magenta[3] = {0xFF, 0x00, 0xFF};
    for (uint32_t pixel : check.differing_pixels) {
        std::copy_n(magenta, 3, &marked.rgb[3 * size_t(pixel)]);
    }
    return marked;
}

// Whether two pictures draw a box alike: its own rectangles (a next
// piece's, or all but the next piece's in a well) and what lies in front.
bool same_in_box(const Picture& a, const Picture& b, const Box& box) {
    const auto own = [&](const Picture& picture) {
        std::vector<Rect> rects;
        std::copy_if(picture.rects.begin(), picture.rects.end(), std::back_inserter(rects),
                     [&](const Rect& rect) { return (rect.part == Rect::Part::next_piece) == box.next_piece; });
        return rects;
    };
    return a.covered == b.covered && a.sprites == b.sprites && own(a) == own(b);
}

} // namespace

void ShotChecks::judge(const std::string& moment, const Screenshot& shot, const std::vector<FramePictures>& frames,
                       const Textures& textures, const std::vector<FramePictures>& later) {
    if (frames.empty()) {
        return;
    }
    const uint16_t handed_last = frames.front().frame;
    last_frame_ = handed_last;
    std::vector<const Box*> boxes;
    for (const FramePictures& each : frames) {
        for (const Picture& picture : each.pictures) {
            for (const Box& box : picture.boxes) {
                if (std::none_of(boxes.begin(), boxes.end(), [&](const Box* b) { return b->name == box.name; })) {
                    boxes.push_back(&box);
                }
            }
        }
    }
    if (compared_.size() != shot.rgb.size() / 3) {
        compared_.assign(shot.rgb.size() / 3, false);
    }
    const int scale = std::max(shot.width / 320, 1);
    for (const Box* named : boxes) {
        const std::string& name = named->name;
        // Each frame's pictures in turn, the frame handed last first; the
        // first picture that explains the box is all it takes, one that
        // does not is left at its first difference.
        struct Tried {
            const Picture* picture;
            const Box* box;
            uint16_t frame;
        };
        std::vector<Tried> tried;
        std::vector<std::vector<const Picture*>> of_frame(frames.size());
        BoxCheck explained;
        std::optional<size_t> explaining_frame;
        for (size_t k = 0; k < frames.size(); k++) {
            for (const Picture& picture : frames[k].pictures) {
                const auto box = std::find_if(picture.boxes.begin(), picture.boxes.end(),
                                              [&](const Box& each) { return each.name == name; });
                if (box == picture.boxes.end()) {
                    continue;
                }
                of_frame[k].push_back(&picture);
                if (explaining_frame) {
                    continue;
                }
                tried.push_back({&picture, &*box, frames[k].frame});
                explained = check_box(shot, picture, *box, textures, false);
                if (explained.differing == 0) {
                    explaining_frame = k;
                }
            }
        }
        Tally& counts = tally(*named);
        counts.shots++;
        if (!explaining_frame) {
            const bool a_later_frame_explains = std::any_of(later.begin(), later.end(), [&](const FramePictures& each) {
                return std::any_of(each.pictures.begin(), each.pictures.end(), [&](const Picture& picture) {
                    const auto box = std::find_if(picture.boxes.begin(), picture.boxes.end(),
                                                  [&](const Box& b) { return b.name == name; });
                    return box != picture.boxes.end() &&
                           check_box(shot, picture, *box, textures, false).differing == 0;
                });
            });
            if (a_later_frame_explains) {
                counts.late++;
                continue;
            }
            if (counts.faulty++ == 0) {
                // Told through the picture nearest the shot: the first
                // frame's may differ from it where the pieces moved since.
                size_t nearest = 0;
                std::vector<BoxCheck> whole;
                for (size_t i = 0; i < tried.size(); i++) {
                    whole.push_back(check_box(shot, *tried[i].picture, *tried[i].box, textures, true));
                    if (whole[i].differing < whole[nearest].differing) {
                        nearest = i;
                    }
                }
                const Tried& closest = tried[nearest];
                const BoxCheck& check = whole[nearest];
                const std::string picture = moment + "_" + file_part(name) + ".png";
                save_png(shot, picture);
                save_png(expected_over(shot, *closest.picture, *closest.box, textures, check), "expected_" + picture);
                ADD_FAILURE() << "the " << moment << ": " << name << " in the shot of frame " << handed_last << " ("
                              << picture << ", and what the nearest picture expects in expected_" << picture
                              << ") matches none of the " << tried.size()
                              << " pictures of the frames it may show; the nearest, of frame " << closest.frame
                              << ": " << check.first << " (" << check.differing << " of " << check.pixels.size()
                              << " pixels compared differ, in " << check.parts << ")";
            }
            continue;
        }
        // A shot of a change: the frame handed last gives the box a picture
        // that no older frame the shot may show gives; only there can an
        // older frame's picture be told from the frame's own.
        const bool change = frames.size() > 1 && std::any_of(of_frame[0].begin(), of_frame[0].end(), [&](const Picture* p) {
            for (size_t k = 1; k < frames.size(); k++) {
                if (std::any_of(of_frame[k].begin(), of_frame[k].end(),
                                [&](const Picture* q) { return same_in_box(*p, *q, *named); })) {
                    return false;
                }
            }
            return true;
        });
        counts.changes += change;
        counts.older += change && *explaining_frame > 0;
        counts.checked += explained.pixels.size() >= counts.pixels_floor * size_t(scale * scale);
        counts.compared += explained.pixels.size();
        counts.largest_difference = std::max(counts.largest_difference, explained.largest_difference);
        for (uint32_t pixel : explained.pixels) {
            compared_[pixel] = true;
        }
    }
}

size_t ShotChecks::fewest_changes_of_a_well() const {
    size_t fewest = SIZE_MAX;
    for (const Tally& counts : tallies_) {
        if (!counts.next_piece) {
            fewest = std::min(fewest, counts.changes);
        }
    }
    return fewest == SIZE_MAX ? 0 : fewest;
}

bool ShotChecks::below_floor() const {
    return std::any_of(tallies_.begin(), tallies_.end(), [](const Tally& counts) {
        return counts.checked < floor_shots && counts.shots < 4 * floor_shots;
    });
}

void ShotChecks::expect_checked(const std::string& moment, bool ended_early) const {
    const size_t shots_floor = ended_early ? floor_shots_of_a_moment_ended_early : floor_shots;
    // The whole line first, so that the failures below do not break it.
    std::string line = "The " + moment + "'s pieces, compared with their pictures drawn from memory:";
    for (const Tally& counts : tallies_) {
        char text[400];
        std::snprintf(text, sizeof text,
                      "%s %s in %zu of the %zu shots that show it, each comparing %zu game pixels or more (its floor: "
                      "%zu such shots; %zu pixels compared in all, the largest difference %d); %zu shots of a change, "
                      "%zu of them explained only by an older frame; %zu dropped as late, explained only by a frame "
                      "after the one handed last%s",
                      &counts == &tallies_.front() ? "" : ";", counts.box.c_str(), counts.checked, counts.shots,
                      counts.pixels_floor, shots_floor, counts.compared, counts.largest_difference,
                      counts.changes, counts.older, counts.late,
                      counts.changes < changes_to_tell ? " (too few changes to tell whether it lags)" : "");
        line += text;
    }
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    for (const Tally& counts : tallies_) {
        EXPECT_EQ(counts.faulty, 0u) << "the " << moment << ": " << counts.box
                                     << " matched none of the pictures of the frames it may show in " << counts.faulty
                                     << " of " << counts.shots << " shots";
        EXPECT_TRUE(counts.faulty > 0 || counts.shots == 0 || counts.checked >= shots_floor)
            << "the " << moment << ": " << counts.box << " was compared in " << counts.checked << " of the "
            << counts.shots << " shots that show it with " << counts.pixels_floor
            << " game pixels or more, below its floor of " << shots_floor << " such shots"
            << (ended_early ? " of a moment that ended early" : "");
        // A late look now and then is the machine's load; a box that mostly
        // shows a later frame's picture is drawn ahead of its frame.
        EXPECT_LE(counts.late, counts.shots - counts.late - counts.faulty)
            << "the " << moment << ": " << counts.box << " showed only a later frame's picture in " << counts.late
            << " of " << counts.shots << " shots";
        EXPECT_FALSE(counts.changes >= changes_to_tell && 2 * counts.older > counts.changes)
            << "the " << moment << ": " << counts.box << " showed only an older frame's picture in " << counts.older
            << " of the " << counts.changes
            << " shots of a change: it is drawn behind the frame handed last to the window";
    }
}

} // namespace zbc::test::whole_game::well_pictures
