// The save-file load, fed any file for any save type, with or without its
// backup. The buffer must come back as the file's first bytes followed by
// zeros, and SRAM reads at any offset stay inside it.
#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "fuzz_support.h"
#include "recomp/game.h"
#include "recomp/save_storage.h"
#include "seeds.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t buffer_copy = 0x80100000;
constexpr uint32_t transfer_target = 0x80400000;

struct SaveSetup {
    zbc::test::TempDir temp;
    zbc::test::FuzzGuestMemory guest;

    SaveSetup() {
        recomp::set_config_path(temp.path());
        recomp::register_game(zbc::test::save_seed_game_record());
        recomp::select_game(zbc::test::save_seed_game_record().game_id, "");
    }
};

SaveSetup& setup() {
    static SaveSetup* instance = new SaveSetup{};
    return *instance;
}

} // namespace

// Input: the save type, a byte whose low bit puts the file in the backup's
// place instead of the save's, the offset and count of one SRAM read, then
// the file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SaveSetup& s = setup();
    zbc::test::FuzzInput input(data, size);
    int32_t save_type = (int8_t)input.byte();
    bool as_backup = (input.byte() & 1) != 0;
    uint32_t offset = input.word();
    // The DMA entry refuses guest ranges that leave guest memory before they
    // reach the save buffer, so the read here stays within a megabyte.
    uint32_t count = input.word() & 0xFFFFF;
    std::span<const uint8_t> file = input.rest();

    s.guest.clear();
    recomp::set_save_type(save_type);
    recomp::update_save_file_path("", zbc::test::save_seed_game_record().game_id);
    fs::path save_file = recomp::get_save_file_path();
    fs::path backup_file = save_file;
    backup_file += ".bak";
    std::error_code ignored;
    fs::create_directories(save_file.parent_path(), ignored);
    fs::remove(save_file, ignored);
    fs::remove(backup_file, ignored);
    zbc::test::write_seed(as_backup ? backup_file : save_file, file);

    // Sizes the buffer for the save type and loads the file; the save
    // thread starts once and then only waits for writes that never come.
    recomp::start_save_thread(s.guest.rdram());

    size_t buffer_size = recomp::save_buffer_size(save_type);
    std::vector<uint8_t> loaded(buffer_size);
    recomp::save_read_rdram(s.guest.rdram(), (int32_t)buffer_copy, 0, (uint32_t)buffer_size);
    recomp::guest_read_bytes(s.guest.rdram(), buffer_copy, loaded.data(), loaded.size());
    std::vector<uint8_t> expected(buffer_size, 0);
    std::copy_n(file.begin(), std::min(file.size(), buffer_size), expected.begin());
    if (loaded != expected) {
        zbc::test::fuzz_failure("the buffer is not the file's first bytes followed by zeros");
    }

    recomp::save_read_rdram(s.guest.rdram(), (int32_t)transfer_target, offset, count);
    return 0;
}
