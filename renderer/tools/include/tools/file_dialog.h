// The developer tools' modal native dialogs: pick a folder, open a file, save
// a file. Each blocks its caller until the user closes it and gives the chosen
// path, or an empty path for a cancel or a failure. dialogOpen is true exactly
// while one is up: the application's event filter then offers nothing to the
// inspector.
#pragma once

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

namespace Prism {

struct FileFilter {
    // Shown to the user, such as "PTZ Files".
    std::string name;
    // Extensions without dots, separated by commas, such as "dds,png".
    std::string pattern;
};

namespace FileDialog {

extern std::atomic<bool> dialogOpen;

void shutdown();
std::filesystem::path pickFolder();
std::filesystem::path openFile(const std::vector<FileFilter>& filters);
std::filesystem::path saveFile(const std::vector<FileFilter>& filters);

} // namespace FileDialog

} // namespace Prism
