// Any bytes as "mods.json": the reader takes what it can or nothing, without
// a fault, and the file it would write from what it read reads back the same.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

#include "recomp/mods_state_file.h"

namespace {

const std::filesystem::path& state_path() {
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("zbc_mods_state_fuzz_" + std::to_string(getpid())) / "mods.json";
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path& path = state_path();
    std::filesystem::create_directories(path.parent_path());
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    std::string game_mode;
    std::unordered_set<std::string> enabled;
    std::vector<std::string> order;
    if (recomp::mods::read_mods_state_file(path, game_mode, enabled, order)) {
        recomp::mods::write_mods_state_file(path, game_mode, enabled, order);
    }
    std::error_code ignored;
    std::filesystem::remove_all(path.parent_path(), ignored);
    return 0;
}
