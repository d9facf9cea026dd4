// Linked into the cartridge's test program alone, never into the shipped
// program: it records, for the picture last handed to the window, the game
// frame whose display list drew it, so that the whole-game routes know which
// frame a screenshot shows. It only watches; nothing the program or the game
// does changes with it.
//
// The frame: the draw task's frame counter at the moment the game hands the
// frame's display list over. The game's frame manager, a higher-priority
// guest thread, sends frame N's list on the first retrace after the main loop
// closed it, before the main loop starts frame N + 1, so the counter read
// there is N (on the graphics thread, later, it may already be N + 1).
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "app/present_queue.h"
#include "oslayer/guest_records.h"
#include "recomp.h"

namespace {

// The draw task's frame counter (a guest halfword).
constexpr uint32_t draw_frame_count = 0x801D7BC0;
constexpr uint32_t physical_mask = 0x1FFFFFFF;

// What the routes read from outside. A frame is stored as its 16 bits with
// `known` set; 0 when the picture's frame is not known (a present no display
// list queued, or one before the probe saw its list). `sequence` is odd
// while the record is written.
constexpr uint32_t known = 1u << 16, interpolated = 1u << 17;
struct FrameOnScreen {
    char name[16] = "frame on screen";
    std::atomic<uint32_t> sequence{0};
    // The picture being handed to the window and the one handed last.
    uint32_t handing = 0;
    uint32_t handed = 0;
    // Pictures handed so far.
    uint32_t pictures = 0;
};
FrameOnScreen frame_on_screen;

std::mutex frames_mutex;
// The frame of each display-list buffer as its list was handed over (the
// game has two, and reuses one only once its list has been drawn).
struct ListFrame {
    uint32_t address = 0;
    uint32_t frame = 0;
};
ListFrame list_frames[4];
uint32_t next_list_frame = 0;
// The frame of each recent present id.
struct PresentFrame {
    uint64_t id = 0;
    uint32_t frame = 0;
};
PresentFrame present_frames[16];

void record_list(uint32_t address, uint32_t frame) {
    std::lock_guard lock(frames_mutex);
    for (ListFrame& list : list_frames) {
        if (list.address == address) {
            list.frame = frame;
            return;
        }
    }
    list_frames[next_list_frame] = {address, frame};
    next_list_frame = (next_list_frame + 1) % std::size(list_frames);
}

void list_run(uint32_t display_list, uint64_t first_present, uint64_t last_present) {
    std::lock_guard lock(frames_mutex);
    uint32_t frame = 0;
    for (ListFrame& list : list_frames) {
        if (list.address == (display_list & physical_mask)) {
            frame = list.frame;
            // A list is run once: a later run of the buffer is a new frame.
            list = {};
        }
    }
    for (uint64_t id = first_present + 1; id <= last_present; id++) {
        present_frames[id % std::size(present_frames)] = {id, frame};
    }
}

void handing(uint64_t present_id, uint32_t frame_index, bool handed) {
    uint32_t frame = 0;
    {
        std::lock_guard lock(frames_mutex);
        const PresentFrame& present = present_frames[present_id % std::size(present_frames)];
        if (present.id == present_id) {
            frame = present.frame;
        }
    }
    // The frames after the first of a present are made between two pictures.
    if (frame != 0 && frame_index != 0) {
        frame |= interpolated;
    }
    FrameOnScreen& record = frame_on_screen;
    record.sequence.fetch_add(1, std::memory_order_acq_rel);
    if (handed) {
        record.handed = frame;
        record.pictures++;
    } else {
        record.handing = frame;
    }
    record.sequence.fetch_add(1, std::memory_order_acq_rel);
}

const Prism::PresentProbe probe{list_run, handing};

struct Install {
    Install() {
        Prism::setPresentProbe(&probe);
        // The routes find the record through this line.
        std::printf("[frame probe] frame on screen at %p\n", static_cast<void*>(&frame_on_screen));
        std::fflush(stdout);
    }
} install;

} // namespace

// The game's hand-over of a task, wrapped by the linker for this program.
extern "C" void __real__ZN7oslayer15osSpTaskStartGoEPhj(uint8_t* rdram, oslayer::GuestAddress task);

extern "C" void __wrap__ZN7oslayer15osSpTaskStartGoEPhj(uint8_t* rdram, oslayer::GuestAddress task) {
    const oslayer::OSTask* record = oslayer::guest_record<oslayer::OSTask>(rdram, task);
    if (record->type == oslayer::task_type_graphics) {
        uint16_t count = 0;
        std::memcpy(&count, recomp::guest_host_address(rdram, draw_frame_count ^ 2), sizeof count);
        record_list(record->data_ptr & physical_mask, known | count);
    }
    __real__ZN7oslayer15osSpTaskStartGoEPhj(rdram, task);
}
