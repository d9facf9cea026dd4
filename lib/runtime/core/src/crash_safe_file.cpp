#include "recomp/crash_safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>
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

// Which companion each refusal names, by its value.
struct TakenCompanion {
    const char* companion;
    const CompanionNames* names;
    bool of_the_backup; // P + backup + temporary rather than P + temporary
};
constexpr TakenCompanion taken_companions[] = {
    {nullptr, nullptr, false},
    {"temporary file", &standard_companions, false},
    {"backup's temporary file", &standard_companions, true},
    {"new file", &new_and_old_companions, false},
    {"old file's new copy", &new_and_old_companions, true},
};

class OutputRefusedCategory : public std::error_category {
public:
    const char* name() const noexcept override {
        return "crash-safe output";
    }

    std::string message(int value) const override {
        if (static_cast<OutputRefused>(value) == OutputRefused::file_name_taken) {
            return "something other than a file has its name (a folder, a pipe or a device)";
        }
        if (value <= 0 || value >= (int)std::size(taken_companions)) {
            return "unknown refusal";
        }
        const TakenCompanion& taken = taken_companions[value];
        const std::string suffix =
            std::string(taken.of_the_backup ? taken.names->backup : "") + taken.names->temporary;
        return std::string("the name of its ") + taken.companion + " (its own name + \"" + suffix +
               "\") is taken by a folder, a link, a pipe, a device or a file that has another name";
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

// What an interrupted write of this program leaves at a temporary name: a
// regular file with no other name. A second name means that the file is also
// someone else's, and its data must never change.
bool is_own_output(const struct stat& status) {
    return S_ISREG(status.st_mode) && status.st_nlink == 1;
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes the temporary name only while it still holds the file this write
// made: whatever has taken the name since is not this write's to remove.
void remove_own_output(const fs::path& temp_path, const struct stat& written) {
    struct stat status {};
    if (::lstat(temp_path.c_str(), &status) == 0 && same_file(status, written)) {
        ::unlink(temp_path.c_str());
    }
}

// Creates the temporary file afresh, so that the bytes can only ever go into a
// file this write made: an exclusive create follows no link and opens nothing
// that was there, so no link, pipe, device or second name of another file can
// receive them or hold the write. A leftover of an interrupted write is
// removed first; anything else at the name refuses the write.
int create_output(const fs::path& temp_path, OutputRefused refusal, std::error_code& error) {
    // A second attempt only when the leftover was removed; a name taken again
    // at once is refused rather than fought over.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            return fd;
        }
        if (errno != EEXIST) {
            error = system_error(errno);
            return -1;
        }
        struct stat status {};
        if (::lstat(temp_path.c_str(), &status) == 0 && !is_own_output(status)) {
            break;
        }
        ::unlink(temp_path.c_str());
    }
    error = make_error_code(refusal);
    return -1;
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

// Renames a finished file into place and pushes the folder's new entry to
// the disk. The rename is the system call itself, so that the tests can see
// it among the writes and flushes.
bool rename_into_place(const fs::path& from, const fs::path& to, std::error_code& error) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        error = system_error(errno);
        return false;
    }
    sync_folder(folder_of(to));
    return true;
}

// Copies P to P + ".bak" through a temporary copy of its own, so that a crash
// during the copy leaves the previous backup whole rather than torn. The
// temporary copy is created by the same rule as any other output.
bool back_up(const fs::path& path, const CompanionNames& names, std::error_code& error) {
    const fs::path backup = with_suffix(path, names.backup);
    const fs::path backup_temp = with_suffix(backup, names.temporary);
    const int from = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (from < 0) {
        error = system_error(errno);
        return false;
    }
    if (!keep_if_regular(from)) {
        error = make_error_code(OutputRefused::file_name_taken);
        return false;
    }
    const int to = create_output(backup_temp, names.backup_temporary_taken, error);
    if (to < 0) {
        ::close(from);
        return false;
    }
    struct stat written {};
    ::fstat(to, &written);
    copy_contents(from, to, error);
    ::close(from);
    if (sync_and_close(to, error) && rename_into_place(backup_temp, backup, error)) {
        return true;
    }
    remove_own_output(backup_temp, written);
    return false;
}

// After a failed backup the finished temporary file is worth nothing, and
// would otherwise stay beside the file until the next start.
void remove_finished_output(const fs::path& temp_path) {
    struct stat temporary {};
    if (::lstat(temp_path.c_str(), &temporary) == 0 && is_own_output(temporary)) {
        remove_own_output(temp_path, temporary);
    }
}

} // namespace

const std::error_category& output_refused_category() {
    static const OutputRefusedCategory category;
    return category;
}

std::error_code make_error_code(OutputRefused refusal) {
    return {static_cast<int>(refusal), output_refused_category()};
}

bool write_output(const fs::path& path, std::span<const uint8_t> bytes, std::error_code& error,
                  const CompanionNames& names) {
    error.clear();
    const fs::path temp_path = with_suffix(path, names.temporary);
    const int fd = create_output(temp_path, names.temporary_taken, error);
    if (fd < 0) {
        return false;
    }
    struct stat written {};
    ::fstat(fd, &written);
    write_all(fd, bytes, error);
    if (!sync_and_close(fd, error)) {
        remove_own_output(temp_path, written);
        return false;
    }
    return true;
}

bool write_output(const fs::path& path, std::string_view text, std::error_code& error, const CompanionNames& names) {
    return write_output(path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}, error, names);
}

bool finalize_file_output(const fs::path& path) {
    std::error_code ignored;
    return finalize_file_output(path, ignored);
}

bool finalize_file_output(const fs::path& path, std::error_code& error, const CompanionNames& names) {
    error.clear();
    std::error_code status_error;
    const fs::file_status status = fs::status(path, status_error);
    if (!status_error && fs::exists(status)) {
        // Opening a device or a pipe to copy it could act on it or wait.
        if (!fs::is_regular_file(status)) {
            error = make_error_code(OutputRefused::file_name_taken);
        }
        if (error || !back_up(path, names, error)) {
            remove_finished_output(with_suffix(path, names.temporary));
            return false;
        }
    }
    return replace_with_output(path, error, names);
}

bool replace_with_output(const fs::path& path) {
    std::error_code ignored;
    return replace_with_output(path, ignored);
}

bool replace_with_output(const fs::path& path, std::error_code& error, const CompanionNames& names) {
    error.clear();
    const fs::path temp_path = with_suffix(path, names.temporary);
    // The name is looked at, not opened: a pipe put there since the write
    // would hold an open, and the bytes were flushed through the descriptor
    // that wrote them.
    struct stat temporary {};
    if (::lstat(temp_path.c_str(), &temporary) != 0) {
        error = system_error(errno);
        return false;
    }
    if (!is_own_output(temporary)) {
        error = make_error_code(names.temporary_taken);
        return false;
    }
    // A rename replaces the file in one step: a crash leaves either the old
    // or the new file at P, never a partly copied one.
    if (!rename_into_place(temp_path, path, error)) {
        remove_own_output(temp_path, temporary);
        return false;
    }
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
