// The interpreter's walk over display lists and RDP command buffers, and its
// microcode cache, on the frame state over a small RDRAM.
#include <gtest/gtest.h>
#include <xxhash.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "frame/state.h"
#include "hle/interpreter.h"
#include "state_fixture.h"

namespace {

struct Seen {
    uint8_t command;
    uint32_t w1;
};
std::vector<Seen> seen;
uint32_t taskStartHooks = 0;
uint32_t ucodeLoadHooks = 0;

uint32_t word(const uint8_t* at) {
    uint32_t w;
    memcpy(&w, at, 4);
    return w;
}

void record(Prism::State*, uint8_t*& cursor) {
    seen.push_back({uint8_t(word(cursor) >> 24), word(cursor + 4)});
}

// Stand-ins for a microcode's call, branch and end commands, enough for the
// walk: targets are physical addresses in w1.
void callList(Prism::State* state, uint8_t*& cursor) {
    record(state, cursor);
    state->pushDisplayList(cursor);
    cursor = state->fromRDRAM(word(cursor + 4), 8) - 8;
}
void branchList(Prism::State* state, uint8_t*& cursor) {
    record(state, cursor);
    cursor = state->fromRDRAM(word(cursor + 4), 8) - 8;
}
void endList(Prism::State* state, uint8_t*& cursor) {
    record(state, cursor);
    cursor = state->popDisplayList();
}

// The fixture RDRAM's last command.
constexpr uint32_t LastCommand = 0x10000 - 8;
constexpr uint8_t Record = 0x20;
constexpr uint8_t Call = 0x06;
constexpr uint8_t Branch = 0x07;
constexpr uint8_t End = 0xB8;

class InterpreterTest : public frame_test::StateTest {
protected:
    InterpreterTest() {
        seen.clear();
        taskStartHooks = 0;
        ucodeLoadHooks = 0;
        interpreter.setState(state.get());
        gbi.handlers[Record] = record;
        gbi.handlers[Call] = callList;
        gbi.handlers[Branch] = branchList;
        gbi.handlers[End] = endList;
    }

    void writeCommand(uint32_t address, uint8_t command, uint32_t w1, uint32_t low24 = 0) {
        const uint32_t w0 = (uint32_t(command) << 24) | low24;
        memcpy(&rdram[address], &w0, 4);
        memcpy(&rdram[address + 4], &w1, 4);
    }
    void writeList(uint32_t address, const std::vector<std::pair<uint8_t, uint32_t>>& commands) {
        for (const auto& [command, w1] : commands) {
            writeCommand(address, command, w1);
            address += 8;
        }
    }
    void run(uint32_t address) {
        interpreter.currentGBI = &gbi;
        interpreter.processDisplayLists(address, state->fromRDRAM(address, 8));
    }
    std::vector<uint32_t> seenWords() const {
        std::vector<uint32_t> words;
        for (const Seen& s : seen) {
            words.push_back(s.w1);
        }
        return words;
    }
    std::vector<uint8_t> seenCommands() const {
        std::vector<uint8_t> commands;
        for (const Seen& s : seen) {
            commands.push_back(s.command);
        }
        return commands;
    }

