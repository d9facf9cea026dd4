// Guest and file bytes quoted in a log line: a terminal shows them and never
// acts on them.
#include <gtest/gtest.h>

#include <string>

#include "recomp/log_text.h"

namespace {

struct LogTextRow {
    const char* name;
    std::string bytes;
    std::string text;
};

TEST(LogText, WritesEveryByteOutsidePrintableAsciiAsHex) {
    const LogTextRow rows[] = {
        {"printable ASCII stays", "RSP Gfx ucode F3DEX 1.23 ~!{}", "RSP Gfx ucode F3DEX 1.23 ~!{}"},
        {"the cartridge's tag end", std::string("SW\x1a\x0d", 4), "SW\\x1a\\x0d"},
        {"a terminal control sequence", "\x1b[2J\x07", "\\x1b[2J\\x07"},
        {"a byte of zero inside", std::string("a\0b", 3), "a\\x00b"},
        {"the ends of printable ASCII", "\x1f \x7e\x7f", "\\x1f ~\\x7f"},
        {"bytes above ASCII, C1 controls among them", "\x9b\xc3\xa9\xff", "\\x9b\\xc3\\xa9\\xff"},
        {"a backslash, so that the text reads back", "C:\\x41", "C:\\\\x41"},
        {"nothing", "", ""},
    };
    for (const LogTextRow& row : rows) {
        EXPECT_EQ(recomp::log_text(row.bytes), row.text) << row.name;
    }
}

} // namespace
