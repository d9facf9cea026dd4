#include <string>
#include <vector>

#include "oslayer/time.h"
#include "oslayer/video_interface.h"
#include "recomp/rom_image.h"
#include "system_fixture.h"

namespace zbc::test {
namespace {

constexpr uint32_t game_entry_vram = 0x80000400;
constexpr uint32_t game_boot_vram = 0x800017F0;
constexpr uint32_t bss_first = 0x800AF600;
constexpr uint32_t bss_last = 0x800E7CEF;
constexpr uint32_t tv_type = 0x80000300;
constexpr uint32_t reset_type = 0x8000030C;
constexpr uint32_t cold_start_block = 0x801D0B90;
constexpr uint32_t cold_start_rom = 0x00133230;
// The sprite draw list's stack pointer (its own address when empty) and queue.
constexpr uint32_t drawlist_stack_pointer = 0x800CA19C, drawlist_queue = 0x800CA1A8;
constexpr uint32_t button_assign = 0x801CCDA0;
constexpr uint32_t msg_windows = 0x800DBD60;
// The two players' records: the side byte at 0x05, the opponent word at 0xD0.
constexpr uint32_t player_1 = 0x801D25A0, player_2 = 0x801D79F0;

struct CreatedThread {
    uint32_t record;
    int32_t id;
    int32_t priority;
    uint32_t stack_top;
    bool operator==(const CreatedThread&) const = default;
};

std::ostream& operator<<(std::ostream& out, const CreatedThread& t) {
    return out << "{record 0x" << std::hex << t.record << std::dec << ", id " << t.id << ", priority " << t.priority
               << ", stack top 0x" << std::hex << t.stack_top << std::dec << "}";
}

uint8_t* boot_rdram = nullptr;
std::vector<CreatedThread> created_threads;

// The layer names each guest thread as it creates it, in creation order.
std::string note_created_thread(const oslayer::OSThread* thread) {
    uint32_t record = (uint32_t)((const uint8_t*)thread - boot_rdram) + 0x80000000u;
    if (record >= 0x80200000) {
        return "test thread"; // the harness's own
    }
    created_threads.push_back({record, thread->id, thread->priority, thread->start_stack_pointer + 16});
    return "game thread";
}

TEST_F(SystemTest, EntryClearsExactlyTheBssAndContinuesInGameBootOnTheBootStack) {
    uint32_t boot_sp = 0;
    install_fake(game_boot_vram).behaves([&](uint8_t*, recomp_context* ctx) { boot_sp = (uint32_t)ctx->r29; });
    for (uint32_t at = bss_first - 8; at <= bss_last + 8; at++) {
        recomp::guest_write_u8(rdram(), at, 0xA5);
    }
    call(game_entry_vram);
    EXPECT_EQ(boot_sp, 0x800D2720u);
    for (uint32_t at = bss_first - 8; at <= bss_last + 8; at++) {
        bool inside = at >= bss_first && at <= bss_last;
        ASSERT_EQ(recomp::guest_read_u8(rdram(), at), inside ? 0 : 0xA5) << std::hex << at;
    }
}

struct BootCase {
    uint32_t tv_type;
    uint32_t reset_type;
    uint32_t video_mode;
};

// The whole boot on the real OS layer up to the main loop's start-up, with
// fakes at the routines of areas still to come. The audio manager's thread is
// created by the sound start-up, as the game's does.
class Boot : public SystemTest, public testing::WithParamInterface<BootCase> {
protected:
    std::vector<std::string> calls;
    uint32_t audio_queue = 0, audio_node = 0;
    // The random state when options_apply runs, just after the seeding, and
    // the low time words read around the boot.
    uint32_t seed_seen = 0, time_before = 0, time_after = 0;
    std::vector<uint8_t> rom;

    Boot() {
        boot_rdram = rdram();
        os.callbacks.threads.get_game_thread_name = note_created_thread;
        // The VI Thread keeps the game's video mode and sends its retraces.
        count_game_as_started();
        rom.resize(cold_start_rom + 0x400);
        for (size_t i = 0; i < rom.size(); i++) {
            rom[i] = (uint8_t)(i * 13 + 5);
        }
        std::vector<uint8_t> image = rom;
        recomp::set_rom_contents(std::move(image));
    }
    ~Boot() override { recomp::set_rom_contents({}); }

    void record_call(uint32_t vram, const std::string& name) {
        install_entry_fake(vram).behaves([this, name](uint8_t*, recomp_context*) { calls.push_back(name); });
    }