    Prism::GBI gbi;
};

TEST_F(InterpreterTest, EndWithEmptyStackAsFirstCommandRunsOneHandler) {
    writeList(0x100, {{End, 1}, {Record, 2}});
    run(0x100);
    EXPECT_EQ(seenCommands(), std::vector<uint8_t>{End});
    EXPECT_EQ(state->displayListCounter, 1u);
    EXPECT_EQ(state->displayListAddress, 0x100u);
}

TEST_F(InterpreterTest, UnknownCommandBytesAreSkipped) {
    writeList(0x100, {{0x10, 9}, {Record, 1}, {0xFF, 9}, {0x00, 9}, {Record, 2}, {End, 3}});
    run(0x100);
    EXPECT_EQ(seenWords(), (std::vector<uint32_t>{1, 2, 3}));
}

TEST_F(InterpreterTest, ListStartsWithAnEmptyStack) {
    // An earlier task left a call unreturned; its return point records 9.
    writeList(0x800, {{Record, 8}, {Record, 9}, {End, 10}});
    state->pushDisplayList(state->fromRDRAM(0x800, 8));
    writeList(0x100, {{Record, 1}, {End, 2}});
    run(0x100);
    EXPECT_EQ(seenWords(), (std::vector<uint32_t>{1, 2}));
    EXPECT_TRUE(state->displayListStack.empty());
}

TEST_F(InterpreterTest, CallAndReturnGoThroughTheStack) {
    writeList(0x100, {{Record, 1}, {Call, 0x400}, {Record, 4}, {End, 5}});
    writeList(0x400, {{Record, 2}, {Call, 0x600}, {End, 3}});
    writeList(0x600, {{End, 0x600}});
    gbi.handlers[0x30] = [](Prism::State* state, uint8_t*&) {
        seen.push_back({0x30, uint32_t(state->displayListStack.size())});
    };
    writeCommand(0x600, 0x30, 0);
    writeCommand(0x608, End, 0x600);
    run(0x100);
    EXPECT_EQ(seenWords(), (std::vector<uint32_t>{1, 0x400, 2, 0x600, 2, 0x600, 3, 4, 5}));
    EXPECT_TRUE(state->displayListStack.empty());
}

TEST_F(InterpreterTest, BranchReplacesTheCursorWithoutTheStack) {
    writeList(0x100, {{Record, 1}, {Branch, 0x300}, {Record, 99}});
    writeList(0x300, {{Record, 2}, {End, 3}});
    run(0x100);
    EXPECT_EQ(seenWords(), (std::vector<uint32_t>{1, 0x300, 2, 3}));
}

TEST_F(InterpreterTest, ExtendedCommandByteGoesOnlyToTheExtendedDispatcher) {
    gbi.handlers[0xDD] = record;
    interpreter.extendedOpcode = 0xDD;
    interpreter.extendedHandler = [](Prism::State*, uint8_t*& cursor) { seen.push_back({0xEE, word(cursor + 4)}); };
    writeList(0x100, {{0xDD, 1}, {Record, 2}, {End, 3}});
    run(0x100);
    EXPECT_EQ(seenCommands(), (std::vector<uint8_t>{0xEE, Record, End}));
}

TEST_F(InterpreterTest, ExtendedSetOffLeavesTheByteToTheTable) {
    gbi.handlers[0xDD] = record;
    writeList(0x100, {{0xDD, 1}, {End, 2}});
    run(0x100);
    EXPECT_EQ(seenCommands(), (std::vector<uint8_t>{0xDD, End}));
}

TEST_F(InterpreterTest, ShippedExtendedDispatcherIgnoresUnknownCommands) {
    interpreter.extendedOpcode = 0xDD;
    writeCommand(0x100, 0xDD, 0, 0xFFFFFF);
    writeCommand(0x108, 0xDD, 0, 45);
    writeCommand(0x110, End, 7);
    run(0x100);
    EXPECT_EQ(seenWords(), std::vector<uint32_t>{7});
}

// Lists that would never end on their own: each stops with one warning, and
// the next list starts with an empty stack.
struct RunawayCase {
    const char* name;
    std::vector<std::pair<uint8_t, uint32_t>> list;
    const char* warning;
};
void PrintTo(const RunawayCase& c, std::ostream* os) {
    *os << c.name;
}

class RunawayLists : public InterpreterTest, public ::testing::WithParamInterface<RunawayCase> {};

TEST_P(RunawayLists, StopWithOneWarning) {
    const RunawayCase& c = GetParam();
    writeList(0x1000, c.list);
    ::testing::internal::CaptureStderr();
    run(0x1000);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), std::string("[WARN] Display list 0x00001000 stopped: ") + c.warning + "\n");
    EXPECT_TRUE(state->displayListStack.empty());

    seen.clear();
    writeList(0x200, {{Record, 1}, {End, 2}});
    run(0x200);
    EXPECT_EQ(seenWords(), (std::vector<uint32_t>{1, 2}));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RunawayLists,
    ::testing::Values(RunawayCase{"BranchLoop", {{Record, 1}, {Branch, 0x1000}}, "too many commands, the list has no end"},
                      RunawayCase{"SelfCall", {{Call, 0x1000}}, "display-list calls nest too deep"},
                      // Zeroed memory after it: skipped commands up to the end of RDRAM.
                      RunawayCase{"NoEndCommand", {{Record, 1}}, "the next command lies outside RDRAM"},
                      RunawayCase{"BranchToTheLastCommand", {{Branch, LastCommand}},
                                  "the next command lies outside RDRAM"}),
    [](const auto& info) { return std::string(info.param.name); });

