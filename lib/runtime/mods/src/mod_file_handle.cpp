#include "recomp/mod_file_handle.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <optional>
#include <span>
#include <system_error>
#include <utility>

#include "zip/zip_reader.h"

namespace recomp::mods {

namespace fs = std::filesystem;

namespace {

constexpr uint64_t mebibyte = 1024 * 1024;

// Generous for what each file holds: a manifest is text, a thumbnail one
// image, code and symbols must fit guest memory beside the game, and a patch
// rewrites a cartridge image of at most 64 MiB.
constexpr std::array<std::pair<std::string_view, uint64_t>, 6> file_size_limits{{
    {"mod.json", 1 * mebibyte},
    {"thumb.dds", 16 * mebibyte},
    {"thumb.png", 16 * mebibyte},
    {"mod_binary.bin", 64 * mebibyte},
    {"mod_syms.bin", 64 * mebibyte},
    {"patch.bps", 128 * mebibyte},
}};
constexpr uint64_t other_file_size_limit = 64 * mebibyte;

// Why an archive's entry could not be extracted, by extraction result.
constexpr std::array<std::pair<zip::ExtractResult, const char*>, 6> extract_failures{{
    {zip::ExtractResult::NoSuchEntry, "it is not in the archive"},
    {zip::ExtractResult::BufferTooSmall, "it holds more than its entry states"},
    {zip::ExtractResult::Unsupported, "it is encrypted or compressed by a method this program does not read"},
    {zip::ExtractResult::BadLocation, "its data do not lie inside the archive"},
    {zip::ExtractResult::BadData, "its data do not decompress to the size its entry states"},
    {zip::ExtractResult::CrcMismatch, "its data do not match their checksum"},
}};

std::string extract_failure(zip::ExtractResult result) {
    for (const auto& [known, text] : extract_failures) {
        if (known == result) {
            return std::string("could not be read: ") + text;
        }
    }
    return "could not be read";
}

std::string too_large_failure(uint64_t size, uint64_t limit) {
    return "is too large: " + std::to_string(size) + " bytes, over the limit of " + std::to_string(limit) +
           " bytes for this file";
}

} // namespace

uint64_t max_mod_file_size(std::string_view filepath) {
    for (const auto& [name, limit] : file_size_limits) {
        if (name == filepath) {
            return limit;
        }
    }
    return other_file_size_limit;
}

ZipModFileHandle::ZipModFileHandle(const fs::path& path, ModOpenError& error) {
    zip_file = std::fopen(path.c_str(), "rb");
    if (zip_file == nullptr) {
        error = ModOpenError::FileError;
        return;
    }
    archive = zip::Reader::open_file(zip_file);
    error = archive ? ModOpenError::Good : ModOpenError::InvalidZip;
}

ZipModFileHandle::ZipModFileHandle(const uint8_t* data, size_t size, ModOpenError& error) {
    archive = zip::Reader::open_memory({data, size});
    error = archive ? ModOpenError::Good : ModOpenError::InvalidZip;
}

ZipModFileHandle::~ZipModFileHandle() {
    // The reader only reads through the file; closing it is the handle's job.
    archive.reset();
    if (zip_file != nullptr) {
        std::fclose(zip_file);
        zip_file = nullptr;
    }
}

std::vector<char> ZipModFileHandle::read_file(const std::string& filepath, bool& exists, std::string& failure) {
    exists = false;
    failure.clear();
    if (!archive) {
        return {};
    }
    std::optional<size_t> index = archive->find(filepath);
    if (!index) {
        return {};
    }
    uint64_t size = archive->entries()[*index].uncompressed_size;
    if (size > max_mod_file_size(filepath)) {
        failure = too_large_failure(size, max_mod_file_size(filepath));
        return {};
    }
    std::vector<char> contents(size);
    std::span<uint8_t> destination{reinterpret_cast<uint8_t*>(contents.data()), contents.size()};
    if (const zip::ExtractResult result = archive->extract(*index, destination); result != zip::ExtractResult::Good) {
        failure = extract_failure(result);
        return {};
    }
    exists = true;
    return contents;
}

bool ZipModFileHandle::file_exists(const std::string& filepath) {
    return archive && archive->find(filepath).has_value();
}

LooseModFileHandle::LooseModFileHandle(const fs::path& path, ModOpenError& error) : root_path(path) {
    error = ModOpenError::Good;
}

std::vector<char> LooseModFileHandle::read_file(const std::string& filepath, bool& exists, std::string& failure) {
    exists = false;
    failure.clear();
    fs::path full_path = root_path / filepath;
    std::error_code status_error;
    if (!fs::is_regular_file(full_path, status_error) || status_error) {
        return {};
    }
    std::ifstream file{full_path, std::ios::binary};
    if (!file.good()) {
        failure = std::string("could not be read: ") + std::strerror(errno);
        return {};
    }
    file.seekg(0, std::ios::end);
    std::streamoff size = file.tellg();
    file.seekg(0, std::ios::beg);
    if (size < 0) {
        failure = "could not be read: its size cannot be measured";
        return {};
    }
    if (static_cast<uint64_t>(size) > max_mod_file_size(filepath)) {
        failure = too_large_failure(static_cast<uint64_t>(size), max_mod_file_size(filepath));
        return {};
    }
    std::vector<char> contents(static_cast<size_t>(size));
    file.read(contents.data(), size);
    // A file that gives fewer bytes than it measured (it shrank, or the file
    // system reports sizes it does not deliver) is not taken as its content.
    if (file.gcount() != size) {
        failure = "could not be read: it gave fewer bytes than it measured";
        return {};
    }
    exists = true;
    return contents;
}

bool LooseModFileHandle::file_exists(const std::string& filepath) {
    std::error_code status_error;
    return fs::is_regular_file(root_path / filepath, status_error) && !status_error;
}

} // namespace recomp::mods
