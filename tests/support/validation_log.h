// Sends the Khronos validation layer's reports of this process to a file of
// its own, so a GPU test can fail on any of them. The layer itself is switched
// on from outside (VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation); without it
// there is nothing to read and nothing fails.
#pragma once

#include <string>

namespace zbc::test {

class ValidationLog {
public:
    // Call before the Vulkan instance is created: the layer reads its settings then.
    ValidationLog();
    ~ValidationLog();
    ValidationLog(const ValidationLog&) = delete;
    ValidationLog& operator=(const ValidationLog&) = delete;

    // True when the environment asks the loader for the validation layer.
    static bool layerRequested();
    // True once the layer has opened the log (it does so when an instance is created).
    bool opened() const;
    // Everything the layer reported so far.
    std::string reports() const;

private:
    std::string path;
    std::string settingsPath;
};

} // namespace zbc::test