// A command whose first word is the last word of RDRAM has its second word
// outside: it is not read.
TEST_F(InterpreterTest, ACommandStartingFourBytesBeforeTheEndIsNotRead) {
    const uint32_t start = LastCommand - 4;
    writeCommand(start, 0x00, 0); // no handler: skipped
    const uint32_t w0 = uint32_t(Record) << 24;
    memcpy(&rdram[start + 8], &w0, 4);
    ::testing::internal::CaptureStderr();
    run(start);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[WARN] Display list 0x0000FFF4 stopped: the next command lies outside RDRAM\n");
    EXPECT_TRUE(seen.empty());
}

TEST_F(InterpreterTest, CallsNestUpToTheDepthLimit) {
    // A chain of calls exactly as deep as allowed, then ends unwinding it.
    const uint32_t depth = Prism::Interpreter::MaxDisplayListDepth;
    for (uint32_t level = 0; level < depth; level++) {
        writeList(0x1000 + level * 0x10, {{Call, 0x1000 + (level + 1) * 0x10}, {End, level}});
    }
    writeList(0x1000 + depth * 0x10, {{End, depth}});
    ::testing::internal::CaptureStderr();
    run(0x1000);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(seen.size(), 2 * depth + 1);
    EXPECT_TRUE(state->displayListStack.empty());
}

// Microcode selection over synthetic segments with an injected build.
constexpr uint32_t Text = 0x8000;
constexpr uint32_t Data = 0x9000;

class MicrocodeCacheTest : public InterpreterTest {
protected:

    MicrocodeCacheTest()
        : savedText(Prism::textHashTable), savedData(Prism::dataHashTable), savedSorted(Prism::microcodeHashTablesSorted) {
        for (uint32_t i = 0; i < 0x2000; i++) {
            rdram[Text + i] = uint8_t(i * 13 + 5);
        }
        // A placeholder row prints on every identification: it counts them.
        Prism::textHashTable.push_back({0x10, Prism::PlaceholderMicrocodeHash, {&build}});
        Prism::textHashTable.push_back({0x20, XXH3_64bits(&rdram[Text], 0x20), {&build}});
        Prism::dataHashTable.push_back({0x20, XXH3_64bits(&rdram[Data], 0x20), {&build}});
        Prism::sortMicrocodeHashTables();
        Prism::GBI& table = interpreter.gbiManager.gbis[uint32_t(build.family)];
        table.taskStartHook = [](Prism::State*) { taskStartHooks++; };
        table.ucodeLoadHook = [](Prism::State*) { ucodeLoadHooks++; };
        table.constants[uint32_t(Prism::GBIConstant::CullBoth)] = 0x3000;
        table.constants[uint32_t(Prism::GBIConstant::MatrixPush)] = 4;
    }
    ~MicrocodeCacheTest() override {
        Prism::textHashTable = savedText;
        Prism::dataHashTable = savedData;
        Prism::microcodeHashTablesSorted = savedSorted;
    }
    // The number of identifications the calls ran.
    size_t identifications(const std::function<void()>& calls) {
        ::testing::internal::CaptureStdout();
        calls();
        const std::string out = ::testing::internal::GetCapturedStdout();
        size_t count = 0;
        for (size_t at = out.find("HASH:"); at != std::string::npos; at = out.find("HASH:", at + 1)) {
            count++;
        }
        return count;
    }

