// A read-only memory mapping of one whole file, for archives read in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace zip {

class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Replaces any earlier mapping. False when the file cannot be opened,
    // sized or mapped (an empty file cannot be mapped); error() then says why.
    bool open(const std::filesystem::path& path);
    bool is_open() const { return data_ != nullptr; }
    std::span<const uint8_t> bytes() const { return {data_, size_}; }
    const std::string& error() const { return error_; }

private:
    void close();

    int fd_ = -1;
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    std::string error_;
};

} // namespace zip
