// Writes the synthetic cartridge and the build setting that accepts it:
//   zbc_make_cartridge <image.z64> <hash.txt>
#include <cinttypes>
#include <cstdio>
#include <exception>
#include <fstream>

#include "cartridge.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <image.z64> <hash.txt>\n", argv[0]);
        return 2;
    }
    try {
        zbc::cartridge::Cartridge rom = zbc::cartridge::build_cartridge();
        std::ofstream image(argv[1], std::ios::binary | std::ios::trunc);
        image.write((const char*)rom.image().data(), (std::streamsize)rom.size());
        std::ofstream hash(argv[2], std::ios::trunc);
        char text[32];
        std::snprintf(text, sizeof text, "0x%016" PRIX64, zbc::cartridge::cartridge_hash(rom));
        hash << text;
        if (!image || !hash) {
            std::fprintf(stderr, "cannot write %s or %s\n", argv[1], argv[2]);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cartridge: %s\n", e.what());
        return 1;
    }
    return 0;
}
