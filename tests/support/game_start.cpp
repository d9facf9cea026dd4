#include "game_start.h"

#include "os_harness.h"
#include "recomp/game.h"
#include "temp_dir.h"

namespace zbc::test {

namespace {

int gfx_token = 0;
oslayer::GfxData create_gfx() { return &gfx_token; }
oslayer::WindowHandle create_window(oslayer::GfxData) { return nullptr; }

// The command line "zbc --game zbc", alive for the whole run.
std::string program = "zbc", option = "--game", game_option = "zbc";
char* start_argv[] = {program.data(), option.data(), game_option.data()};

} // namespace

void register_test_game(const std::filesystem::path& data, const TestGame& test) {
    write_file(data / (test.game_id + ".z64"), *test.image);
    recomp::GameRecord game;
    game.expected_rom_hash = test.rom_hash;
    game.rom_header_name = test.rom_header_name;
    game.display_name = test.display_name;
    game.game_id = test.game_id;
    game.mod_game_id = "zbc";
    game.save_type = 5;
    game.entry_vram = (int32_t)0x80000400;
    game.entry_function = test.entry;
    game.on_init_callback = test.on_init;
    recomp::register_game(game);
}

recomp::Configuration test_start_configuration(void (*update_gfx)(oslayer::GfxData)) {
    recomp::Configuration config;
    config.argc = 3;
    config.argv = start_argv;
    config.project_version = {1, 0, 0, "-linux"};
    config.gfx_callbacks = {create_gfx, create_window, update_gfx};
    config.renderer_callbacks = {FakeRenderer::create, nullptr};
    // As the program: timer, SP, SI and DP messages that find the game's
    // queue full are sent again, the others dropped.
    config.message_requeue_flags = {true, true, true, false, false, false, true};
    return config;
}

} // namespace zbc::test
