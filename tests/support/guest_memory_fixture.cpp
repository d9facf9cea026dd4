#include "guest_memory_fixture.h"

#include <cstdlib>

#include "recomp/game.h"
#include "recomp/guest_memory.h"
#include "recomp/heap.h"
#include "recomp/sections.h"
#include "guest_call.h"

namespace zbc::test {

GuestMemory::GuestMemory() : rdram_(recomp::reserve_guest_memory()) {
    if (rdram_ == nullptr) {
        ADD_FAILURE() << "could not reserve guest memory";
        std::abort();
    }
}

GuestMemory::~GuestMemory() {
    recomp::release_guest_memory(rdram_);
}

void GuestMemory::write_be_bytes(uint32_t vram, const std::vector<uint8_t>& bytes) {
    recomp::guest_write_bytes(rdram_, vram, bytes.data(), bytes.size());
}

void GuestMemory::write_be_bytes(uint32_t vram, std::initializer_list<uint8_t> bytes) {
    write_be_bytes(vram, std::vector<uint8_t>(bytes));
}

std::vector<uint8_t> GuestMemory::read_be_bytes(uint32_t vram, size_t count) const {
    std::vector<uint8_t> bytes(count);
    recomp::guest_read_bytes(rdram_, vram, bytes.data(), count);
    return bytes;
}

void GuestMemory::write_cstring(uint32_t vram, const std::string& text) {
    for (size_t i = 0; i < text.size(); i++) {
        set_u8(vram + (uint32_t)i, (uint8_t)text[i]);
    }
    set_u8(vram + (uint32_t)text.size(), 0);
}

std::string GuestMemory::read_cstring(uint32_t vram, size_t max_length) const {
    std::string text;
    for (size_t i = 0; i < max_length; i++) {
        uint8_t c = u8(vram + (uint32_t)i);
        if (c == 0) {
            break;
        }
        text.push_back((char)c);
    }
    return text;
}

void GuestMemory::fill(uint32_t vram, size_t count, uint8_t value) {
    for (size_t i = 0; i < count; i++) {
        set_u8(vram + (uint32_t)i, value);
    }
}

GuestTest::GuestTest() {
    remove_all_fakes();
    recomp::reset_section_tables();
    recomp::reset_games();
    recomp::reset_recomp_heap();
}

GuestTest::~GuestTest() {
    remove_all_fakes();
    recomp::reset_section_tables();
    recomp::reset_games();
    recomp::reset_recomp_heap();
}

} // namespace zbc::test
