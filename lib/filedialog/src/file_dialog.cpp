#include "filedialog/file_dialog.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace filedialog {

namespace {

Backend* installed = nullptr;

std::mutex errorMutex;
std::string errorText;

Backend& backend() { return installed != nullptr ? *installed : gtkBackend(); }

void setError(const std::string& text) {
    std::lock_guard lock(errorMutex);
    errorText = text;
}

// The path is handed over as a C text the caller frees with freePath.
Result finish(Result result, const std::string& path, const std::string& error, char** outPath) {
    *outPath = nullptr;
    if (result == Result::Okay) {
        char* copy = static_cast<char*>(std::malloc(path.size() + 1));
        if (copy == nullptr) {
            setError("Out of memory.");
            return Result::Error;
        }
        std::memcpy(copy, path.c_str(), path.size() + 1);
        *outPath = copy;
    } else if (result == Result::Error) {
        setError(error);
    }
    return result;
}

} // namespace

std::vector<std::string> patternsOf(const char* spec) {
    std::vector<std::string> patterns;
    if (spec == nullptr) {
        return patterns;
    }
    std::string extension;
    for (const char* c = spec;; c++) {
        if (*c == ',' || *c == '\0') {
            if (!extension.empty()) {
                patterns.push_back("*." + extension);
            }
            extension.clear();
            if (*c == '\0') {
                break;
            }
        } else {
            extension += *c;
        }
    }
    return patterns;
}

std::vector<Filter> filtersOf(const FilterItem* items, size_t count) {
    std::vector<Filter> filters;
    for (size_t i = 0; i < count; i++) {
        filters.push_back({items[i].name != nullptr ? items[i].name : "", patternsOf(items[i].spec)});
    }
    return filters;
}

void setBackend(Backend* backend) { installed = backend; }

Result init() {
    std::string error;
    if (!backend().init(error)) {
        setError(error);
        return Result::Error;
    }
    return Result::Okay;
}

void quit() { backend().quit(); }

Result pickFolder(char** outPath) {
    std::string path;
    std::string error;
    const Result result = backend().pickFolder(path, error);
    return finish(result, path, error, outPath);
}

Result openDialog(char** outPath, const FilterItem* filters, size_t filterCount) {
    std::string path;
    std::string error;
    const Result result = backend().openFile(filtersOf(filters, filterCount), path, error);
    return finish(result, path, error, outPath);
}

Result saveDialog(char** outPath, const FilterItem* filters, size_t filterCount) {
    std::string path;
    std::string error;
    const Result result = backend().saveFile(filtersOf(filters, filterCount), path, error);
    return finish(result, path, error, outPath);
}

void freePath(char* path) { std::free(path); }

const char* lastError() {
    std::lock_guard lock(errorMutex);
    return errorText.c_str();
}

void clearError() { setError(""); }

} // namespace filedialog
