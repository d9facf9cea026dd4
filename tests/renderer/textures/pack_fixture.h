// Texture-pack fixtures: a scratch pack folder and a walk of any pack.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "textures/pack_file_system.h"

namespace zbc::test {

// A fresh folder under the test's temporary folder, removed afterwards.
class PackFolder {
public:
    explicit PackFolder(const std::string& name)
        : root_(std::filesystem::path(::testing::TempDir()) / ("zbc_pack_" + name)) {
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
    }
    ~PackFolder() {
        std::error_code error;
        std::filesystem::remove_all(root_, error);
    }
    PackFolder(const PackFolder&) = delete;
    PackFolder& operator=(const PackFolder&) = delete;

    const std::filesystem::path& root() const { return root_; }
    void write(const std::string& relative, std::string_view content) const {
        const std::filesystem::path path = root_ / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }

private:
    std::filesystem::path root_;
};

inline std::vector<std::string> walk(const Prism::FileSystem& fileSystem) {
    std::vector<std::string> listed;
    for (Prism::FileSystemIterator it = fileSystem.begin(); !(it == fileSystem.end()); ++it) {
        listed.push_back(*it);
    }
    return listed;
}

} // namespace zbc::test
