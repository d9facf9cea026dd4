// A fresh temporary folder for tests that write files, removed with
// everything in it when the object goes, and whole-file helpers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace zbc::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const { return path_ / relative; }

private:
    std::filesystem::path path_;
};

// The whole file (empty when it cannot be read).
std::vector<uint8_t> read_file(const std::filesystem::path& path);
// Writes the file, replacing it; a failure fails the test.
void write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
void write_file(const std::filesystem::path& path, std::string_view text);

} // namespace zbc::test
