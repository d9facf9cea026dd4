// What the developer tools use of later Dear ImGui releases, on the 1.86 that
// the system ships: named keys, the overlap flags and the version check. The
// tools include this header instead of <imgui.h>.
#pragma once

#include <SDL_scancode.h>
#include <imgui.h>

// 1.86 spells the overlap flags "AllowItemOverlap".
#if IMGUI_VERSION_NUM < 18990
inline constexpr int ImGuiTreeNodeFlags_AllowOverlap = ImGuiTreeNodeFlags_AllowItemOverlap;
inline constexpr int ImGuiSelectableFlags_AllowOverlap = ImGuiSelectableFlags_AllowItemOverlap;
#endif

namespace ImGuiCompat {

// The keys the tools name. The SDL2 back end of 1.86 keeps the key state by
// scancode, so a named key is its scancode.
enum class Key : int {
    F4 = SDL_SCANCODE_F4,
    LeftCtrl = SDL_SCANCODE_LCTRL,
    LeftAlt = SDL_SCANCODE_LALT,
    Escape = SDL_SCANCODE_ESCAPE,
};

bool isKeyDown(Key key);
bool isKeyPressed(Key key, bool repeat = true);
// For tests and for input that does not come through the SDL2 back end.
void setKeyDown(Key key, bool down);

// ImGui's version and data-layout check against the records as this program
// was built with them; the library can only be checked against its own
// version text, since it asserts on any other.
bool checkVersion();

// Starts an ImGui frame. Later releases build the font atlas by themselves
// when no renderer back end has; 1.86 asserts instead.
void newFrame();

} // namespace ImGuiCompat
