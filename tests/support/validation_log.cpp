#include "validation_log.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace zbc::test {

ValidationLog::ValidationLog() {
    std::string stem = (std::filesystem::temp_directory_path() / ("zbc-validation-" + std::to_string(getpid()))).string();
    path = stem + ".log";
    settingsPath = stem + ".txt";
    std::filesystem::remove(path);
    // The layer reads its settings from this file; warnings count as failures too.
    std::ofstream settings(settingsPath);
    settings << "khronos_validation.debug_action = VK_DBG_LAYER_ACTION_LOG_MSG\n"
             << "khronos_validation.report_flags = error,warn\n"
             << "khronos_validation.log_filename = " << path << "\n";
    settings.close();
    setenv("VK_LAYER_SETTINGS_PATH", settingsPath.c_str(), 1);
}

ValidationLog::~ValidationLog() {
    std::filesystem::remove(path);
    std::filesystem::remove(settingsPath);
}

bool ValidationLog::layerRequested() {
    const char* layers = getenv("VK_INSTANCE_LAYERS");
    return layers != nullptr && std::string(layers).find("VK_LAYER_KHRONOS_validation") != std::string::npos;
}

bool ValidationLog::opened() const {
    return std::filesystem::exists(path);
}

std::string ValidationLog::reports() const {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace zbc::test
