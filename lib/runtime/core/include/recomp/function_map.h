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
    struct Slot {
        int32_t vram;
        recomp_func_t* func;
    };

    // Holds nothing and allocates nothing, so a map at namespace scope is
    // ready before any constructor runs and a lookup needs no guard.
    constexpr FunctionMap() = default;
    // The lookup's pointer must follow the storage.
    FunctionMap(const FunctionMap&) = delete;
    FunctionMap& operator=(const FunctionMap&) = delete;

    // Inserts or overwrites.
    void set(int32_t vram, recomp_func_t* func);
    recomp_func_t* find(int32_t vram) const {
        for (size_t i = hash(vram) & mask_;; i = (i + 1) & mask_) {
            const Slot& slot = slots_[i];
            // The key comes first: the probe is over on the first compare in
            // most lookups. An empty slot that happens to hold the key's value
            // answers null, which is right, as the key would sit before it.
            if (slot.vram == vram) {
                return slot.func;
            }
            if (slot.func == nullptr) {
                return nullptr;
            }
        }
    }
    void clear();
    size_t size() const { return count_; }

private:
    static size_t hash(int32_t vram) {
        // Function addresses are 4-byte aligned and clustered; a multiplicative
        // hash spreads them over the table.
        return (size_t)(((uint64_t)(uint32_t)vram * 0x9E3779B97F4A7C15ull) >> 32);
    }
    void grow();
    void resize(size_t slot_count);

    static constexpr Slot no_slots[1] = {{0, nullptr}};

    std::vector<Slot> storage_;
    // The lookup reads these two and never the vector: every write sets them.
    const Slot* slots_ = no_slots;
    size_t mask_ = 0;
    size_t count_ = 0;
};

} // namespace recomp
