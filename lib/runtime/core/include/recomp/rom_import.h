// Import of a user-supplied ROM image into the data folder, and the checks of
// the stored images. A stored image is trusted only while its hash equals the
// game's expected_rom_hash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "recomp/file_bytes.h"

#include "recomp/game.h"

namespace recomp {

// The byte order of an image, told by its first four bytes.
enum class RomByteOrder : int {
    big_endian = 0,   // 80 37 12 40
    word_swapped = 1, // 40 12 37 80: every 4-byte group reversed
    byte_swapped = 2, // 37 80 40 12: every 2-byte pair swapped
    invalid = 3,      // anything else, or fewer than 4 bytes
};

// The result codes of import_rom_for_game; main prints the number.
enum class RomImportResult : int {
    success = 0,          // valid, and stored in the data folder
    no_data = 1,          // missing, unreadable or empty file
    not_a_rom = 2,        // no known byte order, or larger than any cartridge
    wrong_game = 3,       // different hash and different header name
    store_failed = 4,     // valid, but the data folder could not be written
    wrong_release = 5,    // different hash, same header name
    game_not_registered = 6,
};

// The largest image the cartridge bus can address (physical 0x10000000 up to
// 0x1FFFFFFF). Nothing larger is read into memory.
constexpr size_t max_rom_size = 0x10000000;
// Where the internal name sits in the cartridge header.
constexpr size_t rom_header_name_offset = 0x20;

RomByteOrder classify_rom_byte_order(std::span<const uint8_t> bytes);
// Permutes the bytes of every 4-byte group: byte i of a group moves to index
// i XOR key (3 reverses each group, 1 swaps each pair). A trailing partial
// group is left as it is.
void byteswap_image(std::span<uint8_t> bytes, uint32_t key);
// XXH3 64-bit, seed 0.
uint64_t rom_hash(std::span<const uint8_t> bytes);
bool check_rom_hash(std::span<const uint8_t> bytes, uint64_t expected);

// Makes the bytes the file's whole contents in one step (a temporary file
// renamed over it); false when they cannot be written completely, and then
// the file is as it was. The second form gives the system's reason.
bool write_file_bytes(const std::filesystem::path& path, std::span<const uint8_t> bytes);
bool write_file_bytes(const std::filesystem::path& path, std::span<const uint8_t> bytes, std::error_code& error);

std::string get_rom_extension();
// game_id + ".z64"
std::string stored_rom_filename(const GameRecord& record);

RomImportResult import_rom_for_game(const std::filesystem::path& path, const std::string& game_id);
// The same; on store_failed, store_error holds the system's reason.
RomImportResult import_rom_for_game(const std::filesystem::path& path, const std::string& game_id,
                                    std::error_code& store_error);
// True when the stored image matches expected_rom_hash. A stored file that
// was read and does not match is deleted; one that could not be read is kept.
// Either says so in one line on standard error; a missing file says nothing.
bool check_stored_rom(const GameRecord& record);
// Adds every registered game whose stored image is valid to the valid-ROM set.
void rescan_stored_roms();
// Reads and checks the stored image of a registered game and makes it the
// ROM image; a stored file that fails the check is treated as check_stored_rom
// treats it.
bool load_stored_rom(const std::string& game_id);

} // namespace recomp
