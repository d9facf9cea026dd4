#include "recomp/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace recomp {

namespace {

// Reading in pieces keeps a file that grows while it is read from growing
// the buffer past the limit before the limit is checked.
constexpr size_t read_chunk_size = 1 << 20;

FileBytes failed_with(int error_number) {
    FileBytes result;
    result.error_number = error_number;
    return result;
}

} // namespace

FileBytes read_file_bytes(const std::filesystem::path& path, size_t size_limit) {
    // Opened without blocking and checked on the open descriptor: a FIFO
    // would block the open until a writer comes, and a device never ends, so
    // only a regular file is read, whatever a name check saw before.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return failed_with(errno);
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        FileBytes result;
        result.not_regular_file = true;
        return result;
    }
    if ((uintmax_t)status.st_size > size_limit) {
        ::close(fd);
        FileBytes result;
        result.too_large = true;
        return result;
    }
    std::vector<uint8_t> bytes;
    bytes.reserve((size_t)status.st_size);
    for (;;) {
        size_t filled = bytes.size();
        // One byte past the limit is enough to know the file is too large: it
        // may have grown since it was measured.
        size_t wanted = std::min(read_chunk_size, size_limit + 1 - filled);
        bytes.resize(filled + wanted);
        const ssize_t count = ::read(fd, bytes.data() + filled, wanted);
        if (count < 0 && errno == EINTR) {
            bytes.resize(filled);
            continue;
        }
        if (count < 0) {
            const int error_number = errno;
            ::close(fd);
            return failed_with(error_number);
        }
        bytes.resize(filled + (size_t)count);
        if (bytes.size() > size_limit) {
            ::close(fd);
            FileBytes result;
            result.too_large = true;
            return result;
        }
        if (count == 0) {
            break;
        }
    }
    ::close(fd);
    FileBytes result;
    result.bytes = std::move(bytes);
    return result;
}

std::string file_bytes_failure(const FileBytes& file, size_t size_limit) {
    if (file.not_regular_file) {
        return "it is not a regular file";
    }
    if (file.too_large) {
        return "it is larger than " + std::to_string(size_limit) + " bytes";
    }
    if (file.error_number != 0) {
        return std::strerror(file.error_number);
    }
    return {};
}

} // namespace recomp
