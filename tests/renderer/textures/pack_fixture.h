// Texture-pack fixtures: a scratch pack folder and a walk of any pack.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "temp_dir.h"
#include "textures/pack_file_system.h"

namespace zbc::test {

// The cap of a read that is not about caps.
inline constexpr uint64_t anySize = UINT64_MAX;

// A fresh folder of its own for each pack, removed afterwards.
class PackFolder {
public:
    explicit PackFolder(const std::string& name) : root_(folder_ / name) { std::filesystem::create_directories(root_); }

    const std::filesystem::path& root() const { return root_; }
    void write(const std::string& relative, std::string_view content) const {
        const std::filesystem::path path = root_ / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }

private:
    TempDir folder_;
    std::filesystem::path root_;
};

inline std::vector<std::string> walk(const Prism::PackFileSystem& fileSystem) {
    std::vector<std::string> listed;
    for (Prism::FileSystemIterator it = fileSystem.begin(); !(it == fileSystem.end()); ++it) {
        listed.push_back(*it);
    }
    return listed;
}

// The lines of a text, sorted: the order in which threads print them is free.
inline std::vector<std::string> sortedLines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

} // namespace zbc::test
