// Turns a MIPS mod linked as one section (code, read-only data, data and
// zero-filled data, with --emit-relocs) into the two code files of a mod
// package: "mod_binary.bin", the section's bytes, and "mod_syms.bin", the
// symbol file that describes its functions and relocations and the game
// functions it replaces and hooks.
//
//   zbc_elf_to_mod <mod.elf> <output folder> <base section ROM address>
//                  [--replace <function>=<guest address>]...
//                  [--hook <function>=<guest address>]...
//                  [--return-hook <function>=<guest address>]...
//
// Every relocation must target the mod's own section: a mod that calls the
// game or other mods needs imports, which this tool does not write.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "recompiler/context.h"
#include "recompiler/mod_symbols.h"

namespace {

constexpr uint32_t SectionTypeSymbols = 2;
constexpr uint32_t SectionTypeRel = 9;
constexpr uint8_t SymbolTypeFunction = 2;
constexpr uint8_t RelocMips32 = 2;
constexpr uint8_t RelocMips26 = 4;
constexpr uint8_t RelocMipsHi16 = 5;
constexpr uint8_t RelocMipsLo16 = 6;

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "zbc_elf_to_mod: %s\n", message.c_str());
    std::exit(1);
}

// The ELF is 32-bit big-endian; every read is checked against its size.
class Elf {
public:
    explicit Elf(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {
        if (bytes_.size() < 52 || std::memcmp(bytes_.data(), "\x7F" "ELF", 4) != 0 || bytes_[4] != 1 ||
            bytes_[5] != 2) {
            fail("not a 32-bit big-endian ELF file");
        }
    }
    uint32_t u32(size_t at) const {
        need(at, 4);
        return uint32_t(bytes_[at]) << 24 | uint32_t(bytes_[at + 1]) << 16 | uint32_t(bytes_[at + 2]) << 8 |
               bytes_[at + 3];
    }
    uint16_t u16(size_t at) const {
        need(at, 2);
        return uint16_t(bytes_[at] << 8 | bytes_[at + 1]);
    }
    uint8_t u8(size_t at) const {
        need(at, 1);
        return bytes_[at];
    }
    std::string text(size_t at) const {
        std::string s;
        for (size_t i = at; u8(i) != 0; i++) {
            s.push_back(char(bytes_[i]));
        }
        return s;
    }
    const uint8_t* data(size_t at, size_t size) const {
        need(at, size);
        return bytes_.data() + at;
    }

private:
    void need(size_t at, size_t size) const {
        if (at > bytes_.size() || size > bytes_.size() - at) {
            fail("the ELF file is truncated");
        }
    }
    std::vector<uint8_t> bytes_;
};

struct ElfSection {
    std::string name;
    uint32_t type = 0;
    uint32_t address = 0;
    uint32_t offset = 0;
    uint32_t size = 0;
    uint32_t link = 0;
    uint32_t info = 0;
};

struct ElfSymbol {
    std::string name;
    uint32_t value = 0;
    uint32_t size = 0;
    uint8_t type = 0;
    uint16_t section = 0;
};

std::vector<uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        fail("cannot read " + path.string());
    }
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!file) {
        fail("cannot write " + path.string());
    }
}

uint32_t number(const std::string& text) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 0);
    if (text.empty() || *end != '\0') {
        fail("not a number: " + text);
    }
    return uint32_t(value);
}

