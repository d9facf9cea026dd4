// Any bytes as a preset library file of each kind: the reader takes the
// library or refuses it with the JSON library's error, without a fault, and
// whatever it took can be written out again and read back.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "presets/preset_json.h"
#include "presets/preset_library.h"

namespace {

template <typename Preset>
void loadAndWrite(const std::string& text) {
    std::map<std::string, Preset> library;
    try {
        Prism::parseLibraryFile(text, [&](const nlohmann::json& root) { Prism::loadLibrary(library, root); });
    } catch (const nlohmann::json::exception&) {
        // A refused file; what was read before the error is still a library.
    }
    // What was written loads again: a value it cannot hold (an infinity
    // written as null) would end the run here with the library's error.
    const std::string written = Prism::libraryFileText(Prism::presetsInNameOrder(library));
    std::map<std::string, Preset> reloaded;
    Prism::parseLibraryFile(written, [&](const nlohmann::json& root) { Prism::loadLibrary(reloaded, root); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    loadAndWrite<Prism::PresetDrawCall>(text);
    loadAndWrite<Prism::PresetLights>(text);
    loadAndWrite<Prism::PresetMaterial>(text);
    loadAndWrite<Prism::PresetScene>(text);
    return 0;
}
