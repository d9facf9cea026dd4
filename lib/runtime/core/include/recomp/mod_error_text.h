// What the user is told about mods that could not be opened or loaded. The
// paths, names, ids and details in it come from the mods' files and folders,
// so each is quoted through log_text: a terminal or a box shows them and
// never acts on them.
#pragma once

#include <string>
#include <vector>

#include "recomp/mods.h"

namespace recomp {

// "Error opening mod <path>: <reason> (<detail>)" and a newline; without the
// parentheses when the error has no detail.
std::string mod_open_error_line(const mods::ModOpenErrorRecord& error);

// "Error loading mods:", a blank line, then per error the mod's display name
// (its id when it has no details), the reason and the detail in parentheses
// when there is one, each on a line of its own.
std::string mod_load_errors_message(const std::vector<mods::ModLoadErrorRecord>& errors);

} // namespace recomp
