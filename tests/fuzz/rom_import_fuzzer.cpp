// The ROM import and the check of a stored image, fed any file. Whatever the
// bytes, the import answers with a result code, stores only an image it
// accepted, and the stored-image check keeps only an image that hashes right.
#include <filesystem>
#include <system_error>

#include "fuzz_support.h"
#include "recomp/game.h"
#include "recomp/rom_import.h"
#include "rom_builder.h"
#include "seeds.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using recomp::RomImportResult;

struct ImportSetup {
    zbc::test::TempDir temp;
    recomp::GameRecord record;

    ImportSetup() {
        fs::create_directories(data_folder());
        recomp::set_config_path(data_folder());
        record = zbc::test::rom_seed_game_record();
        recomp::register_game(record);
    }

    fs::path data_folder() const { return temp / "data"; }
    fs::path input_file() const { return temp / "input.z64"; }
    fs::path stored_file() const { return data_folder() / recomp::stored_rom_filename(record); }
};

ImportSetup& setup() {
    static ImportSetup* instance = new ImportSetup{};
    return *instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ImportSetup& s = setup();
    std::error_code ignored;
    std::span<const uint8_t> bytes(data, size);

    fs::remove(s.stored_file(), ignored);
    zbc::test::write_seed(s.input_file(), bytes);
    RomImportResult result = recomp::import_rom_for_game(s.input_file(), s.record.game_id);
    if ((int)result < 0 || (int)result > (int)RomImportResult::game_not_registered) {
        zbc::test::fuzz_failure("import result out of range");
    }
    bool stored = fs::exists(s.stored_file());
    if (result == RomImportResult::success) {
        if (!stored || !recomp::check_stored_rom(s.record)) {
            zbc::test::fuzz_failure("an accepted image is not stored as a valid one");
        }
    } else if (stored) {
        zbc::test::fuzz_failure("a refused image was stored");
    }

    // The same bytes as a stored image that someone changed behind our back.
    zbc::test::write_seed(s.stored_file(), bytes);
    bool valid = recomp::check_stored_rom(s.record);
    if (valid != recomp::check_rom_hash(bytes, s.record.expected_rom_hash)) {
        zbc::test::fuzz_failure("the stored-image check disagrees with the hash");
    }
    if (!valid && fs::exists(s.stored_file())) {
        zbc::test::fuzz_failure("a mismatching stored image was kept");
    }
    return 0;
}
