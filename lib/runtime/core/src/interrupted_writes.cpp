#include "recomp/interrupted_writes.h"

#include <string>
#include <system_error>
#include <vector>

#include "recomp/crash_safe_file.h"
#include "recomp/game.h"
#include "recomp/rom_import.h"

namespace recomp {

namespace fs = std::filesystem;

namespace {

// A backup is written as P + ".bak.temp" before it takes its name.
const std::string backup_output_suffix = std::string(backup_suffix) + output_suffix;

// The leftovers of the files named *extension in folder (and, when
// recursive, in its subfolders): name + extension + ".temp" or ".bak.temp".
void remove_interrupted_output_in(const fs::path& folder, const std::string& extension, bool recursive) {
    const std::string leftover = extension + output_suffix;
    const std::string backup_leftover = extension + backup_output_suffix;
    auto is_leftover = [](const std::string& name, const std::string& suffix) {
        return name.size() > suffix.size() && name.ends_with(suffix);
    };
    std::error_code error;
    std::vector<fs::path> leftovers;
    // Entries that cannot be looked at are skipped; nothing here is worth
    // stopping the start for.
    for (fs::recursive_directory_iterator it{folder, fs::directory_options::skip_permission_denied, error}, end;
         !error && it != end; it.increment(error)) {
        if (!recursive) {
            it.disable_recursion_pending();
        }
        const std::string name = it->path().filename().string();
        if (is_leftover(name, leftover) || is_leftover(name, backup_leftover)) {
            leftovers.push_back(it->path());
        }
    }
    for (const fs::path& path : leftovers) {
        remove_unless_folder(path);
    }
}

} // namespace

void remove_interrupted_output(const fs::path& path) {
    remove_unless_folder(path.string() + output_suffix);
    remove_unless_folder(path.string() + backup_output_suffix);
}

void remove_interrupted_writes(const fs::path& data_folder) {
    for (const GameRecord& record : registered_games()) {
        remove_interrupted_output(data_folder / stored_rom_filename(record));
    }
    remove_interrupted_output(data_folder / "mods.json");
    remove_interrupted_output_in(data_folder / "mod_config", ".json", false);
    remove_interrupted_output_in(data_folder / "saves", ".bin", true);
}

} // namespace recomp
