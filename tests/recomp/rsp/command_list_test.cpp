// The audio microcode's list walk, dispatch and the commands that move data
// or set parameters, seen through DMEM and guest memory.
#include <cstdio>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "audio_task.h"
#include "guest_memory_fixture.h"
#include "rsp/dmem.h"
#include "rsp/rsp.h"

namespace {

using namespace zbc::test;

class AudioList : public GuestTest {
protected:
    AudioList() {
        set_dmem_bytes(std::vector<uint8_t>(0x1000, 0));
        write_dispatch_table();
    }

    int run(const std::vector<AudioCommandWords>& list) {
        place_audio_list(rdram(), list);
        return aspMain(rdram(), 0x80001000);
    }

    static std::vector<uint8_t> dmem_range(uint32_t address, size_t count) {
        auto all = dmem_bytes();
        return std::vector<uint8_t>(all.begin() + address, all.begin() + address + count);
    }
};

AudioCommandWords set_loop(uint32_t address) {
    return audio_command(cmd_set_loop, 0, address);
}

TEST_F(AudioList, FortyCommandsComeInOneChunk) {
    std::vector<AudioCommandWords> list;
    for (uint32_t i = 1; i <= 40; i++) list.push_back(set_loop(i));
    EXPECT_EQ(run(list), rsp::exit_task_done);
    EXPECT_EQ(rsp::dmem_read_u32(0x0E), 40u);
    EXPECT_EQ(rsp::dmem_read_u32(0x2B4), 1u);
    EXPECT_EQ(rsp::dmem_read_u32(0x2B0 + 39 * 8 + 4), 40u);
}

TEST_F(AudioList, TheFortyFirstCommandComesInASecondEightByteChunk) {
    std::vector<AudioCommandWords> list;
    for (uint32_t i = 1; i <= 41; i++) list.push_back(set_loop(i));
    EXPECT_EQ(run(list), rsp::exit_task_done);
    EXPECT_EQ(rsp::dmem_read_u32(0x0E), 41u);
    // The second chunk replaced only the first entry of the buffer.
    EXPECT_EQ(rsp::dmem_read_u32(0x2B4), 41u);
    EXPECT_EQ(rsp::dmem_read_u32(0x2BC), 2u);
}

// A size with bit 31 set is no length to fetch: one full chunk runs and the
// walk ends, as for any list that is not positive after it. The entry after
// the chunk would end the task with a report, so a walk that read on shows.
class NegativeListSize : public AudioList, public testing::WithParamInterface<uint32_t> {};

TEST_P(NegativeListSize, RunsOneChunkAndReadsNoFurther) {
    std::vector<AudioCommandWords> list;
    for (uint32_t i = 1; i <= 40; i++) list.push_back(set_loop(i));
    list.push_back(audio_command((AudioCommand)16, 0, 0)); // DMEM 0x20 holds no entry point
    for (uint32_t i = 42; i <= 90; i++) list.push_back(set_loop(i));
    place_audio_list(rdram(), list);
    rsp::dmem_write_u32(0xFF4, GetParam());
    testing::internal::CaptureStdout();
    EXPECT_EQ(aspMain(rdram(), 0), rsp::exit_task_done);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(rsp::dmem_read_u32(0x0E), 40u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, NegativeListSize,
                         testing::Values(0x80000000u, 0x80000004u, 0x80000008u, 0x8000013Fu, 0x80000140u,
                                         0xFFFFFEC0u, 0xFFFFFFF8u, 0xFFFFFFFFu),
                         [](const testing::TestParamInfo<uint32_t>& info) {
                             char name[16];
                             std::snprintf(name, sizeof(name), "x%08X", info.param);
                             return std::string(name);
                         });

TEST_F(AudioList, AnEmptyListStillRunsTheEntryLeftInTheListBuffer) {
    rsp::dmem_write_u32(0x2B0, cmd_set_loop << 24);
    rsp::dmem_write_u32(0x2B4, 0x123458);
    rsp::dmem_write_u32(0x2B8, cmd_set_loop << 24);
    rsp::dmem_write_u32(0x2BC, 0x999999);
    EXPECT_EQ(run({}), rsp::exit_task_done);
    EXPECT_EQ(rsp::dmem_read_u32(0x0E), 0x123458u);
}

TEST_F(AudioList, ALoopHeadEntryDoesNotCountItself) {
    // Command 0 dispatches to the loop head, so the walk runs one entry past
    // the list: the stale one in the buffer.
    rsp::dmem_write_u32(0x2C0, cmd_set_loop << 24);
    rsp::dmem_write_u32(0x2C4, 0x777);
    EXPECT_EQ(run({audio_command((AudioCommand)0, 0, 0), set_loop(0x111)}), rsp::exit_task_done);
    EXPECT_EQ(rsp::dmem_read_u32(0x0E), 0x777u);
}

TEST_F(AudioList, APartialLastEntryRunsWithTheBytesAfterIt) {
    rsp::dmem_write_u32(0x2BC, 0x0ABCD8);
    place_audio_list(rdram(), {set_loop(0x111), set_loop(0x222)});
    rsp::dmem_write_u32(0xFF4, 12);
    EXPECT_EQ(aspMain(rdram(), 0), rsp::exit_task_done);
    EXPECT_EQ(rsp::dmem_read_u32(0x0E), 0x0ABCD8u);
}

TEST_F(AudioList, BitThirtyOneOfTheCommandWordIsIgnored) {
    EXPECT_EQ(run({{0x80000000u | cmd_set_loop << 24, 0x4321}}), rsp::exit_task_done);
    EXPECT_EQ(rsp::dmem_read_u32(0x0E), 0x4321u);
}

struct ClearCase {
    uint32_t offset;
    uint32_t count;
    uint32_t cleared;
};

class ClearCommand : public AudioList, public testing::WithParamInterface<ClearCase> {};

TEST_P(ClearCommand, ZeroesTheCountRoundedUpToSixteenAndAtLeastSixteen) {
    const ClearCase& c = GetParam();
    set_dmem_bytes(std::vector<uint8_t>(0x1000, 0xEE));
    write_dispatch_table();
    ASSERT_EQ(run({audio_command(cmd_clear, c.offset, c.count)}), rsp::exit_task_done);
    auto bytes = dmem_bytes();
    uint32_t start = 0x4F0 + c.offset;
    for (uint32_t a = start - 16; a < start + c.cleared + 16; a++) {
        EXPECT_EQ(bytes[a], a >= start && a < start + c.cleared ? 0 : 0xEE) << std::hex << a;
    }
}

INSTANTIATE_TEST_SUITE_P(Counts, ClearCommand,
                         testing::Values(ClearCase{0x10, 0, 16}, ClearCase{0x10, 17, 32}, ClearCase{0x20, 0x170, 0x170},
                                         ClearCase{0x03, 8, 16}));

TEST_F(AudioList, MoveCopiesWholeBlocksInAscendingOrder) {
    for (uint32_t i = 0; i < 64; i++) rsp::dmem_write_u8(0x4F0 + i, (uint8_t)(i + 1));
    auto original = dmem_range(0x4F0, 16);
    // Overlapping forward: the second block copies what the first just wrote.
    ASSERT_EQ(run({audio_command(cmd_move, 0, 0x0010'0020)}), rsp::exit_task_done);
    EXPECT_EQ(dmem_range(0x500, 16), original);
    EXPECT_EQ(dmem_range(0x510, 16), original);
}

TEST_F(AudioList, MoveOfZeroBytesStillCopiesSixteen) {
    for (uint32_t i = 0; i < 48; i++) rsp::dmem_write_u8(0x4F0 + i, (uint8_t)(i + 1));
    auto source = dmem_range(0x4F3, 16);
    auto after = dmem_range(0x520 + 16, 8);
    ASSERT_EQ(run({audio_command(cmd_move, 3, 0x0030'0000)}), rsp::exit_task_done);
    EXPECT_EQ(dmem_range(0x520, 16), source);
    EXPECT_EQ(dmem_range(0x530, 8), after);
}

TEST_F(AudioList, LoadAndSaveMoveTheCountBetweenGuestAndBuffer) {
    for (uint32_t i = 0; i < 32; i++) mem.set_u8(0x80200000 + i, (uint8_t)(0x80 + i));
    // Low three bits and bits 24-31 of the address are ignored.
    ASSERT_EQ(run({audio_command(cmd_load, 20 << 12 | 0x005, 0xFF200007),
                   audio_command(cmd_save, 20 << 12 | 0x005, 0x00300000)}),
              rsp::exit_task_done);
    for (uint32_t i = 0; i < 20; i++) EXPECT_EQ(rsp::dmem_read_u8(0x4F5 + i), 0x80 + i);
    EXPECT_EQ(rsp::dmem_read_u8(0x4F5 + 20), 0);
    EXPECT_EQ(mem.read_be_bytes(0x80300000, 20), mem.read_be_bytes(0x80200000, 20));
    EXPECT_EQ(mem.u8(0x80300000 + 20), 0);
}

TEST_F(AudioList, LoadAndSaveOfZeroBytesTransferNothing) {
    mem.fill(0x80200000, 32, 0x55);
    ASSERT_EQ(run({audio_command(cmd_load, 0, 0x200000), audio_command(cmd_save, 0x10, 0x200000),
                   audio_command(cmd_load_codebook, 0, 0x200000)}),
              rsp::exit_task_done);
    EXPECT_EQ(dmem_range(0x4F0, 32), std::vector<uint8_t>(32, 0));
    EXPECT_EQ(dmem_range(0x3F0, 32), std::vector<uint8_t>(32, 0));
    EXPECT_EQ(mem.read_be_bytes(0x80200000, 32), std::vector<uint8_t>(32, 0x55));
}

TEST_F(AudioList, LoadCodebookFillsTheCodebookArea) {
    for (uint32_t i = 0; i < 64; i++) mem.set_u8(0x80210000 + i, (uint8_t)(i ^ 0x5A));
    ASSERT_EQ(run({audio_command(cmd_load_codebook, 64, 0x210000)}), rsp::exit_task_done);
    EXPECT_EQ(dmem_range(0x3F0, 64), mem.read_be_bytes(0x80210000, 64));
}

TEST_F(AudioList, SetVolumeFillsTheVolumeBlockByFlags) {
    ASSERT_EQ(run({audio_command(cmd_set_volume, 0x06'7000, 0x0040'0020),
                   audio_command(cmd_set_volume, 0x01'1234, 0xFFFE'8000),
                   audio_command(cmd_set_volume, 0x04'4321, 0x0001'0002)}),
              rsp::exit_task_done);
    EXPECT_EQ(rsp::dmem_read_u16(0xFF0), 0x7000);
    EXPECT_EQ(rsp::dmem_read_u16(0xFEC), 0x40);
    EXPECT_EQ(rsp::dmem_read_u16(0xFEE), 0x20);
    EXPECT_EQ(rsp::dmem_read_u16(0xFE0), 0x1234);
    EXPECT_EQ(rsp::dmem_read_u32(0xFE2), 0xFFFE8000u);
    EXPECT_EQ(rsp::dmem_read_u16(0xFE6), 0x4321);
    EXPECT_EQ(rsp::dmem_read_u32(0xFE8), 0x00010002u);
}

TEST_F(AudioList, InterleavePairsDryLeftAndDryRight) {
    for (uint32_t k = 0; k < 184; k++) {
        rsp::dmem_write_u16(0x9D0 + 2 * k, (uint16_t)(k + 1));
        rsp::dmem_write_u16(0xB40 + 2 * k, (uint16_t)-(int)(k + 1));
    }
    ASSERT_EQ(run({audio_command(cmd_interleave, 0, 0)}), rsp::exit_task_done);
    for (uint32_t k = 0; k < 184; k++) {
        ASSERT_EQ((int16_t)rsp::dmem_read_u16(0x4F0 + 4 * k), (int16_t)(k + 1));
        ASSERT_EQ((int16_t)rsp::dmem_read_u16(0x4F2 + 4 * k), (int16_t)-(int)(k + 1));
    }
}

// ---- Dispatch to an address that is not an entry point.

struct UnhandledJump {
    std::vector<uint8_t> dmem;
    std::string output;
    int exit_reason;
};

class AudioListFailure : public AudioList {
protected:
    UnhandledJump run_capturing(const std::vector<AudioCommandWords>& list) {
        testing::internal::CaptureStdout();
        int exit_reason = run(list);
        std::fflush(stdout);
        return {dmem_bytes(), testing::internal::GetCapturedStdout(), exit_reason};
    }
};

std::string register_dump(uint32_t w1, uint32_t w0, uint32_t list_bytes) {
    char text[1024];
    const uint32_t chunk = list_bytes > 320 ? 320 : list_bytes;
    std::snprintf(text, sizeof(text),
                  "Register dump: r0  = 00000000 r1  = 000002B0 r2  = %08X r3  = %08X r4  = 00000000 r5  = 00000000 r6  = 00000000 r7  = 00000000\n"
                  "               r8  = 00000000 r9  = 00000000 r10 = 00000000 r11 = 00000000 r12 = 00000000 r13 = 00000000 r14 = 00000000 r15 = 00000000\n"
                  "               r16 = 00000000 r17 = 00000000 r18 = 00000000 r19 = 00000000 r20 = 00000000 r21 = 00000000 r22 = 00000000 r23 = 00000000\n"
                  "               r24 = 00000000 r25 = %08X r26 = %08X r27 = %08X r28 = %08X r29 = 000002B0 r30 = %08X r31 = 000010B8\n",
                  audio_list_vram & 0xFFFFFF, chunk - 1, w1, w0, list_bytes - 8, (audio_list_vram & 0xFFFFFF) + 8, chunk);
    return text;
}

TEST_F(AudioListFailure, ACommandWithNoEntryPointEndsTheTaskWithTheReport) {
    rsp::dmem_write_u16(2 * 7, 0x8123); // not an entry point, bit 15 set
    UnhandledJump result = run_capturing({audio_command((AudioCommand)7, 0x12, 0x34), set_loop(0x99)});
    EXPECT_EQ(result.exit_reason, rsp::exit_unhandled_jump);
    const std::string head = "Unhandled jump target 0xFFFF8123 in microcode aspMain, coming from [aspMain.cpp:";
    ASSERT_EQ(result.output.substr(0, head.size()), head);
    EXPECT_THAT(result.output, testing::MatchesRegex(".*\\[aspMain\\.cpp:[0-9]+\\]\n.*"));
    const std::string dump = register_dump(0x34, 0x07000012, 16);
    ASSERT_GE(result.output.size(), dump.size());
    EXPECT_EQ(result.output.substr(result.output.size() - dump.size()), dump);
    // The command after it never ran.
    EXPECT_EQ(rsp::dmem_read_u32(0x0E), 0x812310ECu);
}

TEST_F(AudioListFailure, SetLoopOverwritesTheEntriesOfCommandsSevenAndEight) {
    UnhandledJump result =
        run_capturing({set_loop(0x200000), audio_command((AudioCommand)7, 0, 0)});
    EXPECT_EQ(result.exit_reason, rsp::exit_unhandled_jump);
    EXPECT_THAT(result.output, testing::StartsWith("Unhandled jump target 0x0020 in microcode aspMain"));
}

TEST_F(AudioListFailure, CommandNumbersAboveFifteenReadTheConstants) {
    rsp::dmem_write_u16(0x20, 0x1C84); // command 16: an entry point (mix)
    rsp::dmem_write_u16(0xFE, 0x0123); // command 127: not one
    EXPECT_EQ(run({audio_command((AudioCommand)16, 0, 0)}), rsp::exit_task_done);
    UnhandledJump result = run_capturing({audio_command((AudioCommand)127, 0, 0)});
    EXPECT_EQ(result.exit_reason, rsp::exit_unhandled_jump);
    EXPECT_THAT(result.output, testing::StartsWith("Unhandled jump target 0x0123 in microcode aspMain"));
}

// A list that loads its own dispatch table over DMEM 0x000 (the buffer offset
// wraps round DMEM) so that every command number jumps back into the walk:
// nothing counts any more, and only the walk's own guard ends the task.
class HostileDispatchTable : public AudioListFailure, public testing::WithParamInterface<uint16_t> {};

TEST_P(HostileDispatchTable, EndsTheWalkWithAWarning) {
    constexpr uint32_t table_vram = 0x80200000;
    for (uint32_t n = 0; n < 128; n++) mem.set_u16(table_vram + 2 * n, GetParam());
    testing::internal::CaptureStderr();
    UnhandledJump result = run_capturing({audio_command(cmd_load, 256 << 12 | 0xB10, table_vram & 0xFFFFFF),
                                          set_loop(0x111)});
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[WARN] aspMain: audio command list stopped after 512 entries in a row that ran no command\n");
    EXPECT_EQ(result.exit_reason, rsp::exit_unhandled_jump);
    EXPECT_EQ(result.output, "");
    // The load ran; the set-loop after it dispatched into the walk instead.
    EXPECT_EQ(rsp::dmem_read_u16(0xFE), GetParam());
    EXPECT_EQ(rsp::dmem_read_u32(0x0E), GetParam() * 0x10001u);
}

INSTANTIATE_TEST_SUITE_P(WalkEntries, HostileDispatchTable, testing::Values(0x10EC, 0x10B8),
                         [](const testing::TestParamInfo<uint16_t>& info) {
                             return info.param == 0x10EC ? std::string("LoopHead") : std::string("ListStart");
                         });

// The longest run without a command that still ends: after the list's
// set-loop, 511 loop heads round the whole of DMEM bring the walk back to the
// set-loop, which runs again and ends the chunk.
TEST_F(AudioList, LoopHeadsRoundAllOfDmemStillReachTheNextCommand) {
    set_dmem_bytes(std::vector<uint8_t>(0x1000, 0));
    for (uint32_t n = 0; n < 128; n++) rsp::dmem_write_u16(2 * n, 0x10EC);
    rsp::dmem_write_u16(2 * cmd_set_loop, 0x1384);
    place_audio_list(rdram(), {set_loop(0x222), audio_command((AudioCommand)0, 0, 0)});
    testing::internal::CaptureStderr();
    EXPECT_EQ(aspMain(rdram(), 0), rsp::exit_task_done);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(rsp::dmem_read_u32(0x0E), 0x222u);
}

TEST_F(AudioList, EveryEntryPointIsAcceptedByTheDispatch) {
    const uint16_t entries[] = {0x10B8, 0x10EC, 0x1104, 0x1144, 0x119C, 0x11C8, 0x11F4, 0x1208,
                                0x1234, 0x1248, 0x1264, 0x127C, 0x12D4, 0x1348, 0x1384, 0x139C,
                                0x1640, 0x17D4, 0x17EC, 0x1A4C, 0x1A64, 0x1A98, 0x1C6C, 0x1C84};
    for (uint16_t entry : entries) {
        // These two run the same entry again and again on an all-zero list.
        if (entry == 0x10B8 || entry == 0x10EC) continue;
        set_dmem_bytes(std::vector<uint8_t>(0x1000, 0));
        write_dispatch_table();
        // Upper bits of the table value are dropped.
        rsp::dmem_write_u16(2 * 14, (uint16_t)(0x7000 | (entry & 0xFFF)));
        testing::internal::CaptureStdout();
        int exit_reason = run({audio_command((AudioCommand)14, 0, 0)});
        std::string output = testing::internal::GetCapturedStdout();
        EXPECT_EQ(exit_reason, rsp::exit_task_done) << std::hex << entry;
        EXPECT_EQ(output, "") << std::hex << entry;
    }
}

} // namespace
