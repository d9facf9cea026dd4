// The runtime started on a game of a test, the way main starts the program:
// the game registered with its ROM image stored in a data folder, and the
// start-up configuration of "zbc --game zbc" with the harness's windowless
// graphics callbacks and fake renderer. Tests add the callback groups they
// need and call recomp::start.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "oslayer/callbacks.h"
#include "recomp.h"
#include "recomp/configuration.h"

namespace zbc::test {

struct TestGame {
    std::string game_id;
    std::string rom_header_name;
    std::string display_name;
    // The image as stored (big-endian), and its expected hash.
    const std::vector<uint8_t>* image;
    uint64_t rom_hash;
    recomp_func_t* entry;
    void (*on_init)(uint8_t* rdram, recomp_context* ctx) = nullptr;
};

// Stores the image in the data folder and registers the game.
void register_test_game(const std::filesystem::path& data, const TestGame& game);

// The configuration; update_gfx runs on every step of the main-thread loop.
recomp::Configuration test_start_configuration(void (*update_gfx)(oslayer::GfxData));

} // namespace zbc::test
