#include <algorithm>
#include <vector>

#include "display_list.h"
#include "oslayer/video_interface.h"
#include "system_fixture.h"

namespace zbc::test {
namespace {

constexpr uint32_t main_loop_vram = 0x80000FC0;
constexpr uint32_t gfx_dl_head = 0x800D2FE4;
constexpr uint32_t gfx_frame_index = 0x800CCB40;
constexpr uint32_t display_list_buffer(uint32_t i) { return 0x801BCDA0 + 0x8000 * i; }
constexpr uint32_t framebuffer(uint32_t i) { return 0x8036A000 + 0x25800 * i; }
constexpr uint32_t marker_base = 0x00100000;

bool run_any_task(uint8_t*, const oslayer::OSTask*) {
    return true;
}

// The scheduler, the frame manager and the main loop on the real OS layer;
// the test is the idle thread and the retrace source. The root task is a
// stand-in that marks each frame's list with its run number.
class FramePipeline : public SystemTest {
protected:
    int root_runs = 0;

    FramePipeline() {
        os.callbacks.rsp.run_task = run_any_task;
        // Each graphics task is done only when the test says so.
        fake_renderer().script.hold_display_lists = true;
        count_game_as_started();
        install_entry_fake(0x80005F7C);  // sound_update
        install_fake(0x80051C30);  // drawlist_init
        install_fake(root_task_vram).behaves([this](uint8_t* rdram, recomp_context* ctx) {
            for (;;) {
                uint32_t head = recomp::guest_read_u32(rdram, gfx_dl_head);
                recomp::guest_write_u32(rdram, head, 0x06000000);
                recomp::guest_write_u32(rdram, head + 4, marker_base + (uint32_t)root_runs++);
                recomp::guest_write_u32(rdram, gfx_dl_head, head + 8);
                call_from_guest(task_yield, rdram, ctx, 1);
            }
        });
    }

    void run(std::function<void()> body) {
        os.run_guest_program(
            [&] {
                // Graphics tasks name microcode entry 7.
                GuestTable(rdram(), 0x800795F0 + 8 * 7).u32(0x80123450).u32(0x80123460);
                // The SDK's record of the next video state, which the game's
                // data points at; no framebuffer is queued in it.
                recomp::guest_write_u32(rdram(), 0x800A80F4, os.alloc(24));
                call(0x80000450, {scheduler_record, 2, 1});
                // The VI Thread's own retraces go where nobody listens; the
                // test sends every retrace itself.
                oslayer::osViSetEvent(os.create_queue(1), 0, 1);
                call(0x800013C0);
                call(0x8000161C, {scheduler_record});
                start_game_thread(main_loop_vram, scheduler_record, 5);
                body();
            },
            {.priority = 1, .idle_thread = false});
    }