    void boot() {
        uint32_t reached = os.create_queue(1);
        audio_queue = os.create_queue(8);
        audio_node = os.alloc(8);
        record_call(0x80051A08, "options_set_defaults");
        install_entry_fake(0x8004D958).behaves([this](uint8_t* rdram, recomp_context*) {
            if (calls.empty()) {
                // The game state's start: the settings blocks clear and two
                // settings at 1 when it applies the options.
                for (auto [start, size] : {std::pair{0x801D2070u, 56u}, {0x801D7B30u, 32u}, {0x801D5580u, 20u},
                                           {0x801D7B70u, 84u}}) {
                    for (uint32_t i = 0; i < size; i++) {
                        uint32_t at = start + i;
                        uint8_t expected = (at == 0x801D7B40 || at == 0x801D7B41) ? 1 : 0;
                        EXPECT_EQ(recomp::guest_read_u8(rdram, at), expected) << std::hex << at;
                    }
                }
            }
            calls.push_back("options_apply");
            seed_seen = recomp::guest_read_u32(rdram, 0x800CCB30);
        });
        install_entry_fake(0x80005E54).behaves([this](uint8_t* rdram, recomp_context*) {
            // The game state was set up before: each player on its side and
            // linked to the other.
            if (recomp::guest_read_u8(rdram, player_2 + 0x05) == 1 &&
                recomp::guest_read_u32(rdram, player_1 + 0xD0) == player_2 &&
                recomp::guest_read_u32(rdram, player_2 + 0xD0) == player_1) {
                calls.push_back("players set up");
            }
            calls.push_back("sound_init");
            oslayer::osCreateThread(rdram, 0x800BAF40, 6, 0x80005B00, scheduler_record, 0x800BC0F0, 70);
            oslayer::osStartThread(rdram, 0x800BAF40);
        });
        install_fake(0x80005B00).behaves([this](uint8_t* rdram, recomp_context* ctx) {
            ctx->r6 = (gpr)(int32_t)audio_queue;
            ctx->r4 = (gpr)(int32_t)scheduler_record;
            ctx->r5 = (gpr)(int32_t)audio_node;
            sched_add_client(rdram, ctx);
            for (;;) {
                os.receive(audio_queue);
            }
        });
        // The main loop's first frame starts with the sound update; it stops
        // there, so the boot's results stay as the start-up left them.
        uint32_t never = os.create_queue(1);
        install_entry_fake(0x80005F7C).behaves([this, reached, never](uint8_t* rdram, recomp_context*) {
            calls.push_back("sound_update");
            oslayer::osSendMesg(rdram, reached, 1, 0);
            for (;;) {
                os.receive(never);
            }
        });

        os.run_guest_program(
            [&] {
                recomp::guest_write_u32(rdram(), tv_type, GetParam().tv_type);
                recomp::guest_write_u32(rdram(), reset_type, GetParam().reset_type);
                for (uint32_t i = 0; i < 640; i++) {
                    recomp::guest_write_u8(rdram(), cold_start_block + i, 0x5A);
                }
                // Every control bit set in the mode the boot picks, so that
                // each of the special features shows in the result.
                recomp::guest_write_u32(rdram(), 0x800A6EC0 + 80 * GetParam().video_mode + 4, 0x330F);
                // A high time word far from any low one a boot can reach.
                const uint64_t set_time = 0xABCD123400000000ull, host_time = oslayer::osGetTime();
                oslayer::osSetTime(set_time);
                time_before = (uint32_t)oslayer::osGetTime();
                for (uint32_t i = 0; i < 6; i++) {
                    recomp::guest_write_u16(rdram(), button_assign + 2 * i, (uint16_t)(0x1110 * (i + 1)));
                }
                call(game_entry_vram);
                // The boot has handed over to guest threads; this waits until
                // the main loop's first frame.
                os.receive(reached);
                uint64_t now = oslayer::osGetTime();
                time_after = (uint32_t)now;
                oslayer::osSetTime(host_time + (now - set_time));
            },
            {.priority = 10, .idle_thread = false});
    }
};

TEST_P(Boot, CreatesTheThreadsInOrderAndRegistersTheClientsInOrder) {
    boot();
    const std::vector<CreatedThread> expected = {
        {0x800E77B0, 1, 1, 0x800E5260},    {0x800E72A0, 3, 5, 0x800E5150},    {0x800CCF88, 19, 120, 0x800D5030},
        {0x800CD138, 18, 110, 0x800E72A0}, {0x800CD2E8, 17, 100, 0x800CF710}, {0x800CD518, 5, 10, 0x800DBBD0},
        {0x800B4BA8, 4, 40, 0x800B7F10},   {0x800B17F0, 8, 41, 0x800B49A0},   {0x800BAF40, 6, 70, 0x800BC0F0},
        {0x800AF600, 16, 20, 0x800B17B0},  {0x800D2C40, 1001, 6, 0x800D9050},
    };
    EXPECT_EQ(created_threads, expected);

    // The list is last-registered-first: main loop, client thread, audio
    // manager, controller thread, frame manager.
    std::vector<uint32_t> nodes, queues;
    for (uint32_t node = recomp::guest_read_u32(rdram(), scheduler_record + 0x668); node != 0;
         node = recomp::guest_read_u32(rdram(), node)) {
        nodes.push_back(node);
        queues.push_back(recomp::guest_read_u32(rdram(), node + 4));
    }
    ASSERT_EQ(nodes.size(), 5u);
    auto on_stack = [](uint32_t address, uint32_t stack_top) { return address < stack_top && address >= stack_top - 0x400; };
    EXPECT_TRUE(on_stack(nodes[0], 0x800E5150)) << "main loop, on the main thread's stack";
    EXPECT_EQ(queue(queues[0])->msgCount, 1);
    EXPECT_TRUE(on_stack(nodes[1], 0x800B17B0)) << "client thread 16";
    EXPECT_EQ(nodes[2], audio_node);
    EXPECT_TRUE(on_stack(nodes[3], 0x800B7F10)) << "controller thread";
    EXPECT_EQ(nodes[4], 0x800E47F0u) << "frame manager";
    EXPECT_EQ(queues[4], 0x800DC748u);
    for (size_t i = 1; i < 5; i++) {
        EXPECT_EQ(queue(queues[i])->msgCount, 8) << i;
    }
}

TEST_P(Boot, SetsTheVideoModeOfTheTvTypeAndTheColdStartState) {
    boot();
    const BootCase& c = GetParam();
    oslayer::ViState vi = oslayer::next_vi_state();
    EXPECT_EQ((const uint8_t*)vi.mode, recomp::guest_host_address(rdram(), 0x800A6EC0 + 80 * c.video_mode));
    EXPECT_EQ(vi.retrace_queue, scheduler_record + 0x74);
    EXPECT_EQ(vi.retrace_message, 666u);
    EXPECT_EQ(vi.retrace_count, 1);
    EXPECT_NE(vi.flags & oslayer::vi_flag_black, 0u) << "blanked until the first graphics task is done";
    // Gamma and gamma dither off (0x08, 0x04 cleared), dither filter on
    // (0x10000 set, the anti-alias bits 0x300 cleared).
    EXPECT_EQ(vi.control, 0x13003u);

    bool cold = c.reset_type == 0;
    // The game state's start applies the options once before the sound.
    std::vector<std::string> expected_calls = {"options_apply", "players set up", "sound_init"};
    if (cold) {
        expected_calls.push_back("options_set_defaults");
    }
    expected_calls.insert(expected_calls.end(), {"options_apply", "sound_update"});
    EXPECT_EQ(calls, expected_calls);
    // The message windows were reset before the first frame: each has its own
    // glyph buffer and the first row offsets, in memory the entry cleared.
    for (uint32_t i = 0; i < 8; i++) {
        uint32_t window = msg_windows + 316 * i;
        EXPECT_EQ(recomp::guest_read_u32(rdram(), window + 0x10), 0x80173A40 + 0x1980 * i) << i;
        EXPECT_EQ(recomp::guest_read_u32(rdram(), window + 0x3C), 0x880u) << i;
        EXPECT_EQ(recomp::guest_read_u32(rdram(), window + 0x40), 0x1100u) << i;
    }
    // The sprite draw list was set up before the first frame: its stack empty, its
    // queue of one message made.
    EXPECT_EQ(recomp::guest_read_u32(rdram(), drawlist_stack_pointer), drawlist_stack_pointer);
    EXPECT_EQ(recomp::guest_read_u32(rdram(), drawlist_queue + 16), 1u);

    for (uint32_t i = 0; i < 640; i++) {
        ASSERT_EQ(recomp::guest_read_u8(rdram(), cold_start_block + i), cold ? rom[cold_start_rom + i] : 0x5A) << i;
    }
    const uint16_t defaults[] = {0x0800, 0x8000, 0x4000, 0x0800, 0x8000, 0x4000};
    for (uint32_t i = 0; i < 6; i++) {
        EXPECT_EQ(recomp::guest_read_u16(rdram(), button_assign + 2 * i), cold ? defaults[i] : 0x1110 * (i + 1)) << i;
    }
    EXPECT_EQ(recomp::guest_read_u16(rdram(), 0x800CD708), 2) << "graphics done with swap";
    EXPECT_EQ(recomp::guest_read_u16(rdram(), 0x800CCC28), 4) << "graphics done without swap";
    EXPECT_EQ(queue(0x800E4800)->msgCount, 1) << "the ROM loaders' queue";
    EXPECT_EQ(queue(0x800E4800)->msg, 0x800E7758u);
}

TEST_P(Boot, SeedsTheRandomGeneratorWithTheLowWordOfTheTime) {
    boot();
    EXPECT_GE(seed_seen, time_before);
    EXPECT_LE(seed_seen, time_after);
}

INSTANTIATE_TEST_SUITE_P(TvTypes, Boot,
                         testing::Values(BootCase{0, 0, 2}, BootCase{1, 0, 2}, BootCase{2, 0, 30}, BootCase{1, 1, 2},
                                         BootCase{2, 7, 30}),
                         [](const testing::TestParamInfo<BootCase>& info) {
                             return "Tv" + std::to_string(info.param.tv_type) +
                                    (info.param.reset_type == 0 ? "Cold" : "Warm");
                         });

} // namespace
} // namespace zbc::test
