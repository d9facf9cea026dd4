// The loaded-function map: guest address to translated function. It sits
// behind every indirect call of translated code, so a lookup is one probe
// sequence over a flat open-addressed table, with no lock and no allocation.
// Writes happen only before the game's entry function runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "recomp.h"

namespace recomp {

class FunctionMap {
public:
    FunctionMap();

    // Inserts or overwrites.
    void set(int32_t vram, recomp_func_t* func);
    recomp_func_t* find(int32_t vram) const {
        size_t mask = slots_.size() - 1;
        for (size_t i = hash(vram) & mask;; i = (i + 1) & mask) {
            const Slot& slot = slots_[i];
            if (slot.func == nullptr) {
                return nullptr;
            }
            if (slot.vram == vram) {
                return slot.func;
            }
        }
    }
    void clear();
    size_t size() const { return count_; }

private:
    struct Slot {
        int32_t vram;
        recomp_func_t* func;
    };

    static size_t hash(int32_t vram) {
        // Function addresses are 4-byte aligned and clustered; a multiplicative
        // hash spreads them over the table.
        return (size_t)(((uint64_t)(uint32_t)vram * 0x9E3779B97F4A7C15ull) >> 32);
    }
    void grow();

    std::vector<Slot> slots_;
    size_t count_ = 0;
};

} // namespace recomp
