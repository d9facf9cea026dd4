// The instruction walker and the live generator over a mod's code as the mod
// loader reads it: any symbol file with any code image. Whatever the words
// and relocations, a walk ends with an answer (translated or refused) and
// never leaves host memory, however deep the code nests its jumps.
#include <memory>
#include <sstream>
#include <vector>

#include "fuzz_support.h"
#include "recompiler/instruction_decoder.h"
#include "recompiler/live_generator.h"
#include "recompiler/mod_symbols.h"
#include "symbol_file_fixtures.h"

// Input: the symbol file's length (two bytes, big-endian), the symbol file,
// then the code image.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const auto base_sections = zbc::test::sample_base_sections();
    static const bool decoder_ready = (Recompiler::configure_instruction_decoder(), true);
    (void)decoder_ready;
    zbc::test::FuzzInput input(data, size);
    const size_t file_size_high = input.byte();
    const size_t file_size = file_size_high << 8 | input.byte();
    const std::span<const uint8_t> file = input.bytes(file_size);
    const std::span<const uint8_t> image = input.rest();

    Recompiler::Context context;
    if (Recompiler::parse_mod_symbols(file, image, base_sections, context) != Recompiler::ModSymbolsResult::ok) {
        return 0;
    }
    // What the mod loader does with an accepted file.
    context.rom.assign(image.begin(), image.end());
    context.all_reference_sections_relocatable = true;
    context.skip_reference_addend_check = true;

    // The generated code never runs here; the tables only need to exist.
    std::vector<int32_t> local_addresses(context.sections.size() + 1);
    std::vector<int32_t> reference_addresses(context.reference_sections.size() + 1);
    Recompiler::LiveGeneratorInputs inputs;
    inputs.local_section_addresses = local_addresses.data();
    inputs.reference_section_addresses = reference_addresses.data();
    Recompiler::LiveGenerator generator(context.functions.size(), inputs);
    std::ostringstream text;
    std::vector<std::vector<uint32_t>> static_funcs;
    for (size_t f = 0; f < context.functions.size(); f++) {
        if (!Recompiler::recompile_function_live(generator, context, f, text, static_funcs, true)) {
            break;
        }
    }
    Recompiler::LiveGeneratorOutput output = generator.finish();
    if (output.good && output.functions.size() != context.functions.size()) {
        zbc::test::fuzz_failure("a translated batch without an entry per function");
    }
    return 0;
}
