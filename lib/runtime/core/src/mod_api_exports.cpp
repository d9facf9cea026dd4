#include "recomp/mod_api_exports.h"

#include <filesystem>
#include <system_error>
#include <type_traits>
#include <variant>

#include "recomp/game.h"
#include "recomp/guest_memory.h"
#include "recomp/heap.h"
#include "recomp/mods.h"
#include "recomp/save_storage.h"
#include "recomp/sections.h"

namespace recomp::mods {

namespace {

gpr sign_extend(uint32_t value) {
    return (gpr)(int64_t)(int32_t)value;
}

// A copy of the text in the guest heap, sized to its length plus 16 rounded
// down to 16; v0 is its guest address, or 0 when the heap has no room.
void return_host_made_string(uint8_t* rdram, recomp_context* ctx, const std::string& text) {
    const uint64_t block_size = (text.size() + 16) & ~uint64_t{15};
    void* block = block_size <= UINT32_MAX ? recomp_heap_alloc(rdram, (uint32_t)block_size) : nullptr;
    if (block == nullptr) {
        ctx->r2 = 0;
        return;
    }
    const uint32_t vram = (uint32_t)(static_cast<uint8_t*>(block) - rdram) + 0x80000000u;
    for (size_t i = 0; i < text.size(); ++i) {
        MEM_B(i, (gpr)vram) = (int8_t)text[i];
    }
    MEM_B(text.size(), (gpr)vram) = 0;
    ctx->r2 = sign_extend(vram);
}

std::string absolute_text(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return (error ? path : absolute).string();
}

void write_guest_word(uint8_t* rdram, uint32_t vram, int32_t value) {
    // The address comes from mod code: one outside guest memory is not written.
    if (guest_range_usable(vram, 4)) {
        MEM_W(0, (gpr)(int32_t)vram) = value;
    }
}

config::ConfigValue option_value(uint8_t* rdram, recomp_context* ctx, uint64_t mod_index) {
    return get_mod_config_value(mod_index, read_guest_string(rdram, (uint32_t)ctx->r4));
}

} // namespace

std::string read_guest_string(uint8_t* rdram, uint32_t vram) {
    std::string text;
    for (uint32_t address = vram; guest_range_usable(address, 1); ++address) {
        const char c = (char)MEM_B(0, (gpr)(int32_t)address);
        if (c == '\0') {
            break;
        }
        text.push_back(c);
    }
    return text;
}

void register_mod_api_exports() {
    register_mod_aware_base_export("recomp_get_config_u32", recomp_get_config_u32);
    register_mod_aware_base_export("recomp_get_config_double", recomp_get_config_double);
    register_mod_aware_base_export("recomp_get_config_string", recomp_get_config_string);
    register_base_export("recomp_free_config_string", recomp_free_config_string);
    register_mod_aware_base_export("recomp_get_mod_version", recomp_get_mod_version);
    register_mod_aware_base_export("recomp_change_save_file", recomp_change_save_file);
    register_base_export("recomp_get_save_file_path", recomp_get_save_file_path);
    register_base_export("recomp_get_mod_folder_path", recomp_get_mod_folder_path);
    register_mod_aware_base_export("recomp_get_mod_file_path", recomp_get_mod_file_path);
    register_mod_aware_base_export("recomp_is_dependency_met", recomp_is_dependency_met);
}

} // namespace recomp::mods

using recomp::mods::sign_extend;

extern "C" void recomp_get_config_u32(uint8_t* rdram, recomp_context* ctx, uint64_t mod_index) {
    const recomp::config::ConfigValue value = recomp::mods::option_value(rdram, ctx, mod_index);
    ctx->r2 = std::visit(
        [](const auto& held) -> gpr {
            using Held = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<Held, uint32_t>) {
                return sign_extend(held);
            } else if constexpr (std::is_same_v<Held, double>) {
                // What the processor's conversion gives for a value no 32-bit
                // integer holds (NaN included): the smallest one.
                const int32_t whole = held > -2147483649.0 && held < 2147483648.0 ? (int32_t)held : INT32_MIN;
                return sign_extend((uint32_t)whole);
            } else if constexpr (std::is_same_v<Held, bool>) {
                return held ? 1 : 0;
            } else {
                return 0;
            }
        },
        value);
}

extern "C" void recomp_get_config_double(uint8_t* rdram, recomp_context* ctx, uint64_t mod_index) {
    const recomp::config::ConfigValue value = recomp::mods::option_value(rdram, ctx, mod_index);
    ctx->f0.d = std::visit(
        [](const auto& held) -> double {
            using Held = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<Held, uint32_t> || std::is_same_v<Held, double>) {
                return (double)held;
            } else if constexpr (std::is_same_v<Held, bool>) {
                return held ? 1.0 : 0.0;
            } else {
                return 0.0;
            }
        },
        value);
}

extern "C" void recomp_get_config_string(uint8_t* rdram, recomp_context* ctx, uint64_t mod_index) {
    const recomp::config::ConfigValue value = recomp::mods::option_value(rdram, ctx, mod_index);
    if (const std::string* text = std::get_if<std::string>(&value)) {
        recomp::mods::return_host_made_string(rdram, ctx, *text);
    } else {
        ctx->r2 = 0;
    }
}

extern "C" void recomp_free_config_string(uint8_t* rdram, recomp_context* ctx) {
    // The heap ignores 0 and refuses anything that is not one of its blocks.
    recomp_free(rdram, ctx);
}

extern "C" void recomp_get_mod_version(uint8_t* rdram, recomp_context* ctx, uint64_t mod_index) {
    const recomp::Version version = recomp::mods::get_mod_version(mod_index);
    recomp::mods::write_guest_word(rdram, (uint32_t)ctx->r4, version.major);
    recomp::mods::write_guest_word(rdram, (uint32_t)ctx->r5, version.minor);
    recomp::mods::write_guest_word(rdram, (uint32_t)ctx->r6, version.patch);
}

// A name with a separator or ".." is refused by the save storage, and the
// save file stays.
extern "C" void recomp_change_save_file(uint8_t* rdram, recomp_context* ctx, uint64_t mod_index) {
    const std::string name = recomp::mods::read_guest_string(rdram, (uint32_t)ctx->r4);
    recomp::change_save_file(recomp::mods::get_mod_id(mod_index), name);
}

extern "C" void recomp_get_save_file_path(uint8_t* rdram, recomp_context* ctx) {
    recomp::mods::return_host_made_string(rdram, ctx, recomp::mods::absolute_text(recomp::get_save_file_path()));
}

extern "C" void recomp_get_mod_folder_path(uint8_t* rdram, recomp_context* ctx) {
    recomp::mods::return_host_made_string(rdram, ctx, recomp::mods::absolute_text(recomp::get_mods_directory()));
}

extern "C" void recomp_get_mod_file_path(uint8_t* rdram, recomp_context* ctx, uint64_t mod_index) {
    recomp::mods::return_host_made_string(rdram, ctx,
                                          recomp::mods::absolute_text(recomp::mods::get_mod_path(mod_index)));
}

extern "C" void recomp_is_dependency_met(uint8_t* rdram, recomp_context* ctx, uint64_t mod_index) {
    const std::string dependency_id = recomp::mods::read_guest_string(rdram, (uint32_t)ctx->r4);
    ctx->r2 = recomp::mods::is_dependency_met(mod_index, dependency_id);
}
