#include "symbol_file_fixtures.h"

#include <string>

namespace zbc::test {

namespace {

void append_word(std::vector<uint8_t>& out, uint32_t word) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<uint8_t>(word >> shift));
    }
}

} // namespace

std::vector<uint8_t> symbol_file(const SymbolFileShape& shape) {
    std::vector<uint8_t> strings(shape.strings.begin(), shape.strings.end());
    strings.resize((strings.size() + 3) / 4 * 4, 0);
    std::vector<uint8_t> out = {'M', 'O', 'D', 'R', 'S', 'Y', 'M', 'S'};
    const SymbolFileCounts& c = shape.counts;
    for (uint32_t word : {shape.version, c.sections, c.dependencies, c.imports, c.dependency_events, c.replacements,
                          c.exports, c.callbacks, c.provided_events, c.hooks,
                          shape.string_size.value_or(static_cast<uint32_t>(strings.size()))}) {
        append_word(out, word);
    }
    out.insert(out.end(), strings.begin(), strings.end());
    for (uint32_t word : shape.body) {
        append_word(out, word);
    }
    return out;
}

std::vector<uint32_t> section_header(uint32_t flags, uint32_t rom, uint32_t vram, uint32_t size,
                                     uint32_t function_count, uint32_t reloc_count) {
    return {flags, rom, vram, size, 0x40, function_count, reloc_count};
}

std::vector<uint32_t> operator+(std::vector<uint32_t> a, const std::vector<uint32_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<uint8_t> sample_code_image() {
    std::vector<uint8_t> image(0x30);
    for (size_t i = 0; i < image.size(); i++) {
        image[i] = static_cast<uint8_t>(0x11 * (i % 16) + i / 16);
    }
    return image;
}

std::unordered_map<uint32_t, uint16_t> sample_base_sections() { return {{0x1000, 0}, {0x2000, 1}}; }

Recompiler::Context sample_context() {
    using namespace Recompiler;
    Context context;
    context.reference_sections = {{0x1000, 0, 0, true}, {0x2000, 0, 0, false}};

    Section& code = context.sections.emplace_back();
    code.rom_address = 0x0;
    code.vram = 0x80000000;
    code.size = 0x20;
    code.zero_fill_size = 0x10;
    code.relocs = {
        {0x80000000, 0, 0, section_import, 4, true},
        {0x80000004, 8, 0, 1, 5, false},
        {0x80000008, 0x40, 0, 0, 6, true},
        {0x8000000C, 0, 1, section_event, 4, true},
        {0x80000010, 0x10, 0, 1, 5, true},
    };
    Section& fixed = context.sections.emplace_back();
    fixed.rom_address = 0x20;
    fixed.vram = 0x80100000;
    fixed.size = 0x10;
    fixed.fixed_address = true;
    fixed.globally_loaded = true;
    fixed.relocs = {{0x80100004, 4, 0, 0, 2, false}};

    const struct {
        uint16_t section;
        uint32_t vram;
        uint32_t rom;
        size_t words;
    } functions[] = {{0, 0x80000000, 0x0, 3}, {0, 0x8000000C, 0xC, 5}, {1, 0x80100000, 0x20, 4}};
    for (const auto& f : functions) {
        const size_t index = context.functions.size();
        Function& function = context.functions.emplace_back();
        function.vram = f.vram;
        function.rom = f.rom;
        function.section_index = f.section;
        function.code_words.resize(f.words);
        context.function_indices_by_vram[f.vram].push_back(index);
    }
    context.functions_by_section = {{0, 1}, {2}};

    context.dependencies = {"mod_a", "mod_b"};
    context.dependency_indices = {{"mod_a", 0}, {"mod_b", 1}};
    context.imports = {{{"import_one", section_import, 0, true}, 0}, {{"import_two", section_import, 0, true}, 1}};
    context.dependency_import_indices = {{{"import_one", 0}}, {{"import_two", 1}}};
    context.dependency_events = {{0, "on_start"}, {1, "on_end"}};
    context.dependency_event_indices = {{{"on_start", 0}}, {{"on_end", 1}}};
    context.replacements = {{0, 0x1000, 0x80001234, 1}};
    context.exports = {1, 2};
    context.functions[1].name = "exported_a";
    context.functions[2].name = "exported_b";
    context.callbacks = {{0, 1}};
    context.add_event_symbol("my_event");
    context.add_event_symbol("other_event");
    context.hooks = {{2, 0x2000, 0x80005678, 1}, {1, 0x1000, 0x80009ABC, 0}};
    return context;
}

} // namespace zbc::test
