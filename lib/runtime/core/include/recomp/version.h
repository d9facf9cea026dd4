// Version numbers of the program and of mods.
#pragma once

#include <cstdint>
#include <string>

namespace recomp {

struct Version {
    int32_t major = -1;
    int32_t minor = -1;
    int32_t patch = -1;
    std::string suffix;

    bool operator==(const Version&) const = default;
};

// Parses "major.minor.patch" with an optional suffix starting with "+" or "-".
// Each number is 0 to 65535. On failure out is left unchanged.
bool parse_version(const std::string& text, Version& out);
// Whether a's numbers come before b's; the suffix is not compared.
bool version_lower(const Version& a, const Version& b);
std::string version_to_string(const Version& version);

// The program's own version, stored by recomp::start; -1.-1.-1 until then.
const Version& get_project_version();
void set_project_version(const Version& version);

} // namespace recomp
