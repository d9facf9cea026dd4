#include "mips_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "recompiler/instruction_decoder.h"

namespace zbc::test {

namespace {

std::vector<uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot open " + path);
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

size_t MipsFixture::function(const std::string& name) const {
    for (size_t i = 0; i < context.functions.size(); i++) {
        if (context.functions[i].name == name) {
            return i;
        }
    }
    ADD_FAILURE() << "no function " << name << " in the fixture";
    return 0;
}

uint32_t MipsFixture::address(const std::string& name) const {
    const auto symbol = symbols.find(name);
    if (symbol == symbols.end()) {
        ADD_FAILURE() << "no symbol " << name << " in the fixture";
        return 0;
    }
    return symbol->second;
}

MipsFixture load_mips_fixture(const std::string& name) {
    Recompiler::configure_instruction_decoder();
    const std::string base = std::string(ZBC_MIPS_FIXTURES) + "/" + name;

    MipsFixture fixture;
    Recompiler::Context& context = fixture.context;
    context.rom = read_bytes(base + ".bin");
    Recompiler::Section& section = context.sections.emplace_back();
    section.vram = fixture_vram;
    section.size = static_cast<uint32_t>(context.rom.size());
    section.relocatable = true;
    section.name = "mod_section_0";
    context.functions_by_section.resize(1);

    // nm -S lines: "ffffffff80000000 00000010 T fn_name" for functions,
    // "ffffffff80000040 t label" for plain labels.
    std::ifstream listing(base + ".syms");
    std::string line;
    while (std::getline(listing, line)) {
        std::istringstream fields(line);
        std::vector<std::string> parts{std::istream_iterator<std::string>(fields), std::istream_iterator<std::string>()};
        if (parts.size() < 3) {
            continue;
        }
        const uint32_t address = static_cast<uint32_t>(std::stoull(parts[0], nullptr, 16));
        fixture.symbols[parts.back()] = address;
        if (parts.size() != 4 || (parts[2] != "T" && parts[2] != "t")) {
            continue;
        }
        const uint32_t size = static_cast<uint32_t>(std::stoul(parts[1], nullptr, 16));
        Recompiler::Function function;
        function.vram = address;
        function.rom = address - fixture_vram;
        function.name = parts[3];
        function.code_words.resize(size / 4);
        std::memcpy(function.code_words.data(), context.rom.data() + function.rom, size);
        const size_t index = context.functions.size();
        context.function_indices_by_vram[address].push_back(index);
        context.functions_by_section[0].push_back(index);
        context.functions.push_back(std::move(function));
    }
    return fixture;
}

} // namespace zbc::test
