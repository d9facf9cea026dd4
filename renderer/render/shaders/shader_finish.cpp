// Build step for every built-in GPU program: glslc names every GLSL entry
// point "main", while the render interface creates shaders by the names
// "VSMain", "PSMain" and "CSMain"; this tool renames the entry point (and its
// debug name) in the compiled module. With --specialisable it also reads the
// module with the renderer's own SPIR-V parser, which only understands part
// of the instruction set, and fails the build when the parser refuses it.
// glslc marks every module with the source extensions of its preprocessor
// (line and include directives), which are no part of the program and which
// the parser does not read; they are dropped.
//
// shader_finish <in.spv> <out.spv> <entry name> [--specialisable]
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "spirv/spirv_shader.h"

namespace {

constexpr uint32_t OpSourceExtension = 4;
constexpr uint32_t OpName = 5;
constexpr uint32_t OpEntryPoint = 15;

std::vector<uint32_t> stringWords(const std::string& text) {
    std::vector<uint32_t> words((text.size() + 4) / 4, 0);
    memcpy(words.data(), text.data(), text.size());
    return words;
}

// The number of words of the nul-terminated string starting at word `first`.
size_t stringLength(const std::vector<uint32_t>& words, size_t first, size_t end) {
    for (size_t w = first; w < end; ++w) {
        if ((words[w] >> 24) == 0) {
            return w - first + 1;
        }
    }
    return end - first;
}

bool rename(const std::vector<uint32_t>& in, std::vector<uint32_t>& out, const std::string& entryName) {
    if (in.size() < 5 || in[0] != 0x07230203u) {
        fprintf(stderr, "not a SPIR-V module\n");
        return false;
    }
    out.assign(in.begin(), in.begin() + 5);
    uint32_t entryId = 0;
    int entryPoints = 0;
    size_t i = 5;
    while (i < in.size()) {
        uint32_t count = in[i] >> 16;
        uint32_t opcode = in[i] & 0xFFFFu;
        if (count == 0 || i + count > in.size()) {
            fprintf(stderr, "truncated instruction at word %zu\n", i);
            return false;
        }
        bool renamed = false;
        if (opcode == OpSourceExtension) {
            renamed = true;
        } else if (opcode == OpEntryPoint && count >= 4) {
            ++entryPoints;
            entryId = in[i + 2];
            size_t nameWords = stringLength(in, i + 3, i + count);
            std::vector<uint32_t> name = stringWords(entryName);
            std::vector<uint32_t> rebuilt{in[i + 1], in[i + 2]};
            rebuilt.insert(rebuilt.end(), name.begin(), name.end());
            rebuilt.insert(rebuilt.end(), in.begin() + long(i + 3 + nameWords), in.begin() + long(i + count));
            out.push_back(uint32_t((rebuilt.size() + 1) << 16) | opcode);
            out.insert(out.end(), rebuilt.begin(), rebuilt.end());
            renamed = true;
        } else if (opcode == OpName && count >= 3 && entryId != 0 && in[i + 1] == entryId) {
            std::vector<uint32_t> name = stringWords(entryName);
            out.push_back(uint32_t((name.size() + 2) << 16) | opcode);
            out.push_back(entryId);
            out.insert(out.end(), name.begin(), name.end());
            renamed = true;
        }
        if (!renamed) {
            out.insert(out.end(), in.begin() + long(i), in.begin() + long(i + count));
        }
        i += count;
    }
    if (entryPoints != 1) {
        fprintf(stderr, "a built-in program has exactly one entry point, not %d\n", entryPoints);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: %s <in.spv> <out.spv> <entry name> [--specialisable]\n", argv[0]);
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!file.eof() && !file.good()) {
        fprintf(stderr, "%s: cannot read\n", argv[1]);
        return 1;
    }
    if (bytes.size() % 4 != 0) {
        fprintf(stderr, "%s: not a whole number of words\n", argv[1]);
        return 1;
    }
    std::vector<uint32_t> in(bytes.size() / 4);
    memcpy(in.data(), bytes.data(), bytes.size());
    std::vector<uint32_t> out;
    if (!rename(in, out, argv[3])) {
        fprintf(stderr, "%s: the entry point cannot be renamed\n", argv[1]);
        return 1;
    }
    if (argc > 4 && strcmp(argv[4], "--specialisable") == 0) {
        Prism::SpirvShader shader;
        if (!shader.parse(out.data(), out.size() * 4)) {
            fprintf(stderr, "%s: the renderer's SPIR-V parser cannot read this specialisable program\n", argv[1]);
            return 1;
        }
    }
    std::ofstream result(argv[2], std::ios::binary | std::ios::trunc);
    result.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size() * 4));
    return result.good() ? 0 : 1;
}
