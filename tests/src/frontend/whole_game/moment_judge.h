// The judging of one moment of a route: which shots it takes of the program's
// window, at which game frame each region of a shot is judged, and how the
// shots are compared with the moment's fixture (or made into a new one).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game_session.h"
#include "guest_memory_reader.h"
#include "whole_game/breathing_check.h"
#include "whole_game/frame_history.h"
#include "whole_game/frames_on_screen.h"
#include "whole_game/match_areas.h"
#include "whole_game/posed_areas.h"
#include "whole_game/shot_regions.h"
#include "whole_game/well_pictures.h"

namespace zbc::test::whole_game {

using Condition = std::function<bool(const GuestMemoryReader&)>;

// What a moment's screenshot leaves out: the areas where the game draws
// something random at a frame, read from its memory at that frame and named
// for it; everything else, whatever its colour, is compared with the
// fixture.
using RandomAreas = std::function<std::vector<IgnoredArea>(const GuestMemoryReader&)>;

// The breathing stage characters' frames at a look, where a moment shows them.
using BreathingFrames = std::function<std::vector<pieces::BreathingFrame>(const GuestMemoryReader&)>;

// The pictures of the pieces at a look, where a moment shows them.
using PiecePictures = std::function<std::vector<well_pictures::Picture>(const GuestMemoryReader&)>;

// Whether a moment may end before its phases come round again, so that one
// shot of each is all there is to take: only the moments named so.
enum class EndsEarly { no, may };

// A moment of a route, compared with its fixture outside the random areas
// of the frame a shot shows. Every shot is judged at the game frame the
// window shows, which the program's frame probe names; a shot whose frame is
// not known is not used, and how far the window was behind the memory at
// each stop is printed. Each phased area is compared in shots of frames at
// which the game showed it at its phase, the rest of the picture in the
// first shot. A phased area is shot again at a later showing of its phase,
// at least phase_shot_gap frames later, up to a few times, until each of its
// pixels that the fixture knows has been compared in one shot; what stays
// covered in every shot is printed, and must be nothing unless the area
// names why, and then lie where that cause is drawn. A moment that ends
// before that fails, unless it is named as one that may end early, where one
// shot of each phased area is all there is. A posed area is compared with
// the picture of a frame the rest of the same shot shows, in shots of the
// rest a few frames apart over a whole cycle of its pictures, until a few of
// them pin a frame at which its picture changed and a few one after which
// it changes (posed_shot_tells). The share of the picture that the
// fixture's unseen mask leaves out is printed too. A new fixture is made of
// the same shots, each pixel from the first shot that compares it: the rest
// from at least nine shots over the next `spread` frames the game draws
// while the moment lasts, each phased area from at least two at its phase;
// it is written only when the shots agree where they are compared: what
// else moves is written beside the test as <moment>_moving.png, magenta on
// the first shot, and fails the update. Where `effects` (read from the
// memory like the random areas) says an effect sprite's bleed may move a
// pixel, it may differ by under_effect_tolerance; that share is printed.
struct Moment {
    std::string name;
    RandomAreas random = nullptr;
    uint16_t spread = 0;
    // While the moment lasts; always when none is given.
    Condition lasts = nullptr;
    std::vector<PhasedArea> phased = {};
    // When the rest of the picture has come to rest; always when none is
    // given.
    Condition settled = nullptr;
    std::optional<PosedArea> posed = std::nullopt;
    RandomAreas effects = nullptr;
    EndsEarly ends_early = EndsEarly::no;
    BreathingFrames breathing = nullptr;
    // The wells and the next boxes, compared in every judged shot with
    // their pictures drawn from the memory of the frames it may show (with
    // the textures the memory holds at the moment's first look); the
    // fixture's unseen mask need not account for what that compares.
    PiecePictures pieces = nullptr;
    // Why the fixture's unseen mask may leave a pixel out, given the
    // rectangles the breathing characters took while the moment lasted (one
    // per side), and the most it may leave out, in pixels of the game's
    // screen (see unseen_mask.h); a moment without reasons has no mask. A
    // mask that leaves out a pixel for no reason or more than the ceiling
    // fails the comparison, and the retake that would write it.
    std::function<std::vector<UnseenReason>(const std::vector<IgnoredArea>&)> unseen_reasons = nullptr;
    size_t unseen_ceiling = 0;
    // Parts of the screen that a failure of the comparison names where the
    // pixels that differ lie in them, besides the effects' boxes at the
    // shot's frame and the places of the unseen mask's reasons.
    std::vector<IgnoredArea> parts = {};
};

// How far behind the game's memory the window's picture was at a moment's
// stops (in frames, with how often): the picture the probe saw handed last
// to the driver, or an older one the shot showed (MomentJudge), and the
// stops whose shot was not judged, by why.
void print_lags(const std::string& moment, const std::vector<uint16_t>& lags, const std::vector<std::string>& unjudged);

// A moment's judge: the route's driver looks at the memory through it,
// stops the program when it wants a shot, and hands it each shot with the
// frames the window may show.
class MomentJudge {
public:
    // From the game's frame when the moment starts.
    MomentJudge(Moment moment, uint16_t from);
    // With the fixture given rather than read from beside the test.
    MomentJudge(Moment moment, uint16_t from, Screenshot fixture);
    // Its regions' phases ask it whether the moment lasts.
    MomentJudge(const MomentJudge&) = delete;
    MomentJudge& operator=(const MomentJudge&) = delete;

