#include "recomp/version.h"

#include <charconv>
#include <tuple>

namespace recomp {

namespace {

Version project_version{};

// Reads an unsigned decimal of 1 or more digits that fits in 16 bits; returns
// the position after it, or npos.
size_t parse_component(const std::string& text, size_t start, size_t end, int32_t& out) {
    if (start >= end) {
        return std::string::npos;
    }
    uint32_t value = 0;
    auto [stop, error] = std::from_chars(text.data() + start, text.data() + end, value);
    size_t stop_index = (size_t)(stop - text.data());
    if (error != std::errc() || stop_index == start || value > 0xFFFF) {
        return std::string::npos;
    }
    out = (int32_t)value;
    return stop_index;
}

} // namespace

bool parse_version(const std::string& text, Version& out) {
    if (text.empty()) {
        return false;
    }
    size_t first_dot = text.find('.');
    if (first_dot == std::string::npos || first_dot + 1 >= text.size()) {
        return false;
    }
    size_t second_dot = text.find('.', first_dot + 1);
    if (second_dot == std::string::npos) {
        return false;
    }

    Version parsed{};
    if (parse_component(text, 0, first_dot, parsed.major) != first_dot ||
        parse_component(text, first_dot + 1, second_dot, parsed.minor) != second_dot) {
        return false;
    }
    size_t patch_end = parse_component(text, second_dot + 1, text.size(), parsed.patch);
    if (patch_end == std::string::npos) {
        return false;
    }
    if (patch_end < text.size()) {
        char next = text[patch_end];
        if (next != '+' && next != '-') {
            return false;
        }
        parsed.suffix = text.substr(patch_end);
    }
    out = parsed;
    return true;
}

std::string version_to_string(const Version& version) {
    return std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
           std::to_string(version.patch) + version.suffix;
}

const Version& get_project_version() {
    return project_version;
}

void set_project_version(const Version& version) {
    project_version = version;
}

bool version_lower(const Version& a, const Version& b) {
    return std::tie(a.major, a.minor, a.patch) < std::tie(b.major, b.minor, b.patch);
}

} // namespace recomp
