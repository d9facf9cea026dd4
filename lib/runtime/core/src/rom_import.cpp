#include "recomp/rom_import.h"

#include <sys/stat.h>
#include <xxhash.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <utility>

#include "recomp/crash_safe_file.h"
#include "recomp/log_text.h"
#include "recomp/rom_image.h"

namespace recomp {

namespace fs = std::filesystem;

namespace {

struct ByteOrderSignature {
    std::array<uint8_t, 4> first_bytes;
    RomByteOrder order;
    uint32_t normalisation_key; // for byteswap_image
};

constexpr std::array<ByteOrderSignature, 3> byte_order_signatures{{
    {{0x80, 0x37, 0x12, 0x40}, RomByteOrder::big_endian, 0},
    {{0x40, 0x12, 0x37, 0x80}, RomByteOrder::word_swapped, 3},
    {{0x37, 0x80, 0x40, 0x12}, RomByteOrder::byte_swapped, 1},
}};

uint32_t normalisation_key(RomByteOrder order) {
    for (const ByteOrderSignature& signature : byte_order_signatures) {
        if (signature.order == order) {
            return signature.normalisation_key;
        }
    }
    return 0;
}

fs::path stored_rom_path(const GameRecord& record) {
    return get_config_path() / stored_rom_filename(record);
}

// An image too short to hold the whole name does not match it.
bool header_name_matches(std::span<const uint8_t> image, const std::string& name) {
    if (image.size() < rom_header_name_offset + name.size()) {
        return false;
    }
    return std::equal(name.begin(), name.end(), image.begin() + rom_header_name_offset,
                      [](char c, uint8_t byte) { return (uint8_t)c == byte; });
}

// The stored image when its hash is the expected one. A copy that was read
// and is not the image (cut short, altered, another file) is removed, with a
// line, so that the user is asked for the ROM again; a failed removal leaves
// it for the next check to reject once more. A copy that could not be read
// (no permission, a read error, something other than a file, more bytes than
// any cartridge) says nothing about the image it holds: it is kept, and the
// line names it and the reason. A path that leads to no file the system can
// look at says only that.
std::optional<std::vector<uint8_t>> read_valid_stored_rom(const GameRecord& record) {
    const fs::path path = stored_rom_path(record);
    FileBytes stored = read_file_bytes(path, max_rom_size);
    // No copy at all is a first start, or a data folder that is no folder.
    if (stored.error_number == ENOENT || stored.error_number == ENOTDIR) {
        return std::nullopt;
    }
    const std::string quoted_path = log_text(path.string());
    const std::string unread_reason = file_bytes_failure(stored, max_rom_size);
    // A path that cannot be followed to the copy (too long, a folder on the
    // way that cannot be searched) tells nothing of whether one is there.
    struct stat status {};
    if (stored.error_number != 0 && ::lstat(path.c_str(), &status) != 0) {
        std::fprintf(stderr, "Could not look for the stored ROM image %s: %s\n", quoted_path.c_str(),
                     unread_reason.c_str());
        return std::nullopt;
    }
    if (!unread_reason.empty()) {
        std::fprintf(stderr, "Could not read the stored ROM image %s: %s. It is kept as it is\n", quoted_path.c_str(),
                     unread_reason.c_str());
        return std::nullopt;
    }
    if (check_rom_hash(stored.bytes, record.expected_rom_hash)) {
        return std::move(stored.bytes);
    }
    std::error_code error;
    fs::remove(path, error);
    if (error) {
        std::fprintf(stderr,
                     "The stored ROM image %s is not the image this build supports (%zu bytes, cut short or damaged), "
                     "and could not be removed: %s\n",
                     quoted_path.c_str(), stored.bytes.size(), error.message().c_str());
    } else {
        std::fprintf(stderr,
                     "Removed the stored ROM image %s: it is not the image this build supports (%zu bytes, cut short "
                     "or damaged)\n",
                     quoted_path.c_str(), stored.bytes.size());
    }
    return std::nullopt;
}

} // namespace

RomByteOrder classify_rom_byte_order(std::span<const uint8_t> bytes) {
    if (bytes.size() >= 4) {
        for (const ByteOrderSignature& signature : byte_order_signatures) {
            if (std::equal(signature.first_bytes.begin(), signature.first_bytes.end(), bytes.begin())) {
                return signature.order;
            }
        }
    }
    return RomByteOrder::invalid;
}

void byteswap_image(std::span<uint8_t> bytes, uint32_t key) {
    key &= 3;
    for (size_t group = 0; group + 4 <= bytes.size(); group += 4) {
        std::array<uint8_t, 4> original;
        std::copy_n(bytes.begin() + group, 4, original.begin());
        for (uint32_t i = 0; i < 4; i++) {
            bytes[group + (i ^ key)] = original[i];
        }
    }
}

uint64_t rom_hash(std::span<const uint8_t> bytes) {
    return XXH3_64bits(bytes.data(), bytes.size());
}

bool check_rom_hash(std::span<const uint8_t> bytes, uint64_t expected) {
    return rom_hash(bytes) == expected;
}

// Written beside the file and renamed over it: a write that fails part-way
// (a full disk, a crash) must not destroy the valid image stored before. A
// partial image is worth nothing, so its temporary file goes too.
bool write_file_bytes(const fs::path& path, std::span<const uint8_t> bytes) {
    std::error_code ignored;
    return write_file_bytes(path, bytes, ignored);
}

bool write_file_bytes(const fs::path& path, std::span<const uint8_t> bytes, std::error_code& error) {
    return write_output(path, bytes, error) && replace_with_output(path, error);
}

std::string get_rom_extension() {
    return ".z64";
}

std::string stored_rom_filename(const GameRecord& record) {
    return record.game_id + get_rom_extension();
}

RomImportResult import_rom_for_game(const fs::path& path, const std::string& game_id) {
    std::error_code ignored;
    return import_rom_for_game(path, game_id, ignored);
}

RomImportResult import_rom_for_game(const fs::path& path, const std::string& game_id, std::error_code& store_error) {
    store_error.clear();
    std::optional<GameRecord> record = find_game(game_id);
    if (!record) {
        return RomImportResult::game_not_registered;
    }
    FileBytes file = read_file_bytes(path, max_rom_size);
    if (file.not_regular_file) {
        return RomImportResult::no_data;
    }
    if (file.too_large) {
        return RomImportResult::not_a_rom;
    }
    std::vector<uint8_t>& image = file.bytes;
    if (image.empty()) {
        return RomImportResult::no_data;
    }
    // The expected hash covers the padding, so pad before anything else.
    image.resize((image.size() + 3) & ~(size_t)3, 0);

    RomByteOrder order = classify_rom_byte_order(image);
    if (order == RomByteOrder::invalid) {
        return RomImportResult::not_a_rom;
    }
    byteswap_image(image, normalisation_key(order));

    if (check_rom_hash(image, record->expected_rom_hash)) {
        if (!write_file_bytes(stored_rom_path(*record), image, store_error)) {
            return RomImportResult::store_failed;
        }
        return RomImportResult::success;
    }
    // Without a name to compare, any image that is a ROM counts as another
    // release of this game.
    if (record->rom_header_name.empty() || header_name_matches(image, record->rom_header_name)) {
        return RomImportResult::wrong_release;
    }
    return RomImportResult::wrong_game;
}

bool check_stored_rom(const GameRecord& record) {
    return read_valid_stored_rom(record).has_value();
}

void rescan_stored_roms() {
    for (const GameRecord& record : registered_games()) {
        if (check_stored_rom(record)) {
            add_valid_stored_rom(record.game_id);
        }
    }
}

bool load_stored_rom(const std::string& game_id) {
    std::optional<GameRecord> record = find_game(game_id);
    if (!record) {
        return false;
    }
    std::optional<std::vector<uint8_t>> image = read_valid_stored_rom(*record);
    if (!image) {
        return false;
    }
    set_rom_contents(std::move(*image));
    return true;
}

} // namespace recomp