    // The regions that still want shots; none once the moment is shot.
    std::vector<size_t> pending() const;

    // Records what a look at the memory sees; returns the look's frame.
    uint16_t look(const GuestMemoryReader& m);
    // Records what a look saw.
    void record(FrameHistory::Look seen);

    bool lasts(const GuestMemoryReader& m) const;

    // A hang guard in the game's own frames: every phase comes round
    // within a few hundred.
    static constexpr uint16_t phase_patience = 2400;
    bool out_of_patience(uint16_t frame) const;

    // Whether a look at the frame wants the program stopped for a shot: a
    // waiting region shows its phase and its shot may be due at the frame
    // the window will show (as far behind as at the last stop).
    bool wants_a_shot(const GuestMemoryReader& m, const std::vector<size_t>& waiting, uint16_t frame) const;

    // Judges a shot taken with the memory at `frame` and the window showing
    // one of the frames read (none, and why, when the probe could not tell).
    // False when the moment is to end: too many shots in a row were not
    // judged.
    bool judge_shot(const Screenshot& shot, uint16_t frame, const FrameOnScreen::Reading& on_screen,
                    const std::vector<size_t>& waiting);

    // The moment ended before it was shot enough: why, and whether the game
    // left the moment (rather than the program stopping).
    void end(std::string why, bool moment_ended = false);

    // Prints what the moment's shots saw and compares them with the
    // fixture (or writes the new fixture); `where` says where the game
    // stands, for a region shot too few times.
    void finish(const std::string& where);

    // Why the shots say the window was out of step with the memory: a
    // picture too far behind it, most region shots explained only by an
    // older picture, a shot whose rest only a frame older than every one the
    // probe names explains (held back after the probe's record), a region
    // that dropped more shots than it took, or no stop at all whose
    // picture's frame was known. None when it kept step.
    std::vector<std::string> window_faults() const;

private:
    // A region's shot: the flags of the random areas it leaves out, the
    // pixels where an effect sprite's bleed may move them, the game frame it
    // shows, and the memory's frame and the frames the window may have
    // shown when it was taken.
    struct RegionShot {
        Screenshot picture;
        std::vector<bool> random;
        std::vector<bool> under_effects;
        uint16_t frame = 0;
        uint16_t memory_frame = 0;
        std::vector<uint16_t> window_frames;
        std::vector<IgnoredArea> effects;
    };
    // A region of the shots: region 0 is the rest of the picture, region
    // k + 1 the phased area k. `compared` gathers the region's pixels that
    // some shot compares.
    struct ShotRegion {
        std::string name;
        Condition shows;
        std::string never_compared_reason;
        std::vector<RegionShot> shots;
        uint16_t first_frame = 0, last_frame = 0;
        // The pixels a random area of the named cause covered in a shot.
        std::function<bool(const std::string&)> cause;
        std::vector<bool> inside, compared, cause_covered;
        // Pixels no shot compared, and those of them a later shot could
        // compare (outside the fixture's unseen mask).
        size_t never_compared = 0, still_comparable = 0;
        // Shots no frame explained, dropped because a frame the window may
        // have shown lacked the region's phase.
        size_t dropped = 0;
    };

