// What the game's formatted printing reads from its data: the flag and
// qualifier characters, the pad texts, the digit characters and the
// decimal scaling of floating-point numbers, with the texts for values
// without digits. Without them every number printed with "%d" comes out
// empty.
#include <cmath>
#include <string>

#include "cartridge.h"
#include "planting.h"

namespace zbc::cartridge {

void plant_print(Cartridge& rom) {
    // The C library's flags, each with its bit.
    rom.code_bytes(0x800AF3F8, as_bytes_with_nul(" +-#0"));
    put_words(rom, 0x800AF400, {1, 2, 4, 8, 16});
    rom.code_bytes(0x800AF418, as_bytes_with_nul("hlL"));
    rom.code_bytes(0x800A8210, as_bytes_with_nul(std::string(32, ' ')));
    rom.code_bytes(0x800A8234, as_bytes_with_nul(std::string(32, '0')));
    rom.code_bytes(0x800A8270, as_bytes_with_nul("0123456789abcdef"));
    rom.code_bytes(0x800A8284, as_bytes_with_nul("0123456789ABCDEF"));
    // Decimal shifts by 10 to the power 2^i, and the eight digits taken at
    // a time.
    for (uint32_t i = 0; i < 9; i++) {
        put_double(rom, 0x800AF590 + 8 * i, std::pow(10.0, (double)(1u << i)));
    }
    rom.code_bytes(0x800AF5D8, as_bytes_with_nul("NaN"));
    rom.code_bytes(0x800AF5DC, as_bytes_with_nul("Inf"));
    put_double(rom, 0x800AF5E0, 1.0);
    put_double(rom, 0x800AF5E8, 1e8);
    rom.code_bytes(0x800AF5F0, as_bytes_with_nul("0"));
}

} // namespace zbc::cartridge
