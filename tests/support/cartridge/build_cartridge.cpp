#include "cartridge.h"

namespace zbc::cartridge {

Cartridge build_cartridge() {
    // 16 MiB: room for every asset past the boot copy.
    Cartridge rom{0x1000000};
    plant_boot(rom);
    plant_screens(rom);
    plant_graphics(rom);
    plant_match(rom);
    plant_field_textures(rom);
    plant_audio(rom);
    plant_settings(rom);
    plant_scenes(rom);
    plant_render_state(rom);
    plant_demo(rom);
    plant_constants(rom);
    plant_menu_sprites(rom);
    plant_results(rom);
    plant_other_screens(rom);
    plant_menu_overlays(rom);
    plant_math(rom);
    plant_print(rom);
    plant_match_sprites(rom);
    plant_stage_layers(rom);
    plant_popups(rom);
    plant_tilemap(rom);
    plant_pages(rom);
    plant_pause_overlay(rom);
    plant_handicap_page(rom);
    plant_preview(rom);
    plant_gameplay(rom);
    plant_scene_effects(rom);
    plant_scene_scripts(rom);
    return rom;
}

} // namespace zbc::cartridge
