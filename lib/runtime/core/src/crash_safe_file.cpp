#include "recomp/crash_safe_file.h"

#include <fcntl.h>
#include <unistd.h>

namespace recomp {

namespace fs = std::filesystem;

namespace {

fs::path with_suffix(const fs::path& path, const char* suffix) {
    fs::path result = path;
    result += suffix;
    return result;
}

// Pushes a file's (or a folder's) contents to the disk, so that a power loss
// after the rename cannot leave a replaced file without its data.
void sync_to_disk(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

fs::path folder_of(const fs::path& path) {
    return path.has_parent_path() ? path.parent_path() : fs::path{"."};
}

// Copies P to P + ".bak" through a temporary copy of its own, so that a crash
// during the copy leaves the previous backup whole rather than torn.
bool back_up(const fs::path& path) {
    fs::path backup = with_suffix(path, backup_suffix);
    fs::path backup_temp = with_suffix(backup, output_suffix);
    std::error_code error;
    fs::copy_file(path, backup_temp, fs::copy_options::overwrite_existing, error);
    if (!error) {
        sync_to_disk(backup_temp);
        fs::rename(backup_temp, backup, error);
    }
    if (error) {
        std::error_code ignored;
        fs::remove(backup_temp, ignored);
        return false;
    }
    return true;
}

} // namespace

std::ofstream open_file_for_output(const fs::path& path, std::ios_base::openmode mode) {
    return std::ofstream{with_suffix(path, output_suffix), mode | std::ios_base::out};
}

bool finalize_file_output(const fs::path& path) {
    std::error_code error;
    fs::file_status status = fs::status(path, error);
    if (!error && fs::exists(status) && !back_up(path)) {
        return false;
    }
    return replace_with_output(path);
}

bool replace_with_output(const fs::path& path) {
    std::error_code ignored;
    return replace_with_output(path, ignored);
}

bool replace_with_output(const fs::path& path, std::error_code& error) {
    fs::path temp_path = with_suffix(path, output_suffix);
    // A rename replaces the file in one step: a crash leaves either the old
    // or the new file at P, never a partly copied one.
    sync_to_disk(temp_path);
    fs::rename(temp_path, path, error);
    if (error) {
        return false;
    }
    sync_to_disk(folder_of(path));
    return true;
}

std::ifstream open_file_for_input(const fs::path& path, std::ios_base::openmode mode) {
    std::ifstream file{path, mode | std::ios_base::in};
    if (!file.is_open()) {
        return open_backup_file_for_input(path, mode);
    }
    return file;
}

std::ifstream open_backup_file_for_input(const fs::path& path, std::ios_base::openmode mode) {
    return std::ifstream{with_suffix(path, backup_suffix), mode | std::ios_base::in};
}

} // namespace recomp
