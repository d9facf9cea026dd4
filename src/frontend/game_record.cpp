#include "frontend/game_record.h"

#include "frontend/platform_callbacks.h"
#include "zbc/game/functions.h"

namespace zbc {

namespace {

// Cartridge save storage: every kind the console knows.
constexpr int32_t save_type_all = 5;

} // namespace

recomp::GameRecord make_game_record(uint64_t expected_rom_hash, recomp_func_t* entry_function) {
    recomp::GameRecord record;
    record.expected_rom_hash = expected_rom_hash;
    record.rom_header_name = "ZORVANE BLOKKO";
    record.display_name = "Zorvane Blokko Crucibles";
    record.game_id = game_id;
    record.mod_game_id = mod_game_id;
    record.save_type = save_type_all;
    // The code is stored uncompressed: mods re-translate hooked functions
    // straight from the ROM image.
    record.code_image_routine = nullptr;
    record.code_is_compressed = false;
    record.entry_vram = game_entry_vram;
    record.entry_function = entry_function;
    record.thread_start_callback = nullptr;
    record.on_init_callback = prepare_game_start;
    return record;
}

recomp_func_t* game_entry_function() {
    return game_entry;
}

recomp::Version project_version() {
    return {1, 0, 0, "-linux"};
}

} // namespace zbc
