#include "game_print.h"

#include <cmath>
#include <cstring>

#include "guest_call.h"
#include "guest_table.h"
#include "recomp/sections.h"

namespace zbc::test {

namespace {

OutputSink* active_sink = nullptr;

uint64_t bits_of(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

} // namespace

void plant_print_tables(GuestMemory& mem) {
    mem.write_cstring(0x800AF3F8, " +-#0");
    GuestTable(mem.rdram(), 0x800AF400).u32(1).u32(2).u32(4).u32(8).u32(16);
    mem.write_cstring(0x800AF418, "hlL");
    mem.write_cstring(0x800A8210, std::string(32, '_'));
    mem.write_cstring(0x800A8234, std::string(32, '~'));
    mem.write_be_bytes(0x800A8270, {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P'});
    mem.write_be_bytes(0x800A8284, {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p'});
    GuestTable powers(mem.rdram(), 0x800AF590);
    for (int i = 0; i < 9; i++) {
        powers.u64(bits_of(std::pow(10.0, 1 << i)));
    }
    mem.write_be_bytes(0x800AF5D8, {'Q', 'N', 'A', 0});
    mem.write_be_bytes(0x800AF5DC, {'I', 'N', 'F', 0});
    GuestTable(mem.rdram(), 0x800AF5E0).u64(bits_of(1.0)).u64(bits_of(1e8));
    mem.write_cstring(0x800AF5F0, "Z");
}

OutputSink::OutputSink(uint32_t vram, size_t limit) : vram_(vram), limit_(limit) {
    active_sink = this;
    recomp::add_loaded_function((int32_t)vram, &OutputSink::entry);
}

OutputSink::~OutputSink() {
    if (active_sink == this) {
        active_sink = nullptr;
    }
}

void OutputSink::clear() {
    text_.clear();
    pieces_.clear();
    stopped_ = false;
}

int32_t OutputSink::print(uint8_t* rdram, uint32_t format, uint32_t arguments) {
    return (int32_t)v0(call_guest(rdram, game_print_format_vram, {vram_, 1, format, arguments}));
}

void OutputSink::entry(uint8_t* rdram, recomp_context* ctx) {
    OutputSink& sink = *active_sink;
    uint32_t characters = (uint32_t)ctx->r5;
    uint32_t count = (uint32_t)ctx->r6;
    if (sink.stopped_ || count > sink.limit_ - sink.text_.size()) {
        sink.stopped_ = true;
        ctx->r2 = 0;
        return;
    }
    for (uint32_t i = 0; i < count; i++) {
        sink.text_ += (char)recomp::guest_read_u8(rdram, characters + i);
    }
    sink.pieces_.push_back(count);
    // Any argument but 0 lets the print go on.
    ctx->r2 = 1;
}

} // namespace zbc::test
