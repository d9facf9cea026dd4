// A block of generated code in memory of its own. Its pages are never
// writable and executable at once: the code is copied while they are
// read-write, then they become read-execute; patching a call target turns
// the touched pages read-write for the write and back to read-execute.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "x86emitter/operands.h"

namespace x86emitter {

class ExecutableCode {
public:
    ~ExecutableCode();
    ExecutableCode(const ExecutableCode&) = delete;
    ExecutableCode& operator=(const ExecutableCode&) = delete;

    const uint8_t* start() const { return memory_; }
    size_t size() const { return size_; }

    // Null for a label that was never placed.
    const void* label_address(Label label) const;
    template <typename Function>
    Function* function_at(Label label) const {
        return reinterpret_cast<Function*>(const_cast<void*>(label_address(label)));
    }

    // Where the 64-bit target of a rewritable call is kept.
    uint64_t call_target_address(RewritableCall call) const;
    // Redirects the rewritable call whose target lives at call_target_address.
    // False for any other address (nothing is written), and when the pages
    // cannot be made writable, or executable again (the block must then not
    // run). Must not run while another thread may be executing this block:
    // the pages are not executable during the write.
    [[nodiscard]] bool set_call_target(uint64_t call_target_address, const void* target);

private:
    friend class Emitter;
    // Null when the memory cannot be mapped or protected (errno says why).
    static std::unique_ptr<ExecutableCode> map(std::span<const uint8_t> code, std::vector<int64_t> label_offsets,
                                               std::vector<uint32_t> rewritable_calls);
    ExecutableCode(uint8_t* memory, size_t size, size_t mapped_size, std::vector<int64_t> label_offsets,
                   std::vector<uint32_t> rewritable_calls);

    uint8_t* memory_;
    size_t size_;
    size_t mapped_size_;
    std::vector<int64_t> label_offsets_;
    std::vector<uint32_t> rewritable_calls_; // ascending target offsets
};

} // namespace x86emitter
