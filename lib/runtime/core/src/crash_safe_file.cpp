#include "recomp/crash_safe_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <set>
#include <string>
#include <tuple>

namespace recomp {

namespace fs = std::filesystem;

namespace {

// Larger writes are split: a single write call moves at most about 2 GiB.
constexpr size_t write_chunk_size = size_t{1} << 30;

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

// A failed write's temporary file is worth nothing and would otherwise stay
// beside the file until the next start.
void remove_output(const fs::path& path) {
    remove_unless_folder(with_suffix(path, output_suffix));
}

// Copies P to P + ".bak" through a temporary copy of its own, so that a crash
// during the copy leaves the previous backup whole rather than torn.
bool back_up(const fs::path& path, std::error_code& error) {
    fs::path backup = with_suffix(path, backup_suffix);
    fs::path backup_temp = with_suffix(backup, output_suffix);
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

bool write_output(const fs::path& path, std::span<const uint8_t> bytes, std::error_code& error) {
    error.clear();
    const fs::path temp_path = with_suffix(path, output_suffix);
    // Opened without blocking: a pipe in place of the temporary name without
    // a reader refuses the write instead of waiting for one. Once open, the
    // writes wait as they would for a slow disk.
    const int fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        error.assign(errno, std::generic_category());
        return false;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.data() + written, std::min(bytes.size() - written, write_chunk_size));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            error.assign(errno, std::generic_category());
            break;
        }
        written += (size_t)count;
    }
    // A full disk may show only when the close flushes.
    if (::close(fd) != 0 && !error) {
        error.assign(errno, std::generic_category());
    }
    if (error) {
        remove_output(path);
        return false;
    }
    return true;
}

bool finalize_file_output(const fs::path& path) {
    std::error_code ignored;
    return finalize_file_output(path, ignored);
}

bool finalize_file_output(const fs::path& path, std::error_code& error) {
    error.clear();
    std::error_code status_error;
    fs::file_status status = fs::status(path, status_error);
    if (!status_error && fs::exists(status) && !back_up(path, error)) {
        remove_output(path);
        return false;
    }
    return replace_with_output(path, error);
}

bool replace_with_output(const fs::path& path) {
    std::error_code ignored;
    return replace_with_output(path, ignored);
}

bool replace_with_output(const fs::path& path, std::error_code& error) {
    error.clear();
    fs::path temp_path = with_suffix(path, output_suffix);
    // A rename replaces the file in one step: a crash leaves either the old
    // or the new file at P, never a partly copied one.
    sync_to_disk(temp_path);
    fs::rename(temp_path, path, error);
    if (error) {
        remove_output(path);
        return false;
    }
    sync_to_disk(folder_of(path));
    return true;
}

bool first_write_failure(const fs::path& path, const std::error_code& error) {
    using Failure = std::tuple<std::string, const std::error_category*, int>;
    // Never destroyed: a save thread may still write while the process ends.
    static std::mutex& mutex = *new std::mutex;
    static std::set<Failure>& told = *new std::set<Failure>;
    std::lock_guard lock{mutex};
    return told.emplace(path.string(), &error.category(), error.value()).second;
}

void remove_unless_folder(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    if (!error && fs::exists(status) && !fs::is_directory(status)) {
        fs::remove(path, error);
    }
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
