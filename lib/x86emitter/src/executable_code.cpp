// Code memory under write-xor-execute: mapped read-write, filled, then
// read-execute for good, except for the moment of a call-target patch.
#include "x86emitter/executable_code.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "internal.h"

namespace x86emitter {

namespace {

size_t page_size() {
    static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

} // namespace

std::unique_ptr<ExecutableCode> ExecutableCode::map(std::span<const uint8_t> code, std::vector<int64_t> label_offsets,
                                                    std::vector<uint32_t> rewritable_calls) {
    size_t mapped_size = (std::max<size_t>(code.size(), 1) + page_size() - 1) / page_size() * page_size();
    void* memory = mmap(nullptr, mapped_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        return nullptr;
    }
    std::memcpy(memory, code.data(), code.size());
    if (mprotect(memory, mapped_size, PROT_READ | PROT_EXEC) != 0) {
        int error = errno;
        munmap(memory, mapped_size);
        errno = error;
        return nullptr;
    }
    return std::unique_ptr<ExecutableCode>(new ExecutableCode(static_cast<uint8_t*>(memory), code.size(), mapped_size,
                                                              std::move(label_offsets), std::move(rewritable_calls)));
}

ExecutableCode::ExecutableCode(uint8_t* memory, size_t size, size_t mapped_size, std::vector<int64_t> label_offsets,
                               std::vector<uint32_t> rewritable_calls)
    : memory_(memory), size_(size), mapped_size_(mapped_size), label_offsets_(std::move(label_offsets)),
      rewritable_calls_(std::move(rewritable_calls)) {}

ExecutableCode::~ExecutableCode() { munmap(memory_, mapped_size_); }

const void* ExecutableCode::label_address(Label label) const {
    if (label.id >= label_offsets_.size() || label_offsets_[label.id] < 0) {
        return nullptr;
    }
    return memory_ + label_offsets_[label.id];
}

uint64_t ExecutableCode::call_target_address(RewritableCall call) const {
    return reinterpret_cast<uint64_t>(memory_ + call.target_offset);
}

bool ExecutableCode::set_call_target(uint64_t call_target_address, const void* target) {
    auto start = reinterpret_cast<uint64_t>(memory_);
    uint64_t offset = call_target_address - start;
    if (call_target_address < start ||
        !std::binary_search(rewritable_calls_.begin(), rewritable_calls_.end(), offset)) {
        return false;
    }
    // The 8-byte target may straddle a page boundary.
    uint64_t first_page = call_target_address / page_size() * page_size();
    uint64_t end = call_target_address + sizeof(uint64_t);
    size_t length = static_cast<size_t>((end - first_page + page_size() - 1) / page_size() * page_size());
    auto* pages = reinterpret_cast<void*>(first_page);
    if (mprotect(pages, length, PROT_READ | PROT_WRITE) != 0) {
        return false;
    }
    auto value = reinterpret_cast<uint64_t>(target);
    std::memcpy(reinterpret_cast<void*>(call_target_address), &value, sizeof value);
    return mprotect(pages, length, PROT_READ | PROT_EXEC) == 0;
}

} // namespace x86emitter
