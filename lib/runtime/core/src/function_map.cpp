#include "recomp/function_map.h"

namespace recomp {

namespace {
constexpr size_t initial_slots = 4096;
}

void FunctionMap::set(int32_t vram, recomp_func_t* func) {
    if (func == nullptr) {
        return;
    }
    // Keep the table at most half full so probe sequences stay short.
    if ((count_ + 1) * 2 > storage_.size()) {
        grow();
    }
    size_t mask = storage_.size() - 1;
    for (size_t i = hash(vram) & mask;; i = (i + 1) & mask) {
        Slot& slot = storage_[i];
        if (slot.func == nullptr) {
            slot = Slot{vram, func};
            count_++;
            return;
        }
        if (slot.vram == vram) {
            slot.func = func;
            return;
        }
    }
}

void FunctionMap::clear() {
    resize(initial_slots);
}

void FunctionMap::resize(size_t slot_count) {
    storage_.assign(slot_count, Slot{0, nullptr});
    slots_ = storage_.data();
    mask_ = slot_count - 1;
    count_ = 0;
}

void FunctionMap::grow() {
    std::vector<Slot> old = std::move(storage_);
    resize(old.empty() ? initial_slots : old.size() * 2);
    for (const Slot& slot : old) {
        if (slot.func != nullptr) {
            set(slot.vram, slot.func);
        }
    }
}

} // namespace recomp
