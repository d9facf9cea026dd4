#include "guest_memory_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace zbc::test {

namespace {

constexpr uint64_t reservation_size = 0x100000000ull;
constexpr uint64_t writable_size = 0x20000000ull;

struct Mapping {
    uint64_t start = 0;
    uint64_t end = 0;
    std::string permissions;
    bool anonymous = false;
};

std::vector<Mapping> read_mappings(pid_t pid) {
    std::vector<Mapping> mappings;
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::string range, permissions, offset, device, inode, path;
        fields >> range >> permissions >> offset >> device >> inode;
        std::getline(fields >> std::ws, path);
        Mapping mapping;
        mapping.start = std::stoull(range.substr(0, range.find('-')), nullptr, 16);
        mapping.end = std::stoull(range.substr(range.find('-') + 1), nullptr, 16);
        mapping.permissions = permissions;
        mapping.anonymous = inode == "0" && path.empty();
        mappings.push_back(mapping);
    }
    return mappings;
}

// The mappings from index first on cover [start, start + 4 GiB) without a gap,
// all anonymous, readable and writable exactly over the first 512 MiB. The
// kernel may merge a neighbouring mapping without access (a thread stack's
// guard, say) into the last one, so that one may reach further.
bool is_reservation(const std::vector<Mapping>& mappings, size_t first) {
    const uint64_t start = mappings[first].start;
    uint64_t next = start;
    for (size_t i = first; i < mappings.size() && next < start + reservation_size; i++) {
        const Mapping& mapping = mappings[i];
        if (mapping.start != next || !mapping.anonymous) {
            return false;
        }
        const bool writable = mapping.permissions.compare(0, 2, "rw") == 0;
        const bool inside_writable = mapping.end <= start + writable_size;
        const bool no_access = mapping.permissions.compare(0, 3, "---") == 0;
        if (inside_writable ? !writable : (mapping.start < start + writable_size || !no_access)) {
            return false;
        }
        next = mapping.end;
    }
    return next >= start + reservation_size;
}

} // namespace

bool GuestMemoryReader::find() {
    if (found()) {
        return true;
    }
    const std::vector<Mapping> mappings = read_mappings(pid_);
    for (size_t i = 0; i < mappings.size(); i++) {
        if (!is_reservation(mappings, i)) {
            continue;
        }
        // The boot words of a booted game: the cartridge's base address and
        // the memory size.
        base_ = mappings[i].start;
        if (u32(0x80000308) == 0xB0000000u && u32(0x80000318) == 0x00800000u) {
            return true;
        }
        base_ = 0;
    }
    return false;
}

bool GuestMemoryReader::read(uint64_t host, void* out, size_t size) const {
    const int fd = open(("/proc/" + std::to_string(pid_) + "/mem").c_str(), O_RDONLY);
    if (fd < 0) {
        return false;
    }
    const ssize_t n = pread(fd, out, size, off_t(host));
    close(fd);
    return n == ssize_t(size);
}

std::optional<uint8_t> GuestMemoryReader::u8(uint32_t vram) const {
    uint8_t value = 0;
    if (base_ == 0 || !read(host_address(vram ^ 3), &value, 1)) {
        return std::nullopt;
    }
    return value;
}

std::optional<uint16_t> GuestMemoryReader::u16(uint32_t vram) const {
    uint16_t value = 0;
    if (base_ == 0 || !read(host_address(vram ^ 2), &value, 2)) {
        return std::nullopt;
    }
    return value;
}

std::optional<uint32_t> GuestMemoryReader::u32(uint32_t vram) const {
    uint32_t value = 0;
    if (base_ == 0 || !read(host_address(vram), &value, 4)) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::string> GuestMemoryReader::bytes(uint32_t vram, uint32_t count) const {
    const uint32_t first_word = vram & ~3u;
    const uint32_t words = (vram + count - first_word + 3) / 4;
    std::vector<uint32_t> host(words);
    if (base_ == 0 || !read(host_address(first_word), host.data(), words * 4)) {
        return std::nullopt;
    }
    std::string text;
    for (uint32_t a = vram; a < vram + count; a++) {
        const uint32_t word = host[(a - first_word) / 4];
        text.push_back(char(word >> (8 * (3 - (a & 3)))));
    }
    return text;
}

} // namespace zbc::test
