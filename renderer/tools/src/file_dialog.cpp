#include "tools/file_dialog.h"

#include "filedialog/file_dialog.h"

namespace Prism {

namespace FileDialog {

std::atomic<bool> dialogOpen{false};

namespace {

std::vector<filedialog::FilterItem> filterItemsOf(const std::vector<FileFilter>& filters) {
    std::vector<filedialog::FilterItem> items;
    for (const FileFilter& filter : filters) {
        items.push_back({filter.name.c_str(), filter.pattern.c_str()});
    }
    return items;
}

std::filesystem::path takePath(filedialog::Result result, char* path) {
    std::filesystem::path chosen;
    if (result == filedialog::Result::Okay && path != nullptr) {
        chosen = std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(path)));
        filedialog::freePath(path);
    }
    return chosen;
}

} // namespace

void shutdown() { filedialog::quit(); }

std::filesystem::path pickFolder() {
    dialogOpen.exchange(true);
    char* path = nullptr;
    const filedialog::Result result = filedialog::pickFolder(&path);
    std::filesystem::path chosen = takePath(result, path);
    dialogOpen.exchange(false);
    return chosen;
}

std::filesystem::path openFile(const std::vector<FileFilter>& filters) {
    dialogOpen.exchange(true);
    const std::vector<filedialog::FilterItem> items = filterItemsOf(filters);
    char* path = nullptr;
    const filedialog::Result result = filedialog::openDialog(&path, items.data(), items.size());
    std::filesystem::path chosen = takePath(result, path);
    dialogOpen.exchange(false);
    return chosen;
}

std::filesystem::path saveFile(const std::vector<FileFilter>& filters) {
    dialogOpen.exchange(true);
    const std::vector<filedialog::FilterItem> items = filterItemsOf(filters);
    char* path = nullptr;
    const filedialog::Result result = filedialog::saveDialog(&path, items.data(), items.size());
    std::filesystem::path chosen = takePath(result, path);
    dialogOpen.exchange(false);
    return chosen;
}

} // namespace FileDialog

} // namespace Prism
