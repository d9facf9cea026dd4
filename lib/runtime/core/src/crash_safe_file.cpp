#include "recomp/crash_safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace recomp {

namespace fs = std::filesystem;

namespace {

// Larger writes are split: a single write call moves at most about 2 GiB.
constexpr size_t write_chunk_size = size_t{1} << 30;
constexpr size_t copy_buffer_size = size_t{1} << 16;

class OutputRefusedCategory : public std::error_category {
public:
    const char* name() const noexcept override {
        return "crash-safe output";
    }

    std::string message(int value) const override {
        switch (static_cast<OutputRefused>(value)) {
        case OutputRefused::temporary_name_taken:
            return "the name of its temporary file (its own name + \".temp\") is taken by a folder, a link, a "
                   "pipe or a device";
        case OutputRefused::backup_temporary_name_taken:
            return "the name of its backup's temporary file (its own name + \".bak.temp\") is taken by a "
                   "folder, a link, a pipe or a device";
        }
        return "unknown refusal";
    }
};

fs::path with_suffix(const fs::path& path, const char* suffix) {
    fs::path result = path;
    result += suffix;
    return result;
}

std::error_code system_error(int error_number) {
    return {error_number, std::generic_category()};
}

// Whether an open descriptor is a regular file; anything else is closed.
bool keep_if_regular(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return false;
    }
    return true;
}

// Opens a temporary name for writing. It must never write elsewhere or wait:
// a link there would send the bytes to its target wherever that is, and a
// pipe or a device would take them (or hold the write) instead of a file
// that can be renamed into place. So a link is not followed, the open does
// not wait for a pipe's reader, and whatever the descriptor turns out to be,
// only a regular file is kept.
int open_output(const fs::path& temp_path, OutputRefused refusal, std::error_code& error) {
    const int fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        // A link (ELOOP), a folder (EISDIR), a pipe without a reader or a
        // device without its driver (ENXIO): something else has the name.
        const bool taken = errno == ELOOP || errno == EISDIR || errno == ENXIO;
        error = taken ? make_error_code(refusal) : system_error(errno);
        return -1;
    }
    if (!keep_if_regular(fd)) {
        error = make_error_code(refusal);
        return -1;
    }
    return fd;
}

bool write_all(int fd, std::span<const uint8_t> bytes, std::error_code& error) {
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.data() + written, std::min(bytes.size() - written, write_chunk_size));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            error = system_error(errno);
            return false;
        }
        written += (size_t)count;
    }
    return true;
}

// Pushes the written bytes to the disk through the descriptor that wrote
// them, so that a power loss after the rename cannot leave a replaced file
// without its data. A full disk may show only here or at the close.
bool sync_and_close(int fd, std::error_code& error) {
    if (::fsync(fd) != 0 && !error) {
        error = system_error(errno);
    }
    if (::close(fd) != 0 && !error) {
        error = system_error(errno);
    }
    return !error;
}

// Checks that the temporary name still holds a regular file, the only thing
// that may take P's place (a link, a pipe or a folder may have taken the name
// since it was written), and pushes its bytes to the disk for the writers
// that wrote through a stream. The open follows no link and waits for no
// writer.
bool sync_output(const fs::path& temp_path, std::error_code& error) {
    const int fd = ::open(temp_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = errno == ELOOP ? make_error_code(OutputRefused::temporary_name_taken) : system_error(errno);
        return false;
    }
    if (!keep_if_regular(fd)) {
        error = make_error_code(OutputRefused::temporary_name_taken);
        return false;
    }
    return sync_and_close(fd, error);
}

// The folder's entry for the renamed file must reach the disk too.
void sync_folder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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

bool copy_contents(int from, int to, std::error_code& error) {
    std::vector<uint8_t> buffer(copy_buffer_size);
    for (;;) {
        const ssize_t count = ::read(from, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            error = system_error(errno);
            return false;
        }
        if (count == 0) {
            return true;
        }
        if (!write_all(to, {buffer.data(), (size_t)count}, error)) {
            return false;
        }
    }
}

// Copies P to P + ".bak" through a temporary copy of its own, so that a crash
// during the copy leaves the previous backup whole rather than torn. The
// temporary copy is opened by the same rule as any other output.
bool back_up(const fs::path& path, std::error_code& error) {
    const fs::path backup = with_suffix(path, backup_suffix);
    const fs::path backup_temp = with_suffix(backup, output_suffix);
    const int from = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (from < 0) {
        error = system_error(errno);
        return false;
    }
    if (!keep_if_regular(from)) {
        error = std::make_error_code(std::errc::not_supported);
        return false;
    }
    const int to = open_output(backup_temp, OutputRefused::backup_temporary_name_taken, error);
    if (to < 0) {
        ::close(from);
        return false;
    }
    copy_contents(from, to, error);
    ::close(from);
    if (sync_and_close(to, error)) {
        fs::rename(backup_temp, backup, error);
    }
    if (error) {
        remove_unless_folder(backup_temp);
        return false;
    }
    return true;
}

} // namespace

const std::error_category& output_refused_category() {
    static const OutputRefusedCategory category;
    return category;
}

std::error_code make_error_code(OutputRefused refusal) {
    return {static_cast<int>(refusal), output_refused_category()};
}

std::ofstream open_file_for_output(const fs::path& path, std::ios_base::openmode mode) {
    const fs::path temp_path = with_suffix(path, output_suffix);
    std::error_code error;
    const int fd = open_output(temp_path, OutputRefused::temporary_name_taken, error);
    if (fd < 0) {
        return {};
    }
    ::close(fd);
    return std::ofstream{temp_path, mode | std::ios_base::out};
}

bool write_output(const fs::path& path, std::span<const uint8_t> bytes, std::error_code& error) {
    error.clear();
    const int fd = open_output(with_suffix(path, output_suffix), OutputRefused::temporary_name_taken, error);
    if (fd < 0) {
        // Whatever has the name is not this write's to remove.
        return false;
    }
    write_all(fd, bytes, error);
    if (!sync_and_close(fd, error)) {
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
    const fs::path temp_path = with_suffix(path, output_suffix);
    if (!sync_output(temp_path, error)) {
        if (error.category() != output_refused_category()) {
            remove_output(path);
        }
        return false;
    }
    // A rename replaces the file in one step: a crash leaves either the old
    // or the new file at P, never a partly copied one.
    fs::rename(temp_path, path, error);
    if (error) {
        remove_output(path);
        return false;
    }
    sync_folder(folder_of(path));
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
