// Linked into the cartridge's test program alone, never into the shipped
// program: it records, for the last pictures handed to the window, the game
// frame whose display list drew each, and which of them the window may still
// show, so that the whole-game routes know which frames a screenshot may
// show. It only watches; nothing the program or the game does changes with
// it.
//
// The frame: the value of the draw task's frame counter the frame's display
// list was drawn with. The main loop starts a frame by pointing its list at
// the frame's framebuffer; the draw task then advances the counter once (not
// at all before it runs, during the notice). The list goes out later, while
// the next frame may already have advanced the counter again, so the
// frame's value is the counter at the hand-over, but at most one more than
// at the frame's start. The probe then follows the list into its workload,
// the workload into the framebuffer target it drew, and that target into
// the present that shows it, and the present, where the software driver
// writes it to the window system, into the server. What the present path
// draws into a swap-chain image it does not see: a picture held back there
// (an older one drawn in a newer one's place) the routes tell from a shot's
// own pixels, by the older frame that explains it.
#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "app/present_probe.h"
#include "frame_probe_record.h"
#include "frame_probe_trail.h"
#include "oslayer/guest_records.h"
#include "recomp.h"

namespace {

// The draw task's frame counter (a guest halfword).
constexpr uint32_t draw_frame_count = 0x801D7BC0;
constexpr uint32_t physical_mask = 0x1FFFFFFF;
// The game's graphics task record holds the framebuffer at +0x0C and the
// task itself at +0x10.
constexpr uint32_t task_framebuffer_before = 0x10 - 0x0C;
// The game's two framebuffers (physical addresses).
constexpr uint32_t first_framebuffer = 0x36A000, second_framebuffer = 0x38F800;

namespace record = zbc::test::frame_probe;
// What the routes read from outside; a field is written only with the
// sequence odd.
record::Record frame_on_screen{};

std::mutex frames_mutex;
record::FrameTrail trail;
// The present thread and the driver's queue both write the record.
std::mutex record_mutex;

void list_run(uint32_t display_list, uint64_t first_workload, uint64_t last_workload) {
    std::lock_guard lock(frames_mutex);
    trail.list_run(display_list & physical_mask, first_workload, last_workload);
}

void workload_drawn(uint64_t workload_id) {
    std::lock_guard lock(frames_mutex);
    trail.workload_drawn(workload_id);
}

void picked(uint64_t present_id, uint32_t framebuffer) {
    std::lock_guard lock(frames_mutex);
    trail.picked(present_id, framebuffer);
}

void handing(uint64_t present_id, uint32_t frame_index, uint32_t image, bool handed) {
    uint32_t frame = 0;
    {
        std::lock_guard lock(frames_mutex);
        frame = trail.present_frame(present_id);
    }
    // The frames after the first of a present are made between two pictures.
    if ((frame & record::known) != 0 && frame_index != 0) {
        frame |= record::interpolated;
    }
    std::lock_guard writing(record_mutex);
    std::atomic_ref<uint32_t> sequence(frame_on_screen.sequence);
    sequence.fetch_add(1, std::memory_order_acq_rel);
    if (handed) {
        record::record_handed(frame_on_screen, frame, image);
    } else {
        frame_on_screen.handing = frame;
    }
    sequence.fetch_add(1, std::memory_order_acq_rel);
}

const Prism::PresentProbe probe{list_run, workload_drawn, picked, handing};

// The routes find the record through this line. It goes out before main,
// before the program has made a write to a reader that went away harmless
// (zbc image | true): the SIGPIPE this write may raise is held and taken back
// here, so the write just fails, as the program's own writes do, and the
// program's signals and its standard output are left as they were.
void say_where_the_record_is() {
    char line[sizeof record::place_line + 32];
    const int length =
        std::snprintf(line, sizeof line, "%s%p\n", record::place_line, static_cast<void*>(&frame_on_screen));
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    sigset_t mask_before;
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &mask_before);
    sigset_t pending_before;
    sigpending(&pending_before);
    (void)!write(STDOUT_FILENO, line, size_t(std::max(length, 0)));
    if (sigismember(&pending_before, SIGPIPE) == 0) {
        const timespec no_wait{};
        sigtimedwait(&pipe_signal, nullptr, &no_wait);
    }
    pthread_sigmask(SIG_SETMASK, &mask_before, nullptr);
}

using PutImage = xcb_void_cookie_t (*)(xcb_connection_t*, uint8_t, xcb_drawable_t, xcb_gcontext_t, uint16_t,
                                       uint16_t, int16_t, int16_t, uint8_t, uint8_t, uint32_t, const uint8_t*);
using AskFocus = xcb_get_input_focus_cookie_t (*)(xcb_connection_t*);
using FocusReply = xcb_get_input_focus_reply_t* (*)(xcb_connection_t*, xcb_get_input_focus_cookie_t,
                                                    xcb_generic_error_t**);

