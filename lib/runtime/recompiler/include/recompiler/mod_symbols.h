// The mod symbol file, "mod_syms.bin" (magic "MODRSYMS", version 1): the
// description of a mod's code image "mod_binary.bin" (its sections, functions,
// relocations, dependencies, imports, events, replacements, exports,
// callbacks and hooks). The reader fills a Context from both files; the writer
// turns a Context back into file bytes.
//
// The file is untrusted: every count, index, offset and size in it is checked
// against what the file (or the code image) holds before it is used, and no
// table is allocated larger than the data that could fill it. The names copied
// out of the string data add up to no more than the file's size, and running
// out of memory is the result corrupt, never an exception. A Context the
// reader returns can be indexed without further tests: every function index
// (exports, callbacks, replacements, hooks), dependency event index
// (callbacks), section index, import and event index of a relocation names an
// entry of its table. Offsets into the code image never wrap past 4 GiB.
#pragma once

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "recompiler/context.h"

namespace Recompiler {

enum class ModSymbolsResult {
    ok = 0,
    bad_magic = 1,         // fewer than 12 bytes, no data, or not "MODRSYMS"
    bad_version = 2,       // a version other than 1
    corrupt = 3,           // the body failed a check (a message says which, where it can)
    code_out_of_range = 4, // a function's code lies beyond the end of the code image
};

// Reads a symbol file and the code image it describes into context, which is
// reset first and reset again on any failure. base_sections_by_vrom maps the
// ROM address of each section of the base game to its section index.
ModSymbolsResult parse_mod_symbols(std::span<const uint8_t> symbol_file, std::span<const uint8_t> code_image,
                                   const std::unordered_map<uint32_t, uint16_t>& base_sections_by_vrom,
                                   Context& context);

// Reads the body of a version 1 file into context (left partly filled on
// failure). Function code words are not sized here, where the code image is
// unknown: the byte size of each function goes to function_sizes, in function
// order, so that no size field alone makes the reader allocate.
bool parse_mod_symbols_v1(std::span<const uint8_t> symbol_file,
                          const std::unordered_map<uint32_t, uint16_t>& base_sections_by_vrom, Context& context,
                          std::vector<uint32_t>& function_sizes);

// The file bytes of context, or an empty vector after an internal error.
std::vector<uint8_t> write_mod_symbols(const Context& context);

// Whether the first eight bytes are the magic; the caller guarantees eight.
bool is_mod_symbol_file(const uint8_t* first_bytes);

void append_bytes(std::vector<uint8_t>& out, std::span<const uint8_t> bytes);

} // namespace Recompiler
