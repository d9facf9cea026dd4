// The mods state file and the save thread that writes it and the mods'
// option files a second after the last change.
#include "recomp/mods_state_file.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "recomp/crash_safe_file.h"
#include "recomp/json_state_file.h"
#include "recomp/log_text.h"
#include "recomp/mod_context.h"

namespace recomp::mods {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Changes closer together than this are written once, after the last.
constexpr std::chrono::seconds save_batch_window{1};

// The file is one object; anything else is not this file's contents.
bool is_state_object(const json& document) {
    return document.is_object();
}

bool is_array_of_strings(const json& value) {
    return value.is_array() && std::all_of(value.begin(), value.end(), [](const json& v) { return v.is_string(); });
}

} // namespace

bool write_mods_state_file(const fs::path& path, const std::string& latest_game_mode,
                           const std::unordered_set<std::string>& enabled_mods,
                           const std::vector<std::string>& mod_order) {
    // Sorted, so that the same state always gives the same file.
    std::vector<std::string> enabled{enabled_mods.begin(), enabled_mods.end()};
    std::sort(enabled.begin(), enabled.end());
    json document = json::object();
    document["enabled_mods"] = enabled;
    document["latest_game_mode"] = latest_game_mode;
    document["mod_order"] = mod_order;
    // A game mode from the command line need not be UTF-8; it is written with
    // replacement characters rather than ending the save thread.
    std::string text = document.dump(4, ' ', false, json::error_handler_t::replace);
    return write_json_state_file(path, "the mods state file", text, is_state_object);
}

bool read_mods_state_file(const fs::path& path, std::string& latest_game_mode,
                          std::unordered_set<std::string>& enabled_mods, std::vector<std::string>& mod_order) {
    json read;
    const JsonStateCopy copy = read_json_state_file(path, "the mods state file", is_state_object, read);
    if (copy != JsonStateCopy::file && copy != JsonStateCopy::backup) {
        return false;
    }
    const json* document = &read;
    // Each member of the wrong type is ignored on its own, as the rest of the
    // file is still the user's state; the user hears which ones, since the
    // next save writes the current state in their place.
    std::vector<std::string> ignored;
    if (auto found = document->find("enabled_mods"); found != document->end()) {
        if (is_array_of_strings(*found)) {
            for (const json& id : *found) {
                enabled_mods.insert(id.get<std::string>());
            }
        } else {
            ignored.emplace_back("\"enabled_mods\" is not an array of strings");
        }
    }
    if (auto found = document->find("mod_order"); found != document->end()) {
        if (found->is_array()) {
            mod_order.clear();
        }
        if (is_array_of_strings(*found)) {
            for (const json& id : *found) {
                mod_order.push_back(id.get<std::string>());
            }
        } else {
            ignored.emplace_back("\"mod_order\" is not an array of strings");
        }
    }
    if (auto found = document->find("latest_game_mode"); found != document->end()) {
        latest_game_mode = found->is_string() ? found->get<std::string>() : std::string{};
        if (!found->is_string()) {
            ignored.emplace_back("\"latest_game_mode\" is not a string");
        }
    }
    if (!ignored.empty()) {
        fs::path read_path = path;
        if (copy == JsonStateCopy::backup) {
            read_path += backup_suffix;
        }
        std::string reasons;
        for (const std::string& reason : ignored) {
            reasons += (reasons.empty() ? "" : "; ") + reason;
        }
        std::fprintf(stderr, "[WARN] Ignored members of the mods state file %s: %s. The next save writes them anew\n",
                     log_text(read_path.string()).c_str(), reasons.c_str());
    }
    return true;
}

void ModContext::config_save_thread() {
    bool running = true;
    while (running) {
        bool write_state = false;
        std::unordered_set<std::string> pending_mods;
        auto take = [&](ModConfigQueueItem& item) {
            std::visit(
                [&](auto& request) {
                    using Request = std::decay_t<decltype(request)>;
                    if constexpr (std::is_same_v<Request, ModConfigQueueEnd>) {
                        running = false;
                    } else if constexpr (std::is_same_v<Request, ModConfigQueueSaveMod>) {
                        pending_mods.insert(std::move(request.mod_id));
                    } else {
                        write_state = true;
                    }
                },
                item);
        };

        ModConfigQueueItem item;
        config_save_queue.wait_dequeue(item);
        take(item);
        // Every request postpones the batch by a full window. The end request
        // closes it at once, but what it gathered is still written, so that a
        // change made just before exit is not lost.
        while (running && config_save_queue.wait_dequeue_timed(item, save_batch_window)) {
            take(item);
        }

        if (!pending_mods.empty()) {
            std::vector<std::pair<const config::Config*, json>> snapshots;
            {
                std::lock_guard opened_lock{opened_mods_mutex};
                for (const std::string& mod_id : pending_mods) {
                    auto found = opened_mods_by_id.find(mod_id);
                    if (found == opened_mods_by_id.end()) {
                        continue;
                    }
                    std::lock_guard storage_lock{config_storage_mutex};
                    const config::Config& config = opened_mods[found->second].config;
                    snapshots.emplace_back(&config, config.to_json());
                }
            }
            // The configurations stay in place while the files are written:
            // only a scan replaces them, and the program scans once, before
            // any option can change.
            for (const auto& [config, document] : snapshots) {
                config->write_json(document);
            }
        }

        if (write_state) {
            std::unordered_set<std::string> enabled;
            std::vector<std::string> order;
            std::string game_mode;
            {
                std::lock_guard lock{opened_mods_mutex};
                enabled = enabled_mods;
                for (size_t mod_index : opened_mods_order) {
                    order.push_back(opened_mods[mod_index].manifest.mod_id);
                }
                game_mode = latest_game_mode;
            }
            write_mods_state_file(mods_state_path, game_mode, enabled, order);
        }
    }
}

} // namespace recomp::mods
