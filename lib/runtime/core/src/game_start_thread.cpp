#include "recomp/game_start_thread.h"

#include <atomic>
#include <optional>
#include <string>

#include "oslayer/errors.h"
#include "oslayer/threads.h"
#include "recomp/game.h"
#include "recomp/heap.h"
#include "recomp/mod_error_text.h"
#include "recomp/mods.h"
#include "recomp/rom_image.h"
#include "recomp/rom_import.h"
#include "recomp/save_storage.h"
#include "recomp/sections.h"

namespace recomp {

namespace {

std::atomic<bool> guest_code_started{false};

// Places the enabled mods of the game and returns the guest bytes their code
// takes. When any failed, the start ends with their reasons: the game without
// them is not what the user chose, and nothing could start it again.
uint32_t activate_mods(const GameRecord& game, uint8_t* rdram) {
    if (game.mod_game_id.empty()) {
        return 0;
    }
    std::string game_mode = selected_game_mode();
    mods::ModActivationResult result;
    {
        std::lock_guard lock{mods::mod_context_mutex()};
        result = mods::mod_context().activate_enabled_mods(game, game_mode, rdram, mod_code_vram);
    }
    if (!result.errors.empty()) {
        const std::string message = mod_load_errors_message(result.errors);
        // The end runs no destructors: what the mods' state and settings were
        // changed to in the last second (this very start's game mode among
        // them) is written first.
        {
            std::lock_guard lock{mods::mod_context_mutex()};
            mods::mod_context().finish_config_saves();
        }
        oslayer::fatal_error(message, __FILE__, __LINE__, "activate_mods");
    }
    return result.ram_used;
}

void boot_game(uint8_t* rdram, recomp_context* ctx) {
    if (wait_for_game_start() != GameStartState::start) {
        return;
    }
    std::optional<GameRecord> game = find_selected_game();
    if (!game) {
        // The exit that cleared the selection also ends the main loop.
        return;
    }
    // Booting from an image that is not there would run whatever guest memory
    // holds as the game's code. Nothing in the program starts a game a second
    // time, so a boot that cannot go on ends the program once the user has
    // read why.
    if (!load_stored_rom(game->game_id)) {
        oslayer::fatal_error("Error opening stored ROM! Please restart this program.", __FILE__, __LINE__,
                             "boot_game");
    }
    boot_game_image(rdram, ctx, (uint32_t)game->entry_vram);
    guest_code_started = true;
    if (game->on_init_callback != nullptr) {
        game->on_init_callback(rdram, ctx);
    }
    const uint32_t mod_ram_used = activate_mods(*game, rdram);
    init_recomp_heap(rdram, mod_code_vram + mod_ram_used);
    set_save_type(game->save_type);
    // Loading and hashing the image takes a while; a quit meanwhile has taken
    // the selection away, and a game started now would run into the shutdown.
    try {
        start_save_thread(rdram);
    } catch (const std::bad_optional_access&) {
        return;
    }
    if (is_exit_requested()) {
        return;
    }
    try {
        game->entry_function(rdram, ctx);
    } catch (const oslayer::thread_terminated&) {
    }
}

} // namespace

void game_start_thread(oslayer::WindowHandle window, uint8_t* rdram) {
    oslayer::set_native_thread_name("Game Start Thread");
    oslayer::preinit(rdram, window);
    // A quit during the layer's start may have left it half started: no
    // game boots on it.
    if (is_exit_requested()) {
        return;
    }
    recomp_context ctx{};
    boot_game(rdram, &ctx);
}

void boot_game_image(uint8_t* rdram, recomp_context* ctx, uint32_t entry_vram) {
    init_overlays();
    map_rom_sections(game_code_rom_offset, entry_vram, game_code_size);
    copy_rom_to_rdram(rdram, entry_vram, cartridge_rom_base + game_code_rom_offset, game_code_size);
    copy_patch_data_to_rdram(rdram, patch_data_vram);
    ctx->float_fr_mode = false;
    ctx->f_odd = &ctx->f0.u32h;
    guest_write_u32(rdram, boot_tv_type_vram, boot_tv_type_ntsc);
    guest_write_u32(rdram, boot_rom_base_vram, boot_rom_base);
    guest_write_u32(rdram, boot_reset_type_vram, boot_reset_type_cold);
    guest_write_u32(rdram, boot_memory_size_vram, boot_memory_size);
}

bool game_code_started() {
    return guest_code_started;
}

} // namespace recomp
