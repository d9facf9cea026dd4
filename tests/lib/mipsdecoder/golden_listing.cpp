#include "golden_listing.h"

#include <fstream>
#include <regex>
#include <stdexcept>

namespace zbc::test {

std::vector<GoldenLine> read_golden_listing(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        throw std::runtime_error("cannot open " + path);
    }
    // "  1c:\t1000fff8 \tbeq\tzero,zero,0 <start>"
    static const std::regex line_pattern(R"(^\s*([0-9a-f]+):\t([0-9a-f]{8}) \t(\S+)(?:\t(.*))?$)");
    std::vector<GoldenLine> lines;
    std::string text;
    while (std::getline(in, text)) {
        std::smatch match;
        if (std::regex_match(text, match, line_pattern)) {
            lines.push_back({static_cast<uint32_t>(std::stoul(match[1], nullptr, 16)),
                             static_cast<uint32_t>(std::stoul(match[2], nullptr, 16)), match[3], match[4]});
        }
    }
    return lines;
}

std::string golden_target_text(const GoldenLine& line) {
    const size_t comma = line.operands.rfind(',');
    return comma == std::string::npos ? line.operands : line.operands.substr(comma + 1);
}

uint32_t golden_target_address(const GoldenLine& line) {
    return static_cast<uint32_t>(std::stoul(golden_target_text(line), nullptr, 16));
}

bool golden_is_unknown(const GoldenLine& line) {
    return line.mnemonic == ".word" || line.mnemonic == "c0" || line.mnemonic == "c1";
}

} // namespace zbc::test
