// The renderer context of the program: the OS layer's Gfx Thread reaches the
// renderer only through it. It owns the renderer application and translates
// between the OS layer's vocabulary (graphics configuration, tasks, API
// numbers) and the renderer's.
#pragma once

#include <cstdint>
#include <memory>

#include "app/application.h"
#include "app/user_configuration.h"
#include "oslayer/callbacks.h"
#include "oslayer/renderer_context.h"

namespace zbc {

class PrismContext final : public oslayer::renderer::RendererContext {
public:
    // interfaceFactory replaces the Vulkan interface for tests that need a
    // failing one.
    PrismContext(uint8_t* rdram, oslayer::WindowHandle window, bool developer_mode,
                 Prism::RenderInterfaceFactory interfaceFactory = &Prism::createVulkanInterface);
    ~PrismContext() override;

    bool is_valid() override { return app != nullptr; }
    oslayer::renderer::SetupResult get_setup_result() override { return oslayer::renderer::SetupResult(setupResult); }
    oslayer::renderer::GraphicsApi get_chosen_api() override { return oslayer::renderer::GraphicsApi(chosenApi); }
    bool update_config(const oslayer::renderer::GraphicsConfig& old_config,
                       const oslayer::renderer::GraphicsConfig& new_config) override;
    void set_present_early() override;
    void send_dl(const oslayer::OSTask* task) override;
    void send_dummy_workload(uint32_t) override {}
    void update_screen() override;
    void shutdown() override;
    uint32_t get_display_refresh_rate() override;
    float get_resolution_scale() override;

    int32_t setupResult = 0;
    int32_t chosenApi = 0;
    std::unique_ptr<Prism::Application> app;

private:
    // Runs an operation that may wait for the driver's pipelines; a quit
    // meanwhile leaves the renderer as it stands (see shutdown).
    template <typename Operation>
    void unless_the_program_ends(Operation&& operation);
    bool apply_config(const oslayer::renderer::GraphicsConfig& old_config,
                      const oslayer::renderer::GraphicsConfig& new_config);
    bool abandoned_mid_frame = false;
};

// The front end's renderer callback.
std::unique_ptr<oslayer::renderer::RendererContext> create_prism_context(uint8_t* rdram, oslayer::WindowHandle window,
                                                                         bool developer_mode);

// Writes a graphics configuration into the renderer's user configuration; the
// graphics API and developer mode only at construction.
void map_graphics_config(const oslayer::renderer::GraphicsConfig& config, Prism::UserConfiguration& user,
                         bool construction, bool developer_mode);
// Graphics tasks 1 to 10 and every 300th are logged.
bool logs_graphics_task(uint64_t task_number);
// The scale the game's picture is rendered at, for a swap chain this tall.
float resolution_scale_of(const Prism::UserConfiguration& user, uint32_t swap_chain_height);
// The OS layer's number of a renderer graphics API.
int32_t os_graphics_api(Prism::GraphicsAPI api);

} // namespace zbc
