// "mods.json": the user's enabled mods, the mod order and the game mode last
// started, shared by every game.
#pragma once

#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

namespace recomp::mods {

// Writes the file crash-safely; true when the new file is in place. A write
// that does not reach the disk whole leaves the previous file as it was and
// says why on one line (once per reason), and a previous file that holds no
// JSON object never replaces the backup.
bool write_mods_state_file(const std::filesystem::path& path, const std::string& latest_game_mode,
                           const std::unordered_set<std::string>& enabled_mods,
                           const std::vector<std::string>& mod_order);
// Fills what the file (or, when it cannot be read or holds no JSON object,
// its backup) holds; members of the wrong type are passed over. False,
// touching nothing, when neither holds a JSON object. One line on standard
// error names a file that could not be used and the copy that was.
bool read_mods_state_file(const std::filesystem::path& path, std::string& latest_game_mode,
                          std::unordered_set<std::string>& enabled_mods, std::vector<std::string>& mod_order);

} // namespace recomp::mods
