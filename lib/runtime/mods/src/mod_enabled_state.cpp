// Which mods the user enabled, which mods follow them as required
// dependencies, and the order in which different mods' callbacks run.
#include <algorithm>
#include <numeric>
#include <string>
#include <unordered_set>
#include <vector>

#include "recomp/mod_context.h"
#include "recomp/mods_state_file.h"

namespace recomp::mods {

namespace {

void run_on_enabled(ModContext& context, ModHandle& mod) {
    for (ModContentTypeId id : mod.content_types) {
        if (context.content_types[id].on_enabled) {
            context.content_types[id].on_enabled(context, mod);
        }
    }
}

void run_on_disabled(ModContext& context, ModHandle& mod) {
    for (ModContentTypeId id : mod.content_types) {
        if (context.content_types[id].on_disabled) {
            context.content_types[id].on_disabled(context, mod);
        }
    }
}

} // namespace

bool ModHandle::supports_game(size_t game_index) const {
    return std::find(game_indices.begin(), game_indices.end(), game_index) != game_indices.end();
}

void ModContext::load_mods_state() {
    std::string game_mode;
    {
        std::lock_guard lock{opened_mods_mutex};
        game_mode = latest_game_mode;
    }
    std::unordered_set<std::string> saved_enabled;
    std::vector<std::string> saved_order;
    // A missing or unreadable file leaves everything empty: the opening order
    // and the mods' own defaults.
    read_mods_state_file(mods_state_path, game_mode, saved_enabled, saved_order);

    std::vector<bool> listed(opened_mods.size(), false);
    {
        std::lock_guard lock{opened_mods_mutex};
        latest_game_mode = game_mode;
        const size_t count = opened_mods.size();
        // Mods the saved order does not know come first, in opening order;
        // the listed ones follow in their saved order.
        std::vector<size_t> sort_keys(count);
        std::iota(sort_keys.begin(), sort_keys.end(), size_t{0});
        for (size_t position = 0; position < saved_order.size(); ++position) {
            auto found = opened_mods_by_id.find(saved_order[position]);
            if (found != opened_mods_by_id.end()) {
                sort_keys[found->second] = count + position;
                listed[found->second] = true;
            }
        }
        std::iota(opened_mods_order.begin(), opened_mods_order.end(), size_t{0});
        std::sort(opened_mods_order.begin(), opened_mods_order.end(),
                  [&](size_t a, size_t b) { return sort_keys[a] < sort_keys[b]; });
        rebuild_mod_order_lookup();
    }

    for (size_t mod_index = 0; mod_index < listed.size(); ++mod_index) {
        const ModManifest& manifest = opened_mods[mod_index].manifest;
        if ((!listed[mod_index] && manifest.enabled_by_default) || saved_enabled.contains(manifest.mod_id)) {
            enable_mod(manifest.mod_id, true, false);
        }
    }
}

void ModContext::add_required_dependencies(const std::string& mod_id, std::unordered_set<std::string>& reached,
                                           bool run_handlers) {
    // The membership test ends cycles: a reached id is not walked again.
    std::vector<std::string> pending{mod_id};
    while (!pending.empty()) {
        std::string id = std::move(pending.back());
        pending.pop_back();
        auto found = opened_mods_by_id.find(id);
        if (found == opened_mods_by_id.end()) {
            continue;
        }
        const std::vector<Dependency>& dependencies = opened_mods[found->second].manifest.dependencies;
        for (const Dependency& dependency : dependencies) {
            if (dependency.optional || reached.contains(dependency.mod_id) ||
                is_host_mod_satisfying(dependency.mod_id, dependency.version)) {
                continue;
            }
            reached.insert(dependency.mod_id);
            pending.push_back(dependency.mod_id);
            auto dependency_mod = opened_mods_by_id.find(dependency.mod_id);
            if (run_handlers && dependency_mod != opened_mods_by_id.end()) {
                run_on_enabled(*this, opened_mods[dependency_mod->second]);
            }
        }
    }
}

void ModContext::enable_mod(const std::string& mod_id, bool enabled, bool trigger_save) {
    std::lock_guard lock{opened_mods_mutex};
    auto found = opened_mods_by_id.find(mod_id);
    if (found == opened_mods_by_id.end()) {
        return;
    }
    ModHandle& mod = opened_mods[found->second];
    const bool mods_loaded = active_game != mod_index_none;
    if (mods_loaded && (!mod.runtime_toggleable || !mod.supports_game(active_game))) {
        return;
    }
    if (is_host_mod_satisfying(mod_id, mod.manifest.version)) {
        return;
    }

    if (enabled) {
        if (enabled_mods.insert(mod_id).second) {
            if (mods_loaded) {
                run_on_enabled(*this, mod);
            }
            add_required_dependencies(mod_id, auto_enabled_mods, mods_loaded);
        }
    } else if (enabled_mods.erase(mod_id) != 0) {
        if (mods_loaded) {
            run_on_disabled(*this, mod);
        }
        std::unordered_set<std::string> still_required;
        for (const std::string& id : enabled_mods) {
            add_required_dependencies(id, still_required, false);
        }
        if (mods_loaded) {
            for (const std::string& id : auto_enabled_mods) {
                auto dropped = opened_mods_by_id.find(id);
                if (!still_required.contains(id) && dropped != opened_mods_by_id.end()) {
                    run_on_disabled(*this, opened_mods[dropped->second]);
                }
            }
        }
        auto_enabled_mods = std::move(still_required);
    }

    if (trigger_save) {
        config_save_queue.enqueue(ModConfigQueueSave{});
    }
}

void ModContext::set_mod_index(const std::string& mod_game_id, const std::string& mod_id, size_t index) {
    std::lock_guard lock{opened_mods_mutex};
    auto found = opened_mods_by_id.find(mod_id);
    if (found == opened_mods_by_id.end()) {
        return;
    }
    const size_t mod_index = found->second;
    size_t game_index = mod_index_none;
    if (!mod_game_id.empty()) {
        auto game = mod_game_ids.find(mod_game_id);
        // A mod outside the game's entries would be put in a second time.
        if (game == mod_game_ids.end() || !opened_mods[mod_index].supports_game(game->second)) {
            return;
        }
        game_index = game->second;
    }
    auto belongs_to_game = [&](size_t entry) {
        return mod_game_id.empty() || opened_mods[entry].supports_game(game_index);
    };

    auto own_entry = std::find(opened_mods_order.begin(), opened_mods_order.end(), mod_index);
    if (own_entry != opened_mods_order.end()) {
        opened_mods_order.erase(own_entry);
    }
    auto insert_at = opened_mods_order.end();
    size_t game_entries = 0;
    for (auto entry = opened_mods_order.begin(); entry != opened_mods_order.end(); ++entry) {
        if (!belongs_to_game(*entry)) {
            continue;
        }
        if (game_entries == index) {
            insert_at = entry;
            break;
        }
        ++game_entries;
    }
    opened_mods_order.insert(insert_at, mod_index);
    rebuild_mod_order_lookup();

    ModHandle& mod = opened_mods[mod_index];
    for (ModContentTypeId id : mod.content_types) {
        if (content_types[id].on_reordered) {
            content_types[id].on_reordered(*this);
        }
    }
    config_save_queue.enqueue(ModConfigQueueSave{});
}

} // namespace recomp::mods