    // Shots of a phased area at its phase while some of it that a shot
    // could compare has not been compared.
    static constexpr size_t phase_shots = 4;
    // Stops where a posed area's picture has just changed, and as many where
    // it is about to, after which a comparison that no stop pinned enough
    // frames for gives up on the area (posed_complete).
    static constexpr size_t posed_shots_before_giving_up = 24;
    // How far behind the oldest frame the probe names a region of a shot is
    // looked for where none of those frames explains it: past every queue
    // between the probe's record and the window.
    static constexpr uint16_t held_back_reach = 64;
    // A hang guard where the game does not count its frames: stops that are
    // never judged.
    static constexpr size_t unjudged_in_a_row_limit = 500;

    void add_regions();
    void load_fixture();
    bool still_page() const;
    bool posed_complete() const;
    bool shot_enough(const ShotRegion& region, size_t index) const;
    bool enough(const ShotRegion& region, size_t index) const;
    bool due(size_t index, uint16_t frame) const;
    std::vector<bool> region_pixels(int width, int height, size_t index) const;
    // Counts a stop whose shot is not judged; true when too many came in a
    // row.
    bool not_judged(const std::string& why);
    // A frame the shot may show, judged alone.
    ShotCandidate candidate(const Screenshot& shot, uint16_t frame, const FrameHistory::Judgement& at) const;
    std::optional<size_t> posed_place(const std::vector<uint16_t>& frames) const;
    // True when an older frame than those named explained region `index`.
    bool look_behind_the_probe(const Screenshot& shot, uint16_t memory_frame, const std::vector<uint16_t>& named,
                               size_t index);
    void take(ShotRegion& region, const Screenshot& shot, const ShotCandidate& taken, uint16_t memory_frame,
              const std::vector<uint16_t>& window_frames);
    void keep_posed_picture(const Screenshot& shot, const std::vector<uint16_t>& frames,
                            const std::vector<uint16_t>& rest_frames, std::optional<size_t> place,
                            uint16_t shown_frame);

    void print_the_window_and_drops() const;
    void save_first_shot() const;
    // False when a region was shot too few times.
    bool expect_shot_enough(const std::string& where) const;
    void print_shares() const;
    // Prints the mask's shares by reason; false (and a failure) when it
    // leaves out a pixel for no reason or more than the moment's ceiling.
    bool expect_unseen_accounted(const std::vector<bool>& mask, int width, int height) const;
    void expect_phased_areas_compared() const;
    void write_fixture();
    void compare_with_the_fixture() const;
    // The parts of the screen a failure of a shot names (see Moment::parts).
    std::vector<IgnoredArea> named_parts(const RegionShot& shot) const;
    // The breathing characters' boxes over the whole moment, named by side.
    std::vector<IgnoredArea> breathing_boxes() const;

    Moment moment_;
    uint16_t from_;
    bool update_;
    std::optional<Screenshot> fixture_;
    std::vector<bool> unseen_;
    int unseen_width_ = 0, unseen_height_ = 0;
    // The rectangles the breathing characters took at every look, a box a
    // side.
    pieces::Box breathing_seen_[2];
    std::vector<ShotRegion> regions_;
    FrameHistory history_;
    // The pictures of the posed area: in an update each picture once, in
    // its place, else the area of every shot of the rest with its frames.
    std::vector<std::optional<Screenshot>> posed_found_;
    std::vector<PosedShot> posed_shots_;
    // The frames the window was behind the memory at each stop (see
    // print_lags), the shots that could not be judged and why.
    std::vector<uint16_t> lags_;
    std::vector<std::string> unjudged_;
    // Stops where a region no frame the probe names explained but an older
    // one did: the window showed a picture held back after the probe's
    // record.
    struct HeldBack {
        uint16_t memory_frame;
        std::vector<uint16_t> named;
        uint16_t shown;
    };
    std::vector<HeldBack> held_back_;
    // Region shots taken at a frame that does not explain them.
    size_t unexplained_ = 0;
    // Region shots that the picture handed last shows at its phase but
    // only an older picture explains.
    size_t older_pictures_ = 0;
    size_t unjudged_in_a_row_ = 0;
    breathing::ShotChecks breathing_checks_;
    std::optional<well_pictures::Textures> piece_textures_;
    std::shared_ptr<const std::vector<well_pictures::Picture>> last_pieces_;
    well_pictures::ShotChecks piece_checks_;
    uint16_t last_lag_ = 0;
    std::string ended_;
    bool moment_ended_ = false;
};

} // namespace zbc::test::whole_game