    // A family without a table setup of its own, so that the hooks and
    // constants injected above stay.
    const Prism::MicrocodeDescriptor build{"Test build", Prism::GBIFamily::Unsupported, 0x100, true};
    std::vector<Prism::MicrocodeHashRow> savedText;
    std::vector<Prism::MicrocodeHashRow> savedData;
    bool savedSorted;
};

TEST_F(MicrocodeCacheTest, IdentifiesAndInstallsTheTableInTheRSP) {
    interpreter.loadUCodeGBI(Text, Data, true);
    ASSERT_EQ(interpreter.currentGBI, &interpreter.gbiManager.gbis[uint32_t(build.family)]);
    EXPECT_TRUE(interpreter.currentGBI->pointLighting);
    EXPECT_TRUE(state->rsp->noNearClipping);
    EXPECT_EQ(state->rsp->cullBothMask, 0x3000u);
    EXPECT_EQ(state->rsp->mtxPush, 4u);
    EXPECT_EQ(state->rsp->mtxProjection, 0u);
}

struct AddressPairCase {
    const char* name;
    uint32_t text;
    uint32_t data;
    size_t identifications;
};

void PrintTo(const AddressPairCase& c, std::ostream* os) {
    *os << c.name;
}

class MicrocodeAddressPairs : public MicrocodeCacheTest, public ::testing::WithParamInterface<AddressPairCase> {};

