#include "recomp/mod_context.h"

#include <thread>
#include <utility>
#include <variant>

#include "recomp/hooked_base_functions.h"
#include "recomp/host_thread.h"
#include "recomp/mod_code_handle.h"
#include "recomp/native_library.h"
#include "recompiler/context.h"
#include "recompiler/live_generator.h"

namespace recomp::mods {

namespace {

// A loaded code mod joins the list whose code runs in enabling order.
void on_code_mod_enabled(ModContext& context, ModHandle& mod) {
    if (context.loaded_mods_by_id.contains(mod.manifest.mod_id)) {
        context.loaded_code_mods.push_back(static_cast<size_t>(&mod - context.opened_mods.data()));
    }
}

} // namespace

ModHandle::ModHandle(const ModContext& context, ModManifest&& manifest_, config::Config&& config_,
                     std::vector<size_t>&& game_indices_, std::vector<ModContentTypeId>&& content_types_,
                     std::vector<char>&& thumbnail_)
    : manifest(std::move(manifest_)),
      config(std::move(config_)),
      recompiler_context(std::make_unique<Recompiler::Context>()),
      content_types(std::move(content_types_)),
      thumbnail(std::move(thumbnail_)),
      game_indices(std::move(game_indices_)) {
    for (ModContentTypeId id : content_types) {
        if (!context.content_types[id].allow_runtime_toggle) {
            runtime_toggleable = false;
            break;
        }
    }
}

ModHandle::~ModHandle() = default;
ModHandle::ModHandle(ModHandle&&) noexcept = default;
ModHandle& ModHandle::operator=(ModHandle&&) noexcept = default;

void ModHandle::populate_exports() {
    for (size_t function_index : recompiler_context->exports) {
        code_exports.emplace(recompiler_context->functions[function_index].name, function_index);
    }
}

void ModHandle::populate_events() {
    for (size_t i = 0; i < recompiler_context->provided_events.size(); ++i) {
        events.emplace(recompiler_context->provided_events[i].name, i);
    }
}

ModContext::ModContext() {
    code_content_type_id = register_content_type({"mod_syms.bin", false, on_code_mod_enabled, {}, {}});
    rom_patch_content_type_id = register_content_type({"patch.bps", false, {}, {}, {}});
    register_container_type("rmod", {}, true);
    config_thread = recomp::start_host_thread("Mod Config Save", [this] { config_save_thread(); });
}

// The thread goes first: it reads the tables that the members below release.
// Replaced functions get their entries back before the code and libraries
// their jumps lead into are released.
ModContext::~ModContext() {
    finish_config_saves();
    if (!patched_functions.empty()) {
        unload_mods();
    }
    // Hooked game functions get their own entries back as the code
    // translated for their hooks goes.
    regenerated_game_code.reset();
    regenerated_patch_code.reset();
}

void ModContext::finish_config_saves() {
    // A failed start finishes the saves on its own thread while the end of
    // the program may do the same on the main thread.
    std::lock_guard lock{config_thread_end_mutex};
    if (config_thread.joinable()) {
        config_save_queue.enqueue(ModConfigQueueEnd{});
        config_thread.join();
    }
}

void ModContext::register_game(const std::string& mod_game_id) {
    mod_game_ids.emplace(mod_game_id, mod_game_ids.size());
}

ModContentTypeId ModContext::register_content_type(const ModContentType& type) {
    content_types.push_back(type);
    return content_types.size() - 1;
}

bool ModContext::register_container_type(const std::string& extension, const std::vector<ModContentTypeId>& types,
                                         bool requires_manifest) {
    for (ModContentTypeId id : types) {
        if (id >= content_types.size()) {
            return false;
        }
    }
    if (extension.find('.') != std::string::npos) {
        return false;
    }
    return container_types.emplace("." + extension, ModContainerType{types, requires_manifest}).second;
}

void ModContext::register_embedded_mod(const std::string& mod_id, std::span<const uint8_t> bytes) {
    embedded_mods.emplace(mod_id, bytes);
}

void ModContext::register_host_mod(const std::string& mod_id, uint32_t flag, const Version& version) {
    host_mods.insert_or_assign(mod_id, HostMod{static_cast<int32_t>(flag), version});
}

void ModContext::close_mods() {
    std::lock_guard lock{opened_mods_mutex};
    opened_mods_by_id.clear();
    opened_mods_by_filename.clear();
    opened_mods.clear();
    opened_mods_order.clear();
    mod_order_lookup.clear();
    mod_ids.clear();
    enabled_mods.clear();
    auto_enabled_mods.clear();
}

void ModContext::set_mods_state_path(const std::filesystem::path& path) {
    mods_state_path = path;
}

void ModContext::set_mod_config_directory(const std::filesystem::path& path) {
    mod_config_directory = path;
}

void ModContext::add_opened_mod(ModManifest&& manifest, config::Config&& config, std::vector<size_t>&& game_indices,
                                std::vector<ModContentTypeId>&& content_types_found, std::vector<char>&& thumbnail) {
    std::lock_guard lock{opened_mods_mutex};
    size_t index = opened_mods.size();
    opened_mods_by_id.emplace(manifest.mod_id, index);
    // A path that ends in a separator has an empty file name, like a mod from memory.
    opened_mods_by_filename.emplace(manifest.mod_root_path.filename().string(), index);
    opened_mods.emplace_back(*this, std::move(manifest), std::move(config), std::move(game_indices),
                             std::move(content_types_found), std::move(thumbnail));
    opened_mods_order.push_back(index);
}

void ModContext::rebuild_mod_order_lookup() {
    mod_order_lookup.assign(opened_mods.size(), mod_index_none);
    for (size_t position = 0; position < opened_mods_order.size(); ++position) {
        mod_order_lookup[opened_mods_order[position]] = position;
    }
}

// The save thread copies the game mode under the same lock when it writes.
void ModContext::set_latest_game_mode(const std::string& game_mode) {
    {
        std::lock_guard lock{opened_mods_mutex};
        latest_game_mode = game_mode;
    }
    config_save_queue.enqueue(ModConfigSetLatestGamemode{});
}

std::string ModContext::get_latest_game_mode() {
    std::lock_guard lock{opened_mods_mutex};
    return latest_game_mode;
}

} // namespace recomp::mods
