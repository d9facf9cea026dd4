#include "gnu_as.h"

#include <elf.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>

#include "temp_dir.h"

namespace zbc::test {

namespace {

// Section name to contents, for the sections of a relocatable ELF64 object.
std::map<std::string, std::vector<uint8_t>> read_sections(const std::vector<uint8_t>& object, std::string& error) {
    std::map<std::string, std::vector<uint8_t>> sections;
    Elf64_Ehdr header;
    if (object.size() < sizeof header) {
        error = "object file too short";
        return sections;
    }
    std::memcpy(&header, object.data(), sizeof header);
    auto section_header = [&](size_t index) {
        Elf64_Shdr shdr;
        std::memcpy(&shdr, object.data() + header.e_shoff + index * header.e_shentsize, sizeof shdr);
        return shdr;
    };
    Elf64_Shdr names = section_header(header.e_shstrndx);
    for (size_t i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr shdr = section_header(i);
        std::string name = reinterpret_cast<const char*>(object.data() + names.sh_offset + shdr.sh_name);
        const uint8_t* data = object.data() + shdr.sh_offset;
        sections[name] = shdr.sh_type == SHT_NOBITS ? std::vector<uint8_t>{}
                                                   : std::vector<uint8_t>(data, data + shdr.sh_size);
    }
    return sections;
}

} // namespace

AssembledSnippets assemble_with_gnu_as(const std::vector<std::string>& snippets) {
    AssembledSnippets result;
    TempDir temp;
    std::string base = (temp / "snippets").string();
    {
        std::ofstream source(base + ".s");
        source << ".intel_syntax noprefix\n";
        for (size_t i = 0; i < snippets.size(); ++i) {
            source << ".section .snippet" << i << ",\"ax\",@progbits\n" << snippets[i] << "\n";
        }
    }
    std::string command = std::string(ZBC_GNU_AS) + " --64 -o " + base + ".o " + base + ".s 2> " + base + ".log";
    if (std::system(command.c_str()) != 0) {
        std::vector<uint8_t> log = read_file(base + ".log");
        result.error.assign(log.begin(), log.end());
        return result;
    }
    auto sections = read_sections(read_file(base + ".o"), result.error);
    for (size_t i = 0; i < snippets.size() && result.error.empty(); ++i) {
        std::string name = ".snippet" + std::to_string(i);
        // A relocation would leave bytes for the linker to fill in.
        if (sections.count(".rela" + name) != 0) {
            result.error = "snippet needs relocation: " + snippets[i];
        }
        result.code.push_back(sections[name]);
    }
    return result;
}

} // namespace zbc::test
