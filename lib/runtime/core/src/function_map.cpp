#include "recomp/function_map.h"

namespace recomp {

namespace {
constexpr size_t initial_slots = 4096;
}

FunctionMap::FunctionMap() : slots_(initial_slots, Slot{0, nullptr}) {}

void FunctionMap::set(int32_t vram, recomp_func_t* func) {
    if (func == nullptr) {
        return;
    }
    // Keep the table at most half full so probe sequences stay short.
    if ((count_ + 1) * 2 > slots_.size()) {
        grow();
    }
    size_t mask = slots_.size() - 1;
    for (size_t i = hash(vram) & mask;; i = (i + 1) & mask) {
        Slot& slot = slots_[i];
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
    slots_.assign(initial_slots, Slot{0, nullptr});
    count_ = 0;
}

void FunctionMap::grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.size() * 2, Slot{0, nullptr});
    count_ = 0;
    for (const Slot& slot : old) {
        if (slot.func != nullptr) {
            set(slot.vram, slot.func);
        }
    }
}

} // namespace recomp
