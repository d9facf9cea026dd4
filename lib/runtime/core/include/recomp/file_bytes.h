// The one way the program reads a whole file it did not write in this run:
// a ROM image from the user, the stored ROM copy, and its own state files in
// the data folder. Any of them can be something else by the time it is read
// (a folder, a pipe, a device, a file of any size), and none may block the
// start or decide an allocation of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace recomp {

struct FileBytes {
    std::vector<uint8_t> bytes;    // empty unless the whole file was read
    bool too_large = false;        // the file holds more than the limit; bytes is empty then
    bool not_regular_file = false; // a folder, a device, a FIFO or a socket; nothing was read
    int error_number = 0;          // the system's errno when the file could not be opened or read
};

// Reads a whole file, but never more than size_limit bytes of it. Only a
// regular file (a link to one counts) is read; anything else is refused at
// once, without waiting for a writer or a device.
FileBytes read_file_bytes(const std::filesystem::path& path, size_t size_limit);

// Why a read gave no bytes, in words ("it is not a regular file", "it is
// larger than 1048576 bytes", the system's text); empty when it gave some or
// the file is empty.
std::string file_bytes_failure(const FileBytes& file, size_t size_limit);

} // namespace recomp