    uint32_t desc_state(uint32_t index) { return recomp::guest_read_u32(rdram(), frame_desc_record(index)); }
    size_t submitted_lists() { return fake_renderer().log().display_lists.size(); }
};

std::vector<std::string> expected_frame_names() {
    return {"display_list", "display_list", "colour_image", "fill_colour", "fill_rectangle", "pipe_sync",
            "display_list", "full_sync",    "end_display_list"};
}

void expect_frame_list(const uint8_t* rdram, uint32_t index, uint32_t marker) {
    SCOPED_TRACE(marker);
    uint32_t start = display_list_buffer(index);
    uint32_t size = recomp::guest_read_u32(rdram, frame_desc_record(index) + 0x0C);
    ASSERT_EQ(size, 72u);
    std::vector<DisplayCommand> list = read_display_list(rdram, start, start + size, CommandSet::frame);
    ASSERT_EQ(command_names(list), expected_frame_names());
    EXPECT_EQ(list[0]["address"], 0x000797A8);
    EXPECT_EQ(list[1]["address"], 0x000797B0);
    EXPECT_EQ(list[2]["format"], 0);
    EXPECT_EQ(list[2]["size"], 2);
    EXPECT_EQ(list[2]["width"], 320);
    EXPECT_EQ(list[2]["address"], framebuffer(index) - 0x80000000);
    EXPECT_EQ(list[3]["value"], 0x00010001);
    EXPECT_EQ(list[4]["xl"], 0);
    EXPECT_EQ(list[4]["yl"], 0);
    EXPECT_EQ(list[4]["xh"], 319 * 4);
    EXPECT_EQ(list[4]["yh"], 239 * 4);
    EXPECT_EQ(list[6]["address"], marker_base + marker);
    EXPECT_EQ(list[7].w1, 0u);
    EXPECT_EQ(list[8].w1, 0u);
    const uint32_t desc = frame_desc_record(index);
    EXPECT_EQ(recomp::guest_read_u32(rdram, desc + 0x04), 0x800E75B0 + 88 * index);
    EXPECT_EQ(recomp::guest_read_u32(rdram, desc + 0x08), start);
    EXPECT_EQ(recomp::guest_read_u32(rdram, desc + 0x10), 7u);
    EXPECT_EQ(recomp::guest_read_u32(rdram, desc + 0x14), 0x40u);
}

TEST_F(FramePipeline, EachRetraceBuildsOneFrameAndTheNextSubmitsIt) {
    start_vi_call_log();
    run([&] {
        // The first frame takes the start-up release and does not wait.
        retrace();
        EXPECT_EQ(root_runs, 1);
        EXPECT_EQ(desc_state(0), 1u) << "closed";
        EXPECT_EQ(recomp::guest_read_u32(rdram(), gfx_frame_index), 1u);
        expect_frame_list(rdram(), 0, 0);
        EXPECT_EQ(oslayer::next_vi_state().framebuffer, framebuffer(1)) << "frame 0 is not the one shown";
        EXPECT_NE(oslayer::next_vi_state().flags & oslayer::vi_flag_black, 0u);

        retrace();
        EXPECT_EQ(desc_state(0), 2u) << "submitted";
        EXPECT_EQ(root_runs, 2) << "frame 1 built while frame 0 draws";
        EXPECT_EQ(desc_state(1), 1u);
        expect_frame_list(rdram(), 1, 1);

        EXPECT_NE(oslayer::next_vi_state().flags & oslayer::vi_flag_black, 0u) << "blanked while it draws";
        fake_renderer().release_display_lists(1);
        settle_until([&] { return desc_state(0) == 0; });
        EXPECT_EQ(oslayer::next_vi_state().flags & oslayer::vi_flag_black, 0u) << "unblanked";
        EXPECT_EQ(recomp::guest_read_u32(rdram(), scheduler_record + 0x678), 0u);
        EXPECT_EQ(oslayer::next_vi_state().framebuffer, framebuffer(0)) << "swapped to the finished frame";
        std::vector<oslayer::ViState> calls = vi_call_log();
        auto first_frame_queued = std::find_if(calls.begin(), calls.end(), [](const oslayer::ViState& call) {
            return call.framebuffer == framebuffer(0);
        });
        ASSERT_NE(first_frame_queued, calls.end());
        EXPECT_EQ(first_frame_queued->flags & oslayer::vi_flag_black, 0u) << "queued only once unblanked";
        // Frame 1 draws into the framebuffer shown until the VI Thread's next
        // tick: its task would wait for the display to move on.
        settle_until([&] { return oslayer::current_vi_state().framebuffer == framebuffer(0); });

        retrace();
        EXPECT_EQ(desc_state(1), 2u);
        fake_renderer().release_display_lists(1);
        settle_until([&] { return desc_state(1) == 0; });
        EXPECT_EQ(oslayer::next_vi_state().framebuffer, framebuffer(1));
        EXPECT_EQ(root_runs, 3);
        expect_frame_list(rdram(), 0, 2);
    });
    std::vector<oslayer::OSTask> tasks = fake_renderer().log().display_lists;
    ASSERT_EQ(tasks.size(), 2u);
    for (uint32_t i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tasks[i].type, 1u);
        EXPECT_EQ(tasks[i].flags, 4u);
        EXPECT_EQ(tasks[i].ucode_boot, 0x8006D4A0u);
        EXPECT_EQ(tasks[i].ucode_boot_size, 208u);
        EXPECT_EQ(tasks[i].ucode, 0x80123450u);
        EXPECT_EQ(tasks[i].ucode_data, 0x80123460u);
        EXPECT_EQ(tasks[i].ucode_data_size, 2048u);
        EXPECT_EQ(tasks[i].dram_stack, 0x803B7000u);
        EXPECT_EQ(tasks[i].dram_stack_size, 1024u);
        EXPECT_EQ(tasks[i].output_buff, 0x803B5000u);
        EXPECT_EQ(tasks[i].output_buff_size, 0x803B7000u);
        EXPECT_EQ(tasks[i].data_ptr, display_list_buffer(i));
        EXPECT_EQ(tasks[i].data_size, 72u);
        EXPECT_EQ(tasks[i].yield_data_ptr, 0x803B7400u);
        EXPECT_EQ(tasks[i].yield_data_size, 0xC00u);
    }
}

TEST_F(FramePipeline, FrameDescsCycleThroughFreeReadySubmittedFree) {
    std::vector<uint32_t> states;
    run([&] {
        auto note = [&] { states.push_back(desc_state(0)); };
        note();
        retrace();
        note();
        retrace();
        note();
        fake_renderer().release_display_lists(1);
        settle_until([&] { return desc_state(0) == 0; });
        note();
    });
    EXPECT_EQ(states, (std::vector<uint32_t>{0, 1, 2, 0}));
}

TEST_F(FramePipeline, RetracesThatArriveDuringAFrameAreDropped) {
    run([&] {
        retrace();
        retrace();
        // Frame 1 is built and waits for frame 0's release; these two find
        // the main loop busy: the first fills its one-slot queue, the second
        // is lost.
        retrace();
        retrace();
        fake_renderer().release_display_lists(1);
        settle_until([&] { return desc_state(0) == 0; });
        EXPECT_EQ(root_runs, 2) << "the queued retrace is dropped after the release";
        retrace();
        EXPECT_EQ(root_runs, 3) << "a fresh retrace starts the next frame";
    });
}

// Only flag 0x40 asks for the swap; the done message follows that bit alone.
TEST_F(SystemTest, GraphicsTaskDoneMessageFollowsTheSwapFlag) {
    const struct {
        uint32_t flags;
        uint32_t message;
    } cases[] = {{0x40, 0x800CD708}, {0x41, 0x800CD708}, {0x01, 0x800CCC28}, {0xBF, 0x800CCC28}, {0, 0x800CCC28}};
    os.run_guest_program([&] {
        uint32_t task_queue = os.create_queue(8);
        recomp::guest_write_u32(rdram(), 0x800E7C98, task_queue);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.flags);
            uint32_t task = os.alloc(88);
            call(0x800016A8, {task, 0x801BCDA0, 0x48, 7, c.flags});
            EXPECT_EQ(os.receive(task_queue, 0), std::optional<uint32_t>{task});
            EXPECT_EQ(recomp::guest_read_u32(rdram(), task + 0x08), c.flags);
            EXPECT_EQ(recomp::guest_read_u32(rdram(), task + 0x50), 0x800DC748u);
            EXPECT_EQ(recomp::guest_read_u32(rdram(), task + 0x54), c.message);
        }
    });
}

} // namespace
} // namespace zbc::test
