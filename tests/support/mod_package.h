// Mod packages for tests: a manifest in the form mods carry, and ".rmod"
// archives or mod folders holding it and any other files.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace zbc::test {

// "mod.json" with the required members; extra_members are written as they
// are after them (", \"enabled_by_default\": false").
std::string mod_manifest_text(const std::string& id, const std::string& game_id = "zbc",
                              const std::string& version = "1.0.0", const std::string& extra_members = "");

// (name inside the package, content)
using ModPackageFiles = std::vector<std::pair<std::string, std::string>>;

// A zip archive with the files stored in the order given.
void write_mod_archive(const std::filesystem::path& path, const ModPackageFiles& files);
// A folder with the files.
void write_mod_folder(const std::filesystem::path& path, const ModPackageFiles& files);

} // namespace zbc::test
