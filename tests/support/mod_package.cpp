#include "mod_package.h"

#include "temp_dir.h"
#include "zip_writer.h"

namespace zbc::test {

std::string mod_manifest_text(const std::string& id, const std::string& game_id, const std::string& version,
                              const std::string& extra_members) {
    return "{\"game_id\": \"" + game_id + "\", \"id\": \"" + id + "\", \"display_name\": \"" + id +
           " Mod\", \"version\": \"" + version +
           "\", \"authors\": [\"Tester\"], \"minimum_recomp_version\": \"1.0.0\"" + extra_members + "}";
}

void write_mod_archive(const std::filesystem::path& path, const ModPackageFiles& files) {
    ZipWriter writer;
    for (const auto& [name, content] : files) {
        writer.add(name, content);
    }
    write_file(path, writer.bytes());
}

void write_mod_folder(const std::filesystem::path& path, const ModPackageFiles& files) {
    std::filesystem::create_directories(path);
    for (const auto& [name, content] : files) {
        write_file(path / name, content);
    }
}

} // namespace zbc::test
