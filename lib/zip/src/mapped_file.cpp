#include "zip/mapped_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace zip {

MappedFile::~MappedFile() {
    close();
}

void MappedFile::close() {
    if (data_ != nullptr) {
        munmap(const_cast<uint8_t*>(data_), size_);
        data_ = nullptr;
        size_ = 0;
    }
    if (fd_ != -1) {
        ::close(fd_);
        fd_ = -1;
    }
}

bool MappedFile::open(const std::filesystem::path& path) {
    close();
    error_.clear();
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ == -1) {
        error_ = "open for " + path.string() + " failed with error " + std::strerror(errno);
        return false;
    }
    off_t end = lseek(fd_, 0, SEEK_END);
    if (end <= 0) {
        error_ = end < 0 ? std::string("lseek failed with error ") + std::strerror(errno)
                         : "mmap failed: " + path.string() + " is empty";
        close();
        return false;
    }
    void* mapping = mmap(nullptr, static_cast<size_t>(end), PROT_READ, MAP_PRIVATE, fd_, 0);
    if (mapping == MAP_FAILED) {
        error_ = std::string("mmap failed with error ") + std::strerror(errno);
        close();
        return false;
    }
    data_ = static_cast<const uint8_t*>(mapping);
    size_ = static_cast<size_t>(end);
    return true;
}

} // namespace zip
