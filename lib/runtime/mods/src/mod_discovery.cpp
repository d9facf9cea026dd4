// The scan of the mods folder and the opening of one mod package.
#include "recomp/mod_discovery.h"

#include <cstdio>
#include <memory>
#include <system_error>
#include <utility>

#include "recomp/config_storage.h"
#include "recomp/log_text.h"
#include "recomp/mod_file_handle.h"
#include "recomp/version.h"

namespace recomp::mods {

namespace fs = std::filesystem;

namespace {

// Folders and mods held in memory are looked into for every content type.
const std::vector<ModContentTypeId> every_content_type{};

struct EntryKind {
    bool is_mod = false;
    std::vector<ModContentTypeId> content_types;
    bool requires_manifest = true;
};

// A symbolic link counts as what it points to.
EntryKind classify_entry(const ModContext& context, const fs::directory_entry& entry) {
    std::error_code error;
    if (entry.is_regular_file(error)) {
        auto container = context.container_types.find(entry.path().extension().string());
        if (container == context.container_types.end()) {
            return {};
        }
        return {true, container->second.supported_content_types, container->second.requires_manifest};
    }
    if (entry.is_directory(error)) {
        return {true, every_content_type, true};
    }
    return {};
}

void fill_default_manifest(const ModContext& context, ModManifest& manifest) {
    for (const auto& [game_id, index] : context.mod_game_ids) {
        manifest.mod_game_ids.push_back(game_id);
    }
    manifest.mod_id = manifest.mod_root_path.filename().stem().string();
    manifest.display_name = manifest.mod_id;
    manifest.description.clear();
    manifest.short_description.clear();
    manifest.authors = {"Unknown"};
    manifest.minimum_recomp_version = Version{0, 0, 0, ""};
    manifest.version = Version{0, 0, 0, ""};
    manifest.enabled_by_default = true;
    manifest.custom_gamemode = false;
}

} // namespace

std::vector<ModOpenErrorRecord> ModContext::discover_mod_files(const fs::path& mods_folder) {
    close_mods();
    std::vector<ModOpenErrorRecord> errors;

    std::error_code error;
    fs::directory_iterator listing{mods_folder, fs::directory_options::skip_permission_denied, error};
    const bool listing_opened = !error;
    // A folder that cannot be opened lists nothing; one that fails while it is
    // listed is reported, and the mods found so far stay opened.
    for (; !error && listing != fs::directory_iterator{}; listing.increment(error)) {
        const fs::directory_entry& entry = *listing;
        const fs::path file_name = entry.path().filename();
        EntryKind kind = classify_entry(*this, entry);
        if (!kind.is_mod) {
            std::printf("Skipping non-mod %s\n", log_text(file_name.string()).c_str());
            continue;
        }
        std::printf("Opening mod %s\n", log_text(file_name.stem().string()).c_str());
        std::string error_param;
        ModOpenError result =
            open_mod_from_path(*this, entry.path(), error_param, kind.content_types, kind.requires_manifest);
        if (result != ModOpenError::Good) {
            errors.push_back({entry.path(), static_cast<uint32_t>(result), std::move(error_param)});
        }
    }
    if (listing_opened && error) {
        errors.push_back({mods_folder, static_cast<uint32_t>(ModOpenError::FileError), error.message()});
    }

    for (const auto& [mod_id, bytes] : embedded_mods) {
        if (opened_mods_by_id.contains(mod_id)) {
            continue;
        }
        std::string error_param;
        ModOpenError result =
            open_mod_from_memory(*this, bytes.data(), bytes.size(), error_param, every_content_type, true);
        if (result != ModOpenError::Good) {
            errors.push_back({fs::path{mod_id}, static_cast<uint32_t>(result), std::move(error_param)});
        }
    }
    return errors;
}

ModOpenError open_mod_from_path(ModContext& context, const fs::path& path, std::string& error_param,
                                const std::vector<ModContentTypeId>& content_types, bool requires_manifest) {
    ModManifest manifest;
    manifest.mod_root_path = path;
    error_param.clear();

    std::error_code error;
    fs::file_status status = fs::status(path, error);
    if (status.type() == fs::file_type::none || status.type() == fs::file_type::not_found) {
        return ModOpenError::DoesNotExist;
    }
    std::error_code file_error;
    std::error_code folder_error;
    const bool is_file = fs::is_regular_file(path, file_error);
    const bool is_folder = fs::is_directory(path, folder_error);
    if (file_error || folder_error) {
        return ModOpenError::FileError;
    }
    ModOpenError result = ModOpenError::Good;
    if (is_file) {
        manifest.file_handle = std::make_unique<ZipModFileHandle>(path, result);
        if (result != ModOpenError::Good) {
            return result;
        }
    } else if (is_folder) {
        manifest.file_handle = std::make_unique<LooseModFileHandle>(path, result);
    } else {
        return ModOpenError::NotFileOrFolder;
    }
    return open_mod_with_handle(context, std::move(manifest), error_param, content_types, requires_manifest);
}

ModOpenError open_mod_from_memory(ModContext& context, const uint8_t* data, size_t size, std::string& error_param,
                                  const std::vector<ModContentTypeId>& content_types, bool requires_manifest) {
    ModManifest manifest;
    ModOpenError result = ModOpenError::Good;
    manifest.file_handle = std::make_unique<ZipModFileHandle>(data, size, result);
    if (result != ModOpenError::Good) {
        return ModOpenError::InvalidZip;
    }
    return open_mod_with_handle(context, std::move(manifest), error_param, content_types, requires_manifest);
}

ModOpenError open_mod_with_handle(ModContext& context, ModManifest&& manifest, std::string& error_param,
                                  const std::vector<ModContentTypeId>& content_types, bool requires_manifest) {
    config::Config config;

    bool manifest_exists = false;
    std::string manifest_failure;
    std::vector<char> manifest_bytes = manifest.file_handle->read_file("mod.json", manifest_exists, manifest_failure);
    if (!manifest_failure.empty()) {
        // A manifest that is there but cannot be read is not a missing one:
        // the user is told what is wrong with it.
        error_param = "mod.json " + manifest_failure;
        return ModOpenError::FileError;
    }
    if (manifest_exists) {
        ModOpenError result = parse_manifest(manifest, manifest_bytes, error_param, config);
        if (result != ModOpenError::Good) {
            return result;
        }
    } else if (requires_manifest) {
        return ModOpenError::NoManifest;
    } else {
        fill_default_manifest(context, manifest);
    }

    // The id stays taken even when the game check below rejects the mod.
    if (!context.mod_ids.insert(manifest.mod_id).second) {
        error_param = manifest.mod_id;
        return ModOpenError::DuplicateMod;
    }

    std::vector<size_t> game_indices;
    for (const std::string& game_id : manifest.mod_game_ids) {
        auto game = context.mod_game_ids.find(game_id);
        if (game == context.mod_game_ids.end()) {
            error_param = game_id;
            return ModOpenError::WrongGame;
        }
        game_indices.push_back(game->second);
    }

    std::vector<ModContentTypeId> found_content;
    auto detect = [&](ModContentTypeId id) {
        if (manifest.file_handle->file_exists(context.content_types[id].content_filename)) {
            found_content.push_back(id);
        }
    };
    if (!content_types.empty()) {
        for (ModContentTypeId id : content_types) {
            detect(id);
        }
    } else {
        for (ModContentTypeId id = 0; id < context.content_types.size(); ++id) {
            detect(id);
        }
    }

    config.set_id(manifest.mod_id);
    config.set_mod_version(version_to_string(manifest.version));
    config::parse_mod_config_storage(manifest.mod_id, config);

    bool thumbnail_exists = false;
    std::vector<char> thumbnail = manifest.file_handle->read_file("thumb.dds", thumbnail_exists);
    if (!thumbnail_exists) {
        thumbnail = manifest.file_handle->read_file("thumb.png", thumbnail_exists);
    }

    context.add_opened_mod(std::move(manifest), std::move(config), std::move(game_indices), std::move(found_content),
                           std::move(thumbnail));
    return ModOpenError::Good;
}

} // namespace recomp::mods