int32_t low_half(uint32_t instruction) {
    return int16_t(instruction & 0xFFFF);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        fail("usage: zbc_elf_to_mod <mod.elf> <output folder> <base section ROM address> [--replace|--hook|"
             "--return-hook <function>=<guest address>]...");
    }
    const Elf elf(read_file(argv[1]));
    const std::filesystem::path output = argv[2];
    const uint32_t base_section_rom = number(argv[3]);

    // Section headers and their names.
    const uint32_t header_offset = elf.u32(32);
    const uint16_t header_size = elf.u16(46);
    const uint16_t header_count = elf.u16(48);
    const uint16_t names_index = elf.u16(50);
    std::vector<ElfSection> sections(header_count);
    for (uint16_t i = 0; i < header_count; i++) {
        const size_t at = size_t(header_offset) + size_t(i) * header_size;
        ElfSection& s = sections[i];
        s.type = elf.u32(at + 4);
        s.address = elf.u32(at + 12);
        s.offset = elf.u32(at + 16);
        s.size = elf.u32(at + 20);
        s.link = elf.u32(at + 24);
        s.info = elf.u32(at + 28);
        s.name = std::to_string(elf.u32(at));
    }
    if (names_index >= header_count) {
        fail("no section names");
    }
    for (ElfSection& s : sections) {
        s.name = elf.text(sections[names_index].offset + number(s.name));
    }
    auto find_section = [&](const std::string& name) -> std::optional<uint16_t> {
        for (uint16_t i = 0; i < sections.size(); i++) {
            if (sections[i].name == name) {
                return i;
            }
        }
        return std::nullopt;
    };
    const std::optional<uint16_t> text_index = find_section(".text");
    if (!text_index) {
        fail("no .text section");
    }
    const ElfSection& text = sections[*text_index];

    // Symbols.
    std::vector<ElfSymbol> symbols;
    for (const ElfSection& s : sections) {
        if (s.type != SectionTypeSymbols) {
            continue;
        }
        const ElfSection& strings = sections.at(s.link);
        for (uint32_t at = s.offset; at + 16 <= s.offset + s.size; at += 16) {
            ElfSymbol symbol;
            symbol.name = elf.text(strings.offset + elf.u32(at));
            symbol.value = elf.u32(at + 4);
            symbol.size = elf.u32(at + 8);
            symbol.type = elf.u8(at + 12) & 0xF;
            symbol.section = elf.u16(at + 14);
            symbols.push_back(symbol);
        }
    }

    Recompiler::Context context;
    Recompiler::Section& section = context.sections.emplace_back();
    section.rom_address = 0;
    section.vram = text.address;
    section.size = text.size;
    section.relocatable = true;
    section.name = "mod_section_0";
    context.functions_by_section.emplace_back();
    std::map<std::string, uint32_t> function_indices;
    std::map<uint32_t, const ElfSymbol*> functions_by_address;
    for (const ElfSymbol& symbol : symbols) {
        if (symbol.type == SymbolTypeFunction && symbol.section == *text_index && symbol.size != 0) {
            functions_by_address[symbol.value] = &symbol;
        }
    }
    for (const auto& [address, symbol] : functions_by_address) {
        Recompiler::Function function;
        function.vram = address;
        function.rom = address - text.address;
        function.code_words.resize(symbol->size / 4);
        function.section_index = 0;
        function_indices[symbol->name] = uint32_t(context.functions.size());
        context.functions_by_section[0].push_back(context.functions.size());
        context.functions.push_back(function);
    }

    // Relocations of the section, with the addresses the link resolved.
    auto word_at = [&](uint32_t address) { return elf.u32(text.offset + (address - text.address)); };
    struct Pending {
        uint32_t address;
        uint8_t type;
        uint32_t symbol;
    };
    std::vector<Pending> pending;
    for (const ElfSection& s : sections) {
        if (s.type != SectionTypeRel || s.info != *text_index) {
            continue;
        }
        for (uint32_t at = s.offset; at + 8 <= s.offset + s.size; at += 8) {
            pending.push_back({elf.u32(at), uint8_t(elf.u32(at + 4) & 0xFF), elf.u32(at + 4) >> 8});
        }
    }
    std::map<uint32_t, uint32_t> last_high_by_symbol;
    for (size_t i = 0; i < pending.size(); i++) {
        const Pending& p = pending[i];
        const uint32_t instruction = word_at(p.address);
        uint32_t target = 0;
        switch (p.type) {
        case RelocMips26:
            target = ((p.address + 4) & 0xF0000000) | ((instruction & 0x03FFFFFF) << 2);
            break;
        case RelocMips32:
            target = instruction;
            break;
        case RelocMipsHi16: {
            // The address the pair builds: this upper half and the next
            // lower half of the same symbol.
            std::optional<uint32_t> low;
            for (size_t j = i + 1; j < pending.size() && !low; j++) {
                if (pending[j].type == RelocMipsLo16 && pending[j].symbol == p.symbol) {
                    low = word_at(pending[j].address);
                }
            }
            if (!low) {
                fail("an upper-half relocation without its lower half");
            }
            last_high_by_symbol[p.symbol] = instruction & 0xFFFF;
            target = ((instruction & 0xFFFF) << 16) + uint32_t(low_half(*low));
            break;
        }
        case RelocMipsLo16: {
            auto high = last_high_by_symbol.find(p.symbol);
            if (high == last_high_by_symbol.end()) {
                fail("a lower-half relocation before its upper half");
            }
            target = (high->second << 16) + uint32_t(low_half(instruction));
            break;
        }
        default:
            fail("relocation type " + std::to_string(p.type) + " is not supported");
        }
        if (target < text.address || target - text.address > text.size) {
            fail("a relocation targets an address outside the mod's section");
        }
        section.relocs.push_back({p.address, target - text.address, 0, 0, p.type, false});
    }

    auto function_of = [&](const std::string& name) {
        auto it = function_indices.find(name);
        if (it == function_indices.end()) {
            fail("no function " + name);
        }
        return it->second;
    };
    for (int i = 4; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const std::string value = argv[i + 1];
        const size_t equals = value.find('=');
        if (equals == std::string::npos) {
            fail("expected <function>=<guest address>: " + value);
        }
        const uint32_t index = function_of(value.substr(0, equals));
        const uint32_t vram = number(value.substr(equals + 1));
        if (option == "--replace") {
            context.replacements.push_back({index, base_section_rom, vram, 0});
        } else if (option == "--hook" || option == "--return-hook") {
            context.hooks.push_back({index, base_section_rom, vram, uint8_t(option == "--return-hook" ? 1 : 0)});
        } else {
            fail("unknown option " + option);
        }
    }

    const std::vector<uint8_t> symbol_file = Recompiler::write_mod_symbols(context);
    if (symbol_file.empty()) {
        fail("the symbol file could not be written");
    }
    const uint8_t* image = elf.data(text.offset, text.size);
    std::filesystem::create_directories(output);
    write_file(output / "mod_binary.bin", std::vector<uint8_t>(image, image + text.size));
    write_file(output / "mod_syms.bin", symbol_file);
    return 0;
}
