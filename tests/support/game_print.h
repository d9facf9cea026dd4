// Driving the game's formatted print over guest memory, from tests and fuzz
// targets alike: the game's tables planted with characters of their own, and
// an output routine that ends every print after a bounded number of
// characters, whatever width or precision the arguments bring.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "guest_memory_fixture.h"

namespace zbc::test {

constexpr uint32_t game_print_format_vram = 0x80069C70;
constexpr uint32_t game_sprintf_vram = 0x80066CA0;

// Plants the tables the print routines read from the game's data, with
// characters that differ from the literals the code writes itself: width pads
// '_', zero pads '~', digits 'A' to 'P' ('a' to 'p' for "X"), "QNA" for a
// non-number, "INF", and "Z" for a value without significant digits. The flag
// characters are " +-#0" and the qualifiers "hlL".
void plant_print_tables(GuestMemory& mem);

// The output routine of a print (a0 the running output argument, a1 the
// characters, a2 their count; v0 the next argument, 0 to stop), placed at a
// guest address. It keeps the characters and the count of every piece it
// takes, and refuses the piece that would bring it past `limit` characters,
// which stops the print there. One sink is active at a time: the latest
// constructed.
class OutputSink {
public:
    OutputSink(uint32_t vram, size_t limit);
    ~OutputSink();
    OutputSink(const OutputSink&) = delete;
    OutputSink& operator=(const OutputSink&) = delete;

    uint32_t vram() const { return vram_; }
    // What the print handed over, the refused piece not included.
    const std::string& text() const { return text_; }
    const std::vector<uint32_t>& pieces() const { return pieces_; }
    bool stopped() const { return stopped_; }
    void clear();

    // print_format with this sink as its output routine, the format at
    // `format` and the variable arguments as guest words from `arguments`;
    // returns the print's count of characters (v0).
    int32_t print(uint8_t* rdram, uint32_t format, uint32_t arguments);

private:
    static void entry(uint8_t* rdram, recomp_context* ctx);

    uint32_t vram_;
    size_t limit_;
    std::string text_;
    std::vector<uint32_t> pieces_;
    bool stopped_ = false;
};

} // namespace zbc::test
