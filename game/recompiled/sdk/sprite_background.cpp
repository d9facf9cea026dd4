// Derives the texture-memory fields of a 40-byte background record of the
// sprite microcode from its image description.
#include "sdk/translated.h"

namespace {

using namespace zbc::game;

// Record offsets.
constexpr uint32_t image_width = 2;
constexpr uint32_t frame_width = 6;
constexpr uint32_t load_mode = 20;
constexpr uint32_t image_format = 22;
constexpr uint32_t texel_size = 23;
constexpr uint32_t line_width = 28;
constexpr uint32_t lines_per_load_x4 = 30;
constexpr uint32_t field_32 = 32;
constexpr uint32_t field_34 = 34;
constexpr uint32_t field_36 = 36;
constexpr uint32_t field_38 = 38;

constexpr uint16_t block_load_mode = 0x33;
constexpr uint8_t colour_indexed = 2;

constexpr uint32_t block_zero_width_break = 0x80066D7C;
constexpr uint32_t frame_zero_width_break = 0x80066E18;

} // namespace

RECOMP_FUNC void s2d_bg_init(uint8_t* rdram, recomp_context* ctx) {
    uint32_t record = arg0(ctx);
    auto read16 = [&](uint32_t offset) { return (uint32_t)recomp::guest_read_u16(rdram, record + offset); };
    auto write16 = [&](uint32_t offset, uint32_t value) {
        recomp::guest_write_u16(rdram, record + offset, (uint16_t)value);
    };
    // 64-bit words of texture memory for texels; a palette takes half.
    uint32_t available = recomp::guest_read_u8(rdram, record + image_format) == colour_indexed ? 256 : 512;
    uint32_t shift = (6u - recomp::guest_read_u8(rdram, record + texel_size)) & 31;

    if (read16(load_mode) == block_load_mode) {
        uint32_t width = read16(image_width) >> shift;
        if (width == 0) {
            do_break(block_zero_width_break);
        }
        uint32_t lines = available / width;
        write16(line_width, width);
        write16(lines_per_load_x4, lines * 4);
        uint32_t size_per_line = read16(line_width) * 2;
        write16(field_36, size_per_line);
        uint32_t load_size = (((lines * 4) & 0xFFFC) * size_per_line) & 0xFFFF;
        write16(field_38, load_size);
        write16(field_32, (load_size >> 1) - 1);
        write16(field_34, 2047 / width + 1);
        return;
    }

    uint32_t width = ((read16(frame_width) >> shift) + 3) & 0xFFFF;
    if (width == 0) {
        do_break(frame_zero_width_break);
    }
    uint32_t lines = available / width;
    write16(line_width, width);
    write16(lines_per_load_x4, lines * 4);
    write16(field_34, lines * 4 - 1);
    uint32_t line_length = ((read16(image_width) >> shift) * 2) & 0xFFFF;
    write16(field_36, line_length);
    uint32_t product = line_length * ((lines * 4) & 0xFFFF);
    write16(field_32, product & 0xFFFF);
    write16(field_38, product >> 16);
}
