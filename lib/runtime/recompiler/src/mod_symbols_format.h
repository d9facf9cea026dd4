// The layout of the mod symbol file, shared by its reader and writer. Every
// integer is a little-endian 32-bit word.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "recompiler/context.h"

namespace Recompiler::mod_symbols {

constexpr std::string_view magic = "MODRSYMS";
constexpr uint32_t version = 1;

constexpr size_t header_size = 52;
constexpr size_t section_header_size = 28;
constexpr size_t function_record_size = 8;
constexpr size_t reloc_record_size = 16;
constexpr size_t dependency_record_size = 12;
constexpr size_t import_record_size = 12;
constexpr size_t dependency_event_record_size = 12;
constexpr size_t replacement_record_size = 16;
constexpr size_t export_record_size = 12;
constexpr size_t callback_record_size = 8;
constexpr size_t provided_event_record_size = 8;
constexpr size_t hook_record_size = 16;

// Target section codes of a relocation record.
constexpr uint32_t target_import = 0xFFFFFFFE;
constexpr uint32_t target_event = 0xFFFFFFFD;
constexpr uint32_t target_local_bit = 0x80000000;

// Section indices are 16-bit and the top values are sentinels.
constexpr uint32_t max_section_count = section_event;

constexpr uint32_t flag_fixed_address = 1;
constexpr uint32_t flag_globally_loaded = 2;

// Replacement and hook tables go between file and memory as whole blocks.
static_assert(std::endian::native == std::endian::little);
static_assert(sizeof(FunctionReplacement) == replacement_record_size);
static_assert(sizeof(FunctionHook) == hook_record_size);
static_assert(offsetof(FunctionReplacement, flags) == 12 && offsetof(FunctionHook, flags) == 12);

} // namespace Recompiler::mod_symbols