struct Install {
    Install() {
        std::memcpy(frame_on_screen.name, record::record_name, sizeof frame_on_screen.name);
        Prism::setPresentProbe(&probe);
        say_where_the_record_is();
    }
} install;

} // namespace

namespace {

// The counter as a frame's drawing starts, by the physical address of its
// framebuffer; the game has two.
struct FrameStart {
    uint32_t framebuffer = 0;
    uint16_t count = 0;
};
FrameStart frame_starts[2];

uint16_t frame_count(uint8_t* rdram) {
    uint16_t count = 0;
    std::memcpy(&count, recomp::guest_host_address(rdram, draw_frame_count ^ 2), sizeof count);
    return count;
}

} // namespace

// The game's calls into the OS layer, wrapped by the linker for this
// program: the conversion of its framebuffer's address as a frame's list
// starts (the main loop's only conversion of a framebuffer), and the
// hand-over of a task.
extern "C" void __real_osVirtualToPhysical_recomp(uint8_t* rdram, recomp_context* ctx);

extern "C" void __wrap_osVirtualToPhysical_recomp(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t address = uint32_t(ctx->r4) & physical_mask;
    __real_osVirtualToPhysical_recomp(rdram, ctx);
    if (address == first_framebuffer || address == second_framebuffer) {
        std::lock_guard lock(frames_mutex);
        frame_starts[address == second_framebuffer ? 1 : 0] = {address, frame_count(rdram)};
    }
}

extern "C" void __real__ZN7oslayer15osSpTaskStartGoEPhj(uint8_t* rdram, oslayer::GuestAddress task);

extern "C" void __wrap__ZN7oslayer15osSpTaskStartGoEPhj(uint8_t* rdram, oslayer::GuestAddress task) {
    const oslayer::OSTask* task_record = oslayer::guest_record<oslayer::OSTask>(rdram, task);
    if (task_record->type == oslayer::task_type_graphics) {
        // The task lies inside the game's task record, which names the
        // framebuffer the list draws into just before it.
        uint32_t framebuffer = 0;
        std::memcpy(&framebuffer, recomp::guest_host_address(rdram, task - task_framebuffer_before), sizeof framebuffer);
        framebuffer &= physical_mask;
        uint16_t count = frame_count(rdram);
        std::lock_guard lock(frames_mutex);
        for (const FrameStart& start : frame_starts) {
            if (start.framebuffer == framebuffer && uint16_t(count - start.count) > 1) {
                count = uint16_t(start.count + 1);
            }
        }
        trail.list_handed(task_record->data_ptr & physical_mask, {record::known | count, framebuffer});
        std::atomic_ref<uint32_t>(frame_on_screen.lists_handed).fetch_add(1, std::memory_order_relaxed);
    }
    __real__ZN7oslayer15osSpTaskStartGoEPhj(rdram, task);
}

// The software driver writes each picture to the window system with one
// PutImage of the whole window, from its queue, in the order the pictures
// were handed; this program exports the call so that the driver's use of it
// comes here. The request has gone to the server once the call returns (it
// is far larger than the connection's buffer); a round trip on the same
// connection after it tells that the server has taken the picture in.
extern "C" xcb_void_cookie_t xcb_put_image(xcb_connection_t* connection, uint8_t format, xcb_drawable_t drawable,
                                           xcb_gcontext_t gc, uint16_t width, uint16_t height, int16_t x, int16_t y,
                                           uint8_t left_pad, uint8_t depth, uint32_t length, const uint8_t* data) {
    static const auto real = reinterpret_cast<PutImage>(dlsym(RTLD_NEXT, "xcb_put_image"));
    static const auto ask_focus = reinterpret_cast<AskFocus>(dlsym(RTLD_DEFAULT, "xcb_get_input_focus"));
    static const auto focus_reply = reinterpret_cast<FocusReply>(dlsym(RTLD_DEFAULT, "xcb_get_input_focus_reply"));
    const xcb_void_cookie_t cookie =
        real(connection, format, drawable, gc, width, height, x, y, left_pad, depth, length, data);
    const auto count = [](uint32_t record::Record::*counter) {
        std::lock_guard writing(record_mutex);
        std::atomic_ref<uint32_t> sequence(frame_on_screen.sequence);
        sequence.fetch_add(1, std::memory_order_acq_rel);
        frame_on_screen.*counter += 1;
        sequence.fetch_add(1, std::memory_order_acq_rel);
    };
    count(&record::Record::put);
    if (ask_focus != nullptr && focus_reply != nullptr) {
        std::free(focus_reply(connection, ask_focus(connection), nullptr));
        count(&record::Record::taken_in);
    }
    return cookie;
}
