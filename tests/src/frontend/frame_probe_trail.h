// How the frame probe follows a game frame from its display list to the
// picture handed to the window: the list's frame as the game hands the list
// over, the workloads the list closes when it runs, the framebuffer target a
// workload draws, and the present that shows that target. The probe keeps
// one trail under its lock; the routes' unit tests follow one of their own.
#pragma once

#include <array>
#include <cstdint>

#include "frame_probe_record.h"

namespace zbc::test::frame_probe {

// What a game frame drew: its frame (as the record stores one) and its
// framebuffer's physical address.
struct Drawn {
    uint32_t frame = 0;
    uint32_t framebuffer = 0;
};

class FrameTrail {
public:
    // Workloads kept by their ids between the run of the list that closed
    // them and their drawing: far more than the renderer's queues let wait
    // (the workload ring holds three), so that a renderer that holds its
    // drawing back is followed and its pictures named, and the lag they show
    // judged. A workload drawn later than that is marked `lost`.
    static constexpr uint64_t workloads_kept = 1024;

    // The game hands over the display list at `address`, which draws `drawn`.
    void list_handed(uint32_t address, Drawn drawn) {
        for (ListFrame& list : lists_) {
            if (list.address == address) {
                list.drawn = drawn;
                return;
            }
        }
        lists_[next_list_] = {address, drawn};
        next_list_ = (next_list_ + 1) % lists_.size();
    }

    // The list at `address` ran and closed the workloads after `first_workload`
    // up to `last_workload`.
    void list_run(uint32_t address, uint64_t first_workload, uint64_t last_workload) {
        Drawn drawn;
        for (ListFrame& list : lists_) {
            if (list.address == address) {
                drawn = list.drawn;
                // A list is run once: a later run of the buffer is a new frame.
                list = {};
            }
        }
        for (uint64_t id = first_workload + 1; id <= last_workload; id++) {
            workloads_[id % workloads_kept] = {id, drawn};
        }
    }

    // The workload has been drawn into its framebuffer's target.
    void workload_drawn(uint64_t workload_id) {
        const IdFrame& workload = workloads_[workload_id % workloads_kept];
        const bool kept = workload.id == workload_id;
        if (kept && workload.drawn.framebuffer == 0) {
            return;
        }
        // A workload the trail let go of drew some framebuffer: which one is
        // not known, so neither is every target's frame.
        lost_any_ = lost_any_ || !kept;
        for (Drawn& target : targets_) {
            if (!kept && target.framebuffer != 0) {
                target.frame = lost;
            } else if (kept && (target.framebuffer == workload.drawn.framebuffer || target.framebuffer == 0)) {
                target = workload.drawn;
                return;
            }
        }
    }

    // The present shows the framebuffer at the physical address (0 for
    // none).
    void picked(uint64_t present_id, uint32_t framebuffer) {
        Drawn shown{lost_any_ && framebuffer != 0 ? lost : 0, 0};
        for (const Drawn& target : targets_) {
            if (framebuffer != 0 && target.framebuffer == framebuffer) {
                shown = target;
            }
        }
        presents_[present_id % presents_.size()] = {present_id, shown};
    }

    // The frame of the picture a present shows, as the record stores it; 0
    // when the present was not picked.
    uint32_t present_frame(uint64_t present_id) const {
        const IdFrame& present = presents_[present_id % presents_.size()];
        return present.id == present_id ? present.drawn.frame : 0;
    }

private:
    struct ListFrame {
        uint32_t address = 0;
        Drawn drawn;
    };
    struct IdFrame {
        uint64_t id = 0;
        Drawn drawn;
    };

    // Each display-list buffer's frame as its list was handed over (the
    // game has two, and reuses one only once its list has been drawn).
    std::array<ListFrame, 4> lists_{};
    size_t next_list_ = 0;
    std::array<IdFrame, workloads_kept> workloads_{};
    // The frame each framebuffer's target holds (the game has two), and
    // whether a workload the trail let go of has drawn one.
    std::array<Drawn, 4> targets_{};
    bool lost_any_ = false;
    // Recent presents by id: a present is handed to the window right after
    // it is picked.
    std::array<IdFrame, 16> presents_{};
};

} // namespace zbc::test::frame_probe
