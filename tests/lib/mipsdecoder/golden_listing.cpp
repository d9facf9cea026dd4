#include "golden_listing.h"

#include <fstream>
#include <stdexcept>

namespace zbc::test {

namespace {

bool is_hex(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

} // namespace

std::vector<GoldenLine> read_golden_listing(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        throw std::runtime_error("cannot open " + path);
    }
    // Instruction lines read "  1c:\t1000fff8 \tbeq\tzero,zero,0 <start>";
    // anything else (headers, labels) is passed over.
    std::vector<GoldenLine> lines;
    std::string text;
    while (std::getline(in, text)) {
        const size_t colon = text.find(":\t");
        if (colon == std::string::npos || text.size() < colon + 13 || text.compare(colon + 10, 2, " \t") != 0) {
            continue;
        }
        const size_t address_start = text.find_first_not_of(' ');
        const std::string address = text.substr(address_start, colon - address_start);
        const std::string word = text.substr(colon + 2, 8);
        if (!is_hex(address) || !is_hex(word)) {
            continue;
        }
        const std::string rest = text.substr(colon + 12);
        const size_t tab = rest.find('\t');
        lines.push_back({static_cast<uint32_t>(std::stoul(address, nullptr, 16)),
                         static_cast<uint32_t>(std::stoul(word, nullptr, 16)), rest.substr(0, tab),
                         tab == std::string::npos ? std::string{} : rest.substr(tab + 1)});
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