TEST_P(MicrocodeAddressPairs, SecondTaskIdentifiesOnlyWhenTheMaskedPairDiffers) {
    const AddressPairCase& c = GetParam();
    interpreter.loadUCodeGBI(Text, Data, true);
    EXPECT_EQ(identifications([&] { interpreter.loadUCodeGBI(c.text, c.data, true); }), c.identifications);
    // The hook runs for every task, identified again or not.
    EXPECT_EQ(taskStartHooks, c.identifications == 0 ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Masking, MicrocodeAddressPairs,
    ::testing::Values(AddressPairCase{"SamePair", Text, Data, 0},
                      AddressPairCase{"BitsAbove23", Text | 0x03000000, Data | 0x80000000, 0},
                      AddressPairCase{"LowThreeBits", Text | 7, Data | 5, 0},
                      AddressPairCase{"TextBit3", Text | 8, Data, 1},
                      AddressPairCase{"DataBit23", Text, Data | 0x800000, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MicrocodeCacheTest, HooksRunOnEveryCall) {
    ::testing::internal::CaptureStdout();
    interpreter.loadUCodeGBI(Text, Data, true);
    interpreter.loadUCodeGBI(Text, Data, true);
    interpreter.loadUCodeGBI(Text, Data, false);
    interpreter.loadUCodeGBI(Text, Data, false);
    interpreter.loadUCodeGBI(Text, Data, false);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(taskStartHooks, 2u);
    EXPECT_EQ(ucodeLoadHooks, 3u);
}

TEST_F(MicrocodeCacheTest, UnidentifiedMicrocodeSkipsItsListsButCompletesThem) {
    writeList(0x100, {{Record, 1}, {End, 2}});
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    interpreter.loadUCodeGBI(0x100, 0x200, true);
    EXPECT_EQ(interpreter.currentGBI, nullptr);
    interpreter.loadUCodeGBI(0x100, 0x200, true);
    for (int task = 0; task < 3; task++) {
        miInterrupt = 0;
        interpreter.processDisplayLists(0x100, state->fromRDRAM(0x100, 8));
        EXPECT_EQ(miInterrupt, Prism::State::InterruptDP);
    }
    const std::string errors = ::testing::internal::GetCapturedStderr();
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(taskStartHooks, 0u);
    // One identification failure and one skip warning for the pair.
    EXPECT_EQ(errors,
              "Unable to find a matching GBI in the current database. This game is not supported in HLE.\n"
              "[WARN] Skipping the display lists of the unidentified microcode (text 0x000100, data 0x000200)\n");

    // Another unknown pair is reported again.
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    interpreter.loadUCodeGBI(0x300, 0x200, true);
    interpreter.processDisplayLists(0x100, state->fromRDRAM(0x100, 8));
    const std::string later = ::testing::internal::GetCapturedStderr();
    ::testing::internal::GetCapturedStdout();
    EXPECT_NE(later.find("(text 0x000300, data 0x000200)"), std::string::npos);
}

TEST_F(MicrocodeCacheTest, MicrocodeBeyondRDRAMIsNotRead) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    interpreter.loadUCodeGBI(0xFFFFF8, 0xFFFFF8, true);
    interpreter.loadUCodeGBI(uint32_t(RDRAMSize) - 8, 0xFFFFF8, true);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Unable to find a matching GBI in the current database. This game is not supported in HLE.\n"
              "Unable to find a matching GBI in the current database. This game is not supported in HLE.\n");
    EXPECT_EQ(interpreter.currentGBI, nullptr);
}

// Raw RDP command buffers.
class RDPBufferTest : public InterpreterTest {
protected:
    RDPBufferTest() {
        Prism::GBI* rdpTable = interpreter.gbiManager.getGBIForRDP();
        rdpTable->handlers[0x0F] = [](Prism::State*, uint8_t*& cursor) {
            // Every word of the triangle, to show it arrived whole.
            for (uint32_t i = 0; i < 22; i++) {
                seen.push_back({0x0F, word(cursor + 8 * i + 4)});
            }
        };
        rdpTable->handlers[0x29] = record;
    }
    void writeTriangle(uint32_t address) {
        for (uint32_t i = 0; i < 22; i++) {
            writeCommand(address + 8 * i, i == 0 ? 0x0F : uint8_t(i), 0x1000 + i);
        }
    }
    void runRDP(uint32_t start, uint32_t end) {
        interpreter.processRDPLists(start, state->fromRDRAM(start, 0), state->fromRDRAM(end, 0));
    }
};

TEST_F(RDPBufferTest, CommandLengthsInWords) {
    const Prism::RDP& rdp = *state->rdp;
    const uint8_t triangles[8] = {4, 6, 12, 14, 12, 14, 20, 22};
    for (uint32_t command = 0; command < 256; command++) {
        uint32_t expected = 1;
        if (command >= 0x08 && command <= 0x0F) {
            expected = triangles[command - 0x08];
        } else if (command == 0x24 || command == 0x25) {
            expected = 2;
        }
        EXPECT_EQ(rdp.commandWordCounts[command], expected) << "command " << command;
    }
}

TEST_F(RDPBufferTest, TriangleCutByTheBufferEndIsCompletedByTheNextBuffer) {
    writeCommand(0x2000, 0x29, 1);
    writeTriangle(0x2008);
    writeCommand(0x2008 + 22 * 8, 0x29, 2);
    // The first buffer ends after ten of the triangle's words.
    runRDP(0x2000, 0x2008 + 10 * 8);
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(state->rdp->pendingStoredBytes, 80u);
    EXPECT_EQ(state->rdp->pendingMissingBytes, 96u);
    // The rest comes in a buffer of its own, elsewhere, with the next command.
    std::vector<uint8_t> rest(&rdram[0x2008 + 80], &rdram[0x2008 + 22 * 8 + 8]);
    memset(&rdram[0x2008 + 80], 0, rest.size());
    memcpy(&rdram[0x5000], rest.data(), rest.size());
    runRDP(0x5000, 0x5000 + uint32_t(rest.size()));

    ASSERT_EQ(seen.size(), 1u + 22u + 1u);
    EXPECT_EQ(seen[0].w1, 1u);
    for (uint32_t i = 0; i < 22; i++) {
        EXPECT_EQ(seen[1 + i].w1, 0x1000 + i);
    }
    EXPECT_EQ(seen[23].w1, 2u);
    EXPECT_EQ(state->rdp->pendingStoredBytes, 0u);
    EXPECT_EQ(state->rdp->pendingMissingBytes, 0u);
}

TEST_F(RDPBufferTest, TriangleSpreadOverThreeBuffers) {
    writeTriangle(0x2000);
    runRDP(0x2000, 0x2000 + 8);
    runRDP(0x2008, 0x2008 + 100);
    EXPECT_TRUE(seen.empty());
    runRDP(0x2008 + 100, 0x2000 + 22 * 8);
    ASSERT_EQ(seen.size(), 22u);
    EXPECT_EQ(seen[21].w1, 0x1000u + 21);
}

TEST_F(RDPBufferTest, RawHandlersCannotMoveTheWalk) {
    interpreter.gbiManager.getGBIForRDP()->handlers[0x27] = [](Prism::State* state, uint8_t*& cursor) {
        record(state, cursor);
        cursor = nullptr;
    };
    writeCommand(0x2000, 0x27, 1);
    writeCommand(0x2008, 0x29, 2);
    runRDP(0x2000, 0x2010);
    EXPECT_EQ(seenWords(), (std::vector<uint32_t>{1, 2}));
}

TEST_F(RDPBufferTest, ExtendedCommandIsOneWordLong) {
    // Extended on the triangle's number: the 22-word length no longer applies.
    interpreter.extendedOpcode = 0x0F;
    interpreter.extendedHandler = [](Prism::State*, uint8_t*& cursor) { seen.push_back({0xEE, word(cursor + 4)}); };
    writeCommand(0x2000, 0x0F, 1);
    writeCommand(0x2008, 0x29, 2);
    runRDP(0x2000, 0x2010);
    EXPECT_EQ(seenCommands(), (std::vector<uint8_t>{0xEE, 0x29}));
    EXPECT_EQ(state->rdp->pendingMissingBytes, 0u);
}

TEST_F(RDPBufferTest, CommandCutByTheEndOfRDRAMWaitsInsteadOfReadingPastIt) {
    interpreter.gbiManager.getGBIForRDP()->handlers[0x24] = record;
    writeCommand(uint32_t(RDRAMSize) - 8, 0x24, 5);
    uint8_t* const pastRDRAM = state->rdram + RDRAMSize + 0x100;
    interpreter.processRDPLists(0, state->fromRDRAM(uint32_t(RDRAMSize) - 8, 8), pastRDRAM);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(state->rdp->pendingStoredBytes, 8u);
    EXPECT_EQ(state->rdp->pendingMissingBytes, 8u);
}

TEST_F(RDPBufferTest, BufferEndingBelowItsStartIsReadToTheEndOfRDRAMWithOneWarning) {
    writeCommand(uint32_t(RDRAMSize) - 16, 0x29, 5);
    writeCommand(uint32_t(RDRAMSize) - 8, 0x29, 6);
    ::testing::internal::CaptureStderr();
    runRDP(uint32_t(RDRAMSize) - 16, 0x100);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[WARN] RDP buffer 0x0000FFF0 ends below its start; it is read up to the end of RDRAM\n");
    EXPECT_EQ(seenWords(), (std::vector<uint32_t>{5, 6}));
    EXPECT_EQ(state->rdp->pendingMissingBytes, 0u);
}

TEST_F(RDPBufferTest, EmptyBufferReadsNothingAndWarnsNothing) {
    writeCommand(0x2000, 0x29, 1);
    ::testing::internal::CaptureStderr();
    runRDP(0x2000, 0x2000);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(seen.empty());
}

TEST_F(RDPBufferTest, BufferEndPastRDRAMIsCutAtRDRAM) {
    writeCommand(uint32_t(RDRAMSize) - 8, 0x29, 5);
    interpreter.processRDPLists(0, state->fromRDRAM(uint32_t(RDRAMSize) - 8, 8), nullptr);
    EXPECT_EQ(seenWords(), std::vector<uint32_t>{5});
}

} // namespace
