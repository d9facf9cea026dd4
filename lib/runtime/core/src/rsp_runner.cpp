#include "recomp/rsp_runner.h"

#include <cstdio>

#include "recomp/rsp_dmem.h"

namespace recomp {

namespace {

constexpr uint32_t dmem_task_offset = 0xFC0;
// Microcode data fills DMEM up to the task record.
constexpr uint32_t dmem_data_bytes = 0xF80;
constexpr int exit_reason_task_done = 1;

// Set before the OS layer's threads start; read only by the SP Task Thread.
RspMicrocodeCallbacks microcode_callbacks{};

std::array<uint16_t, 512> reciprocal_table{};
std::array<uint16_t, 512> inverse_sqrt_table{};

} // namespace

void set_rsp_callbacks(const RspMicrocodeCallbacks& callbacks) {
    microcode_callbacks = callbacks;
}

void init_rsp_tables() {
    reciprocal_table[0] = 0xFFFF;
    for (uint64_t k = 1; k < reciprocal_table.size(); k++) {
        reciprocal_table[k] = (uint16_t)((((uint64_t)1 << 34) / (k + 512) + 1) >> 8);
    }
    for (uint64_t k = 0; k < inverse_sqrt_table.size(); k++) {
        uint64_t a = (k + 512) >> (k & 1);
        uint64_t b = 0x20000;
        while (a * (b + 1) * (b + 1) <= 0xFFFFFFFFFFFull) {
            b++;
        }
        inverse_sqrt_table[k] = (uint16_t)(b >> 1);
    }
}

bool run_rsp_task(uint8_t* rdram, const oslayer::OSTask* task) {
    RspUcodeFunc* ucode = microcode_callbacks.get_rsp_microcode != nullptr
                              ? microcode_callbacks.get_rsp_microcode(task)
                              : nullptr;
    if (ucode == nullptr) {
        std::fprintf(stderr, "No registered RSP ucode for %u (returned `nullptr`)\n", task->type);
        return false;
    }
    const uint32_t* task_words = reinterpret_cast<const uint32_t*>(task);
    for (uint32_t i = 0; i < sizeof(oslayer::OSTask) / 4; i++) {
        rsp::dmem_write_u32(dmem_task_offset + 4 * i, task_words[i]);
    }
    // The data always comes from KSEG0, from an 8-byte-aligned address.
    uint32_t source = (task->ucode_data & 0xFFFFF8) + 0x80000000;
    for (uint32_t i = 0; i < dmem_data_bytes; i++) {
        rsp::dmem_write_u8(i, guest_read_u8(rdram, source + i));
    }
    int exit_reason = ucode(rdram, task->ucode);
    if (exit_reason == exit_reason_task_done) {
        return true;
    }
    std::fprintf(stderr, "RSP ucode %u exited unexpectedly. exit_reason: %i\n", task->type, exit_reason);
    return false;
}

const std::array<uint16_t, 512>& rsp_reciprocal_table() { return reciprocal_table; }
const std::array<uint16_t, 512>& rsp_inverse_sqrt_table() { return inverse_sqrt_table; }

} // namespace recomp
