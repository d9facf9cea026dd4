#include "whole_game/program_end.h"

#include <array>
#include <string_view>
#include <vector>

namespace zbc::test::whole_game {
namespace {

// The beginnings of the lines in which the program names why it quits.
constexpr std::array<std::string_view, 3> quit_causes = {
    "Quitting on ",
    "The game window was asked to close",
    "The game window no longer exists",
};

std::vector<std::string> lines_of(const std::string& output) {
    std::vector<std::string> lines;
    size_t from = 0;
    while (from < output.size()) {
        size_t end = output.find('\n', from);
        if (end == std::string::npos) {
            end = output.size();
        }
        lines.push_back(output.substr(from, end - from));
        from = end + 1;
    }
    return lines;
}

bool names_a_quit_cause(const std::string& line) {
    for (const std::string_view cause : quit_causes) {
        if (line.starts_with(cause)) {
            return true;
        }
    }
    return false;
}

} // namespace

std::string program_end_text(std::optional<int> status, const std::string& output) {
    if (!status) {
        return "";
    }
    const std::vector<std::string> lines = lines_of(output);
    std::string text = " before the program ended with status " + std::to_string(*status);
    std::string cause;
    for (const std::string& line : lines) {
        if (names_a_quit_cause(line)) {
            cause = line;
        }
    }
    if (cause.empty()) {
        text += ", naming no cause of a quit (Esc quits without a line)";
    } else {
        text += ", saying \"" + cause + "\"";
    }
    text += ", its last line \"" + (lines.empty() ? std::string() : lines.back()) + "\"";
    return text;
}

} // namespace zbc::test::whole_game
