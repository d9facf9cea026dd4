// What a write that was cut short (a kill, a crash, a power loss) leaves in
// the data folder: the temporary file of a crash-safe write, and the
// temporary copy of its backup. Neither is ever read, and a stored ROM's is
// as large as the image, so the start removes them.
#pragma once

#include <filesystem>

namespace recomp {

// Removes P + ".temp" and P + ".bak.temp" (not a folder of that name).
void remove_interrupted_output(const std::filesystem::path& path);

// Removes the leftovers of every file the program writes crash-safely in the
// data folder: each registered game's stored ROM, "mods.json", the mods'
// option files in "mod_config" and the saves under "saves". Only those names
// are touched; call it before anything writes into the folder.
void remove_interrupted_writes(const std::filesystem::path& data_folder);

} // namespace recomp
