// The mod symbol file reader, fed any file beside a code image cut to any
// length. Whatever the bytes, it answers with a result code, and on success
// every index in the context it built is usable.
#include <algorithm>

#include "fuzz_support.h"
#include "recompiler/mod_symbols.h"
#include "symbol_file_fixtures.h"

namespace {

using Recompiler::Context;
using Recompiler::ModSymbolsResult;

void check_indices(const Context& context, size_t code_size) {
    for (const Recompiler::Function& function : context.functions) {
        if (function.section_index >= context.sections.size()) {
            zbc::test::fuzz_failure("function in a section that does not exist");
        }
        if (uint64_t{function.rom} + 4 * function.code_words.size() > code_size) {
            zbc::test::fuzz_failure("function code beyond the code image");
        }
    }
    for (const Recompiler::Section& section : context.sections) {
        for (const Recompiler::Reloc& reloc : section.relocs) {
            if (reloc.target_section == Recompiler::section_import && reloc.target_symbol >= context.imports.size()) {
                zbc::test::fuzz_failure("relocation to an import that does not exist");
            }
            if (reloc.target_section == Recompiler::section_event &&
                reloc.target_symbol >= context.provided_events.size()) {
                zbc::test::fuzz_failure("relocation to an event that does not exist");
            }
        }
    }
    for (const Recompiler::ImportSymbol& import : context.imports) {
        if (import.dependency_index >= context.dependencies.size()) {
            zbc::test::fuzz_failure("import from a dependency that does not exist");
        }
    }
    for (size_t function_index : context.exports) {
        if (function_index >= context.functions.size()) {
            zbc::test::fuzz_failure("export of a function that does not exist");
        }
    }
    for (const Recompiler::Callback& callback : context.callbacks) {
        if (callback.function_index >= context.functions.size()) {
            zbc::test::fuzz_failure("callback to a function that does not exist");
        }
    }
}

} // namespace

// Input: a byte that cuts the code image to that many 256ths of its length
// (255 and above keep it whole), then the symbol file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<uint8_t> code = zbc::test::sample_code_image();
    static const auto base_sections = zbc::test::sample_base_sections();
    zbc::test::FuzzInput input(data, size);
    uint8_t cut = input.byte();
    std::span<const uint8_t> image(code.data(), cut == 255 ? code.size() : code.size() * cut / 256);
    std::span<const uint8_t> file = input.rest();

    Context context;
    ModSymbolsResult result = Recompiler::parse_mod_symbols(file, image, base_sections, context);
    if (result == ModSymbolsResult::ok) {
        check_indices(context, image.size());
    } else if (!context.sections.empty() || !context.functions.empty() || !context.imports.empty()) {
        zbc::test::fuzz_failure("a refused file left a context behind");
    }
    return 0;
}
