// Bytes that came from guest memory or from a file, made fit to quote in a
// log line: a terminal reading the log must show them, never act on them (a
// carriage return would let the line's end overwrite its start, an escape
// byte could start any control sequence).
#pragma once

#include <string>
#include <string_view>

namespace recomp {

// The bytes with every one outside printable ASCII written as "\x" and two
// lower-case hex digits, and a backslash as two, so that the text reads back
// unambiguously.
std::string log_text(std::string_view bytes);

} // namespace recomp
