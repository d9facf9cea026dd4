// How a route tells of a program that ended before the route was done with it.
#pragma once

#include <optional>
#include <string>

namespace zbc::test::whole_game {

// What to add to a route's failure about the program's end: empty while it
// runs (no status); else its status, the line in which it named why it quit
// (a signal, the window system's close request, the lost window; the last
// such line), or that it named none, which only Esc leaves unsaid; and its
// last line, which may have come after.
std::string program_end_text(std::optional<int> status, const std::string& output);

} // namespace zbc::test::whole_game
