#include "whole_game/moment_judge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>

#include "whole_game/fixtures.h"
#include "whole_game/game_state.h"

namespace zbc::test::whole_game {

void print_lags(const std::string& moment, const std::vector<uint16_t>& lags, const std::vector<std::string>& unjudged) {
    std::map<uint16_t, size_t> lag_counts;
    for (uint16_t lag : lags) {
        lag_counts[lag]++;
    }
    std::map<std::string, size_t> reasons;
    for (const std::string& reason : unjudged) {
        reasons[reason]++;
    }
    std::printf("The %s: the window's picture was", moment.c_str());
    for (const auto& [lag, count] : lag_counts) {
        std::printf(" %u frames behind the memory at %zu stops,", lag, count);
    }
    std::printf(" %zu stops in all; %zu shots not judged%s", lags.size() + unjudged.size(), unjudged.size(),
                reasons.empty() ? "\n" : ":");
    for (const auto& [reason, count] : reasons) {
        std::printf(" %s (%zu)", reason.c_str(), count);
    }
    if (!reasons.empty()) {
        std::printf("\n");
    }
}

MomentJudge::MomentJudge(Moment moment, uint16_t from)
    : moment_(std::move(moment)), from_(from), update_(updating_fixtures()) {
    add_regions();
    load_fixture();
}

MomentJudge::MomentJudge(Moment moment, uint16_t from, Screenshot fixture)
    : moment_(std::move(moment)), from_(from), update_(false), fixture_(std::move(fixture)) {
    add_regions();
}

void MomentJudge::add_regions() {
    regions_.push_back({"the rest of the picture",
                        [this](const GuestMemoryReader& m) {
                            return lasts(m) && (moment_.settled == nullptr || moment_.settled(m));
                        },
                        "", {}, 0, 0, nullptr, {}, {}, {}, 0, 0});
    for (const PhasedArea& area : moment_.phased) {
        regions_.push_back({area.area.name, area.shows, area.never_compared_reason, {}, 0, 0,
                            area.never_compared_cause, {}, {}, {}, 0, 0});
    }
    posed_found_.resize(moment_.posed ? moment_.posed->pictures : 0);
}

void MomentJudge::load_fixture() {
    if (update_) {
        return;
    }
    fixture_ = load_png(fixture_path(moment_.name));
    if (const std::optional<Screenshot> mask = load_png(unseen_path(moment_.name))) {
        unseen_.resize(mask->rgb.size() / 3);
        for (size_t p = 0; p < unseen_.size(); p++) {
            unseen_[p] = mask->rgb[3 * p] != 0;
        }
        unseen_width_ = mask->width;
        unseen_height_ = mask->height;
    }
}

bool MomentJudge::lasts(const GuestMemoryReader& m) const {
    return moment_.lasts == nullptr || moment_.lasts(m);
}

// A page where nothing moves by frame: no random areas, no effects, no
// phases.
bool MomentJudge::still_page() const {
    return moment_.random == nullptr && moment_.effects == nullptr && moment_.phased.empty();
}

// An update has found every picture of the posed area; a comparison has
// shot it over a whole cycle of its pictures, and a few times in shots whose
// rest pins a frame at which the picture changed and a few at one after
// which it changes (posed_shot_tells): only there does a picture drawn a
// frame late, or early, differ from every frame the rest shows. Where no
// stop pins one (a rest that shows one picture at every frame, and a window
// that may show several), it gives up after a few times as many stops there,
// and its verdict says it could not tell.
bool MomentJudge::posed_complete() const {
    if (!moment_.posed) {
        return true;
    }
    if (update_) {
        return std::all_of(posed_found_.begin(), posed_found_.end(),
                           [](const std::optional<Screenshot>& p) { return p.has_value(); });
    }
    const PosedArea& posed = *moment_.posed;
    const auto shots_where = [&](const std::function<bool(const PosedShot&)>& which) {
        return size_t(std::count_if(posed_shots_.begin(), posed_shots_.end(), which));
    };
    const bool told = shots_where([&](const PosedShot& shot) { return posed_shot_tells(posed, shot, false); }) >=
                          posed_changes_to_tell &&
                      shots_where([&](const PosedShot& shot) { return posed_shot_tells(posed, shot, true); }) >=
                          posed_changes_to_tell;
    const bool tried = shots_where([&](const PosedShot& shot) {
                           return posed_changed_at(posed, shot.frames.front());
                       }) >= posed_shots_before_giving_up &&
                       shots_where([&](const PosedShot& shot) {
                           return posed_changes_after(posed, shot.frames.front());
                       }) >= posed_shots_before_giving_up;
    return !posed_shots_.empty() && (told || tried) &&
           uint16_t(posed_shots_.back().frames.front() - posed_shots_.front().frames.front()) >= posed.cycle;
}

// Compared, one shot a region is enough; an update takes nine of the rest
// over the spread (and every posed picture) and two of each phased area.
bool MomentJudge::shot_enough(const ShotRegion& region, size_t index) const {
    return region.shots.size() >= (!update_ ? 1u : index == 0 ? 9u : 2u) &&
           (index != 0 || !update_ || uint16_t(region.last_frame - region.first_frame) >= moment_.spread) &&
           (index != 0 || posed_complete());
}

bool MomentJudge::enough(const ShotRegion& region, size_t index) const {
    return shot_enough(region, index) &&
           (index == 0 || region.still_comparable == 0 || region.shots.size() >= phase_shots);
}

// Whether a shot at the frame counts for the region, which shows its phase:
// the rest of the picture every eighth of the spread (every few frames while
// the posed area is not complete), a phased area once its gap has passed.
bool MomentJudge::due(size_t index, uint16_t frame) const {
    const ShotRegion& region = regions_[index];
    if (region.shots.empty()) {
        return true;
    }
    if (index != 0) {
        return phase_shot_due(region.last_frame, frame);
    }
    const uint16_t gap = posed_complete() ? uint16_t(moment_.spread / 8) : uint16_t(3);
    return int16_t(frame - region.last_frame) >= int16_t(gap);
}

std::vector<size_t> MomentJudge::pending() const {
    std::vector<size_t> waiting;
    for (size_t i = 0; i < regions_.size(); i++) {
        if (!enough(regions_[i], i)) {
            waiting.push_back(i);
        }
    }
    // The rest of the picture is shot on while a box of the pieces lacks its
    // floor of shots.
    if (waiting.empty() && moment_.pieces != nullptr && piece_checks_.below_floor()) {
        waiting.push_back(0);
    }
    return waiting;
}

// The pixels of region i: the phased area, or for region 0 all but the
// phased areas.
std::vector<bool> MomentJudge::region_pixels(int width, int height, size_t index) const {
    if (index != 0) {
        return ignored_pixels(width, height, {moment_.phased[index - 1].area});
    }
    std::vector<IgnoredArea> areas;
    for (const PhasedArea& area : moment_.phased) {
        areas.push_back(area.area);
    }
    std::vector<bool> rest = ignored_pixels(width, height, areas);
    rest.flip();
    return rest;
}

uint16_t MomentJudge::look(const GuestMemoryReader& m) {
    FrameHistory::Look seen;
    seen.frame = m.u16(guest::draw_frame_count).value_or(0);
    if (moment_.random != nullptr) {
        seen.areas = moment_.random(m);
    }
    if (moment_.effects != nullptr) {
        seen.effects = moment_.effects(m);
    }
    if (moment_.breathing != nullptr) {
        seen.breathing = moment_.breathing(m);
    }
    if (moment_.pieces != nullptr) {
        if (!piece_textures_) {
            piece_textures_ = well_pictures::read_textures(m);
            well_pictures::expect_the_cartridges_textures(moment_.name, *piece_textures_);
        }
        std::vector<well_pictures::Picture> pictures = moment_.pieces(m);
        if (last_pieces_ == nullptr || *last_pieces_ != pictures) {
            last_pieces_ = std::make_shared<const std::vector<well_pictures::Picture>>(std::move(pictures));
        }
        seen.pieces = last_pieces_;
    }
    const bool lasting = lasts(m);
    for (const ShotRegion& region : regions_) {
        seen.shows.push_back(lasting && region.shows(m));
    }
    const uint16_t frame = seen.frame;
    record(std::move(seen));
    return frame;
}

void MomentJudge::record(FrameHistory::Look seen) {
    for (const pieces::BreathingFrame& each : seen.breathing) {
        // As the random areas take it: the rectangle's last column and row too.
        breathing_seen_[each.side & 1].take_in(each.x(), each.y(), each.x() + each.width() + 1,
                                               each.y() + each.height() + 1);
    }
    history_.record(std::move(seen));
}

bool MomentJudge::out_of_patience(uint16_t frame) const {
    return uint16_t(frame - from_) > phase_patience;
}

bool MomentJudge::wants_a_shot(const GuestMemoryReader& m, const std::vector<size_t>& waiting, uint16_t frame) const {
    const uint16_t shown = uint16_t(frame - last_lag_);
    // A comparison that still needs shots of the posed area stops the
    // program for the rest where the posed picture is about to change or
    // has just changed.
    const bool posed_wanted = update_ || posed_complete() || posed_changes_after(*moment_.posed, shown) ||
                              posed_changed_at(*moment_.posed, shown);
    // The pieces are shot where the window is about to show them change as
    // well, once a frame, a few times a well: a picture drawn wrong on the
    // frame after a change alone shows only there.
    const bool pieces_change = moment_.pieces != nullptr && lasts(m) && piece_checks_.last_frame() != shown &&
                               piece_checks_.fewest_changes_of_a_well() < well_pictures::changes_wanted &&
                               (history_.pieces_changed_at(shown) || history_.pieces_changed_at(uint16_t(shown + 1)));
    return pieces_change || std::any_of(waiting.begin(), waiting.end(), [&](size_t i) {
        return regions_[i].shows(m) && (regions_[i].shots.empty() || due(i, shown)) && (i != 0 || posed_wanted);
    });
}

void MomentJudge::end(std::string why, bool moment_ended) {
    ended_ = std::move(why);
    moment_ended_ = moment_ended;
}

bool MomentJudge::not_judged(const std::string& why) {
    unjudged_.push_back(why);
    if (++unjudged_in_a_row_ >= unjudged_in_a_row_limit) {
        end(std::to_string(unjudged_in_a_row_) + " shots in a row not judged, the last as " + why);
        return true;
    }
    return false;
}

ShotCandidate MomentJudge::candidate(const Screenshot& shot, uint16_t frame, const FrameHistory::Judgement& at) const {
    ShotCandidate made{frame, ignored_pixels(shot.width, shot.height, at.areas),
                       ignored_pixels(shot.width, shot.height, at.effects), at.shows, at.areas, at.effects};
    if (unseen_.size() == made.random.size()) {
        for (size_t p = 0; p < unseen_.size(); p++) {
            made.random[p] = made.random[p] || unseen_[p];
        }
    }
    return made;
}

// The posed area's picture, where every frame the shot may show gives the
// same: an update takes it only then, and shoots the rest only then.
std::optional<size_t> MomentJudge::posed_place(const std::vector<uint16_t>& frames) const {
    if (!moment_.posed) {
        return std::nullopt;
    }
    const size_t place = moment_.posed->picture_at(frames.front());
    for (uint16_t frame : frames) {
        if (moment_.posed->picture_at(frame) != place) {
            return std::nullopt;
        }
    }
    return place;
}

bool MomentJudge::judge_shot(const Screenshot& shot, uint16_t frame, const FrameOnScreen::Reading& on_screen,
                             const std::vector<size_t>& waiting) {
    if (on_screen.frames.empty()) {
        return !not_judged(on_screen.unknown);
    }
    const std::vector<uint16_t> frames =
        still_page() ? frames_of_a_still_page(on_screen.frames, from_) : on_screen.frames;
    // The frame handed last names the shot; a gap to the last shot is
    // counted from the older of the frames it may show.
    const uint16_t shown_frame = frames.front(), oldest_frame = frames.back();
    last_lag_ = uint16_t(frame - shown_frame);
    lags_.push_back(last_lag_);
    const std::optional<FrameHistory::Judgement> judged = history_.at(frames, still_page());
    if (!judged) {
        return !not_judged("a frame around those it may show went unseen");
    }
    unjudged_in_a_row_ = 0;
    if (moment_.breathing != nullptr) {
        breathing_checks_.judge(moment_.name, shot, shown_frame, *judged);
    }
    if (moment_.pieces != nullptr) {
        std::vector<well_pictures::FramePictures> pieces;
        for (uint16_t each : frames) {
            pieces.push_back({each, history_.at(std::vector<uint16_t>{each}, still_page())->pieces});
        }
        std::vector<well_pictures::FramePictures> later;
        // The frames the memory has reached since, a few at the most.
        constexpr uint16_t later_frames_tried = 16;
        for (uint16_t step = 1; step <= std::min(last_lag_, later_frames_tried); step++) {
            const uint16_t each = uint16_t(shown_frame + step);
            if (const std::optional<FrameHistory::Judgement> at = history_.at(std::vector<uint16_t>{each}, still_page())) {
                later.push_back({each, at->pieces});
            }
        }
        piece_checks_.judge(moment_.name, shot, pieces, *piece_textures_, later);
    }
    const std::optional<size_t> place = posed_place(frames);
    // Each frame the shot may show, judged alone, the newest first; an
    // update, which has no fixture to explain the shot with, takes them all
    // together.
    std::vector<ShotCandidate> candidates;
    if (std::none_of(waiting.begin(), waiting.end(), [&](size_t i) { return due(i, oldest_frame); })) {
        // Nothing to shoot: the masks are not made.
    } else if (update_) {
        candidates.push_back(candidate(shot, shown_frame, *judged));
    } else {
        for (uint16_t each : frames) {
            candidates.push_back(candidate(shot, each, *history_.at(std::vector<uint16_t>{each}, still_page())));
        }
    }
    bool rest_shot = false;
    bool held_back_here = false;
    for (size_t i : waiting) {
        if (!due(i, oldest_frame) || (update_ && i == 0 && moment_.posed && !place)) {
            continue;
        }
        ShotRegion& region = regions_[i];
        if (region.inside.empty()) {
            region.inside = region_pixels(shot.width, shot.height, i);
        }
        const RegionChoice choice =
            choose_for_region(shot, fixture_ ? &*fixture_ : nullptr, region.inside, i, candidates);
        if (choice.outcome == RegionChoice::Outcome::taken && !choice.explained) {
            unexplained_++;
            if (!held_back_here) {
                held_back_here = look_behind_the_probe(shot, frame, frames, i);
            }
        }
        region.dropped += choice.outcome == RegionChoice::Outcome::dropped;
        if (choice.outcome != RegionChoice::Outcome::taken) {
            continue;
        }
        older_pictures_ += choice.explained && choice.candidate > 0 && i < candidates.front().shows.size() &&
                           candidates.front().shows[i];
        rest_shot = rest_shot || i == 0;
        take(region, shot, candidates[choice.candidate], frame, frames);
    }
    if (moment_.posed && rest_shot) {
        // The frames the rest of this shot shows: the window's lag cancels
        // between it and the posed area, which are of one picture.
        const std::vector<uint16_t> rest_frames =
            fixture_ && !update_ ? frames_explaining(shot, *fixture_, regions_[0].inside, 0, candidates)
                                 : std::vector<uint16_t>{};
        keep_posed_picture(shot, frames, rest_frames, place, shown_frame);
    }
    return true;
}

// Every frame the probe names shows the region's phase and none explains
// the region: the window may show a picture the probe saw handed over but a
// step after that held back (the present path, the driver's or the window
// system's queue). The first older frame that explains the region is the
// one the window showed, and the stop's lag counts from it.
bool MomentJudge::look_behind_the_probe(const Screenshot& shot, uint16_t memory_frame,
                                        const std::vector<uint16_t>& named, size_t index) {
    if (!fixture_ || update_) {
        return false;
    }
    for (uint16_t back = 1; back <= held_back_reach; back++) {
        const uint16_t older = uint16_t(named.back() - back);
        const std::optional<FrameHistory::Judgement> at = history_.at(std::vector<uint16_t>{older}, still_page());
        if (!at) {
            return false;
        }
        if (!frames_explaining(shot, *fixture_, regions_[index].inside, index, {candidate(shot, older, *at)})
                 .empty()) {
            held_back_.push_back({memory_frame, named, older});
            lags_.back() = uint16_t(memory_frame - older);
            return true;
        }
    }
    return false;
}

void MomentJudge::take(ShotRegion& region, const Screenshot& shot, const ShotCandidate& taken, uint16_t memory_frame,
                       const std::vector<uint16_t>& window_frames) {
    if (region.shots.empty()) {
        region.first_frame = taken.frame;
        region.compared.assign(taken.random.size(), false);
        region.cause_covered.assign(taken.random.size(), false);
    }
    if (region.cause != nullptr) {
        std::vector<IgnoredArea> of_the_cause;
        std::copy_if(taken.areas.begin(), taken.areas.end(), std::back_inserter(of_the_cause),
                     [&](const IgnoredArea& area) { return region.cause(area.name); });
        const std::vector<bool> covered = ignored_pixels(shot.width, shot.height, of_the_cause);
        for (size_t p = 0; p < covered.size(); p++) {
            region.cause_covered[p] = region.cause_covered[p] || covered[p];
        }
    }
    region.last_frame = taken.frame;
    region.shots.push_back(
        {shot, taken.random, taken.under_effects, taken.frame, memory_frame, window_frames, taken.effects});
    region.never_compared = region.still_comparable = 0;
    for (size_t p = 0; p < taken.random.size(); p++) {
        region.compared[p] = region.compared[p] || (region.inside[p] && !taken.random[p]);
        region.never_compared += region.inside[p] && !region.compared[p];
        region.still_comparable += region.inside[p] && !region.compared[p] && !(p < unseen_.size() && unseen_[p]);
    }
}

// Compared, the posed area of every shot of the rest is kept with its
// frames; an update keeps each picture once, and fails where a frame that
// gives a picture already kept shows another.
void MomentJudge::keep_posed_picture(const Screenshot& shot, const std::vector<uint16_t>& frames,
                                     const std::vector<uint16_t>& rest_frames, std::optional<size_t> place,
                                     uint16_t shown_frame) {
    const PosedArea& posed = *moment_.posed;
    if (!update_) {
        posed_shots_.push_back({posed_picture(shot, posed.area), frames, rest_frames});
        return;
    }
    if (*place >= posed_found_.size()) {
        return;
    }
    Screenshot picture = posed_picture(shot, posed.area);
    if (!posed_found_[*place]) {
        posed_found_[*place] = std::move(picture);
    } else if (!compare_with_fixture(picture, *posed_found_[*place], pixel_tolerance, {}).empty()) {
        std::vector<Screenshot> found;
        for (const std::optional<Screenshot>& each : posed_found_) {
            found.push_back(each ? *each : Screenshot{});
        }
        ADD_FAILURE() << moment_part(moment_.name, posed.area.name) << " at frame " << shown_frame
                      << " differs from the picture an earlier frame gave: " << posed_difference(picture, found, *place);
    }
}

void MomentJudge::finish(const std::string& where) {
    print_the_window_and_drops();
    for (const std::string& fault : window_faults()) {
        ADD_FAILURE() << "the " << moment_.name << ": " << fault;
    }
    if (moment_.breathing != nullptr) {
        breathing_checks_.expect_checked(moment_.name);
    }
    if (moment_.pieces != nullptr) {
        piece_checks_.expect_checked(moment_.name, moment_ended_ && moment_.ends_early == EndsEarly::may);
    }
    save_first_shot();
    const bool all_shot = expect_shot_enough(where);
    // What was shot is compared all the same, so that a failure shows
    // every region that differs.
    if (regions_[0].shots.empty() || (update_ && !all_shot)) {
        return;
    }
    print_shares();
    expect_phased_areas_compared();
    if (update_) {
        write_fixture();
        return;
    }
    if (!fixture_) {
        ADD_FAILURE() << "no fixture " << fixture_path(moment_.name) << " (the screenshot is " << moment_.name
                      << ".png beside the test)";
        return;
    }
    if (moment_.posed) {
        expect_posed_pictures(moment_.name, *moment_.posed, posed_shots_);
    }
    compare_with_the_fixture();
}

void MomentJudge::print_the_window_and_drops() const {
    print_lags(moment_.name, lags_, unjudged_);
    // The probe follows a picture into the window system where the driver
    // writes it there as the probe sees; what the present path draws in a
    // picture's place only a shot's own pixels tell.
    std::printf("The %s: the lags count to the newest picture the probe says the window may show (the one the "
                "window system took in last, where the driver writes pictures as the probe sees, else the one "
                "handed last to the driver), or to an older one where a region of the shot matched no frame the "
                "probe names but an older one (%zu stops); the probe does not see what the present path draws "
                "into a picture, and an older picture drawn there that no older frame explains shows only as "
                "shots no frame explains: %zu region shots here, and those the pieces' and characters' checks "
                "name\n",
                moment_.name.c_str(), held_back_.size(), unexplained_);
    size_t taken = 0;
    for (const ShotRegion& region : regions_) {
        taken += region.shots.size();
    }
    std::printf("The %s: %zu of %zu shots of a region explained only by an older picture the window may still "
                "show\n",
                moment_.name.c_str(), older_pictures_, taken);
    std::printf("The %s: shots no frame explains, dropped while a frame the window may show lacks the phase:",
                moment_.name.c_str());
    for (size_t i = 0; i < regions_.size(); i++) {
        std::printf("%s %s %zu (%zu taken)", i == 0 ? "" : ";", regions_[i].name.c_str(), regions_[i].dropped,
                    regions_[i].shots.size());
    }
    std::printf("\n");
}

// A shot of a region that no frame explains is dropped only while a frame
// the window may show lacks the region's phase, as at a phase's first frames;
// a region that dropped more such shots than it took was judged at the
// frames where its picture was right alone. A moment none of whose stops
// named the picture's frame may have had a window further behind the memory
// than the probe follows a picture.
std::vector<std::string> MomentJudge::window_faults() const {
    std::vector<std::string> faults;
    size_t taken = 0;
    for (const ShotRegion& region : regions_) {
        taken += region.shots.size();
    }
    if (const std::string out_of_step = window_out_of_step(lags_, older_pictures_, taken); !out_of_step.empty()) {
        faults.push_back(out_of_step);
    }
    for (const ShotRegion& region : regions_) {
        if (region.dropped > region.shots.size()) {
            faults.push_back(region.name + " dropped " + std::to_string(region.dropped) +
                             " shots that no frame the window may show explains, more than the " +
                             std::to_string(region.shots.size()) + " it took");
        }
    }
    if (!held_back_.empty()) {
        const HeldBack& first = held_back_.front();
        std::string named;
        for (uint16_t each : first.named) {
            named += " " + std::to_string(each);
        }
        faults.push_back("the window showed a picture older than every one the probe saw handed to it at " +
                         std::to_string(held_back_.size()) + " of " + std::to_string(lags_.size()) +
                         " stops, first at the stop of frame " + std::to_string(first.memory_frame) + ": frame " +
                         std::to_string(first.shown) + ", " +
                         std::to_string(uint16_t(first.memory_frame - first.shown)) +
                         " behind the memory, where the probe names frames" + named +
                         ": a step after the hand-over to the driver held it back");
    }
    if (lags_.empty() && !unjudged_.empty()) {
        faults.push_back("no stop named the frame of the picture handed last to the window, the last not judged as " +
                         unjudged_.back() + ": the window may be further behind the memory than the probe follows a "
                         "picture");
    }
    return faults;
}

// The rest's first shot beside the test, and what it leaves out, magenta,
// for a person to check.
void MomentJudge::save_first_shot() const {
    if (regions_[0].shots.empty()) {
        return;
    }
    const RegionShot& first = regions_[0].shots.front();
    save_png(first.picture, moment_.name + ".png");
    Screenshot left_out_pixels = first.picture;
    for (size_t p = 0; p < first.random.size(); p++) {
        if (first.random[p]) {
            const uint8_t magenta[3] = {0xFF, 0x00, 0xFF};
            std::copy_n(magenta, 3, &left_out_pixels.rgb[3 * p]);
        }
    }
    save_png(left_out_pixels, moment_.name + "_left_out.png");
}

bool MomentJudge::expect_shot_enough(const std::string& where) const {
    bool all_shot = true;
    for (size_t i = 0; i < regions_.size(); i++) {
        const ShotRegion& region = regions_[i];
        for (size_t k = 1; k < region.shots.size(); k++) {
            const uint16_t apart = uint16_t(region.shots[k].frame - region.shots[k - 1].frame);
            if (i != 0) {
                EXPECT_GE(apart, phase_shot_gap) << moment_part(moment_.name, region.name) << ": shots " << k
                                                 << " and " << k + 1 << " lie " << apart << " frames apart";
            }
        }
        if (enough(region, i)) {
            continue;
        }
        // A moment named as short may end before a phase comes round
        // again: one shot of it is all there is to take.
        if (i != 0 && moment_ended_ && moment_.ends_early == EndsEarly::may && !region.shots.empty()) {
            continue;
        }
        all_shot = false;
        ADD_FAILURE() << "the " << moment_.name << ": " << region.name << " was shot " << region.shots.size()
                      << " times at its phase, too few (" << ended_ << "); " << where;
    }
    return all_shot;
}

namespace {

double share_of(size_t pixels, const std::vector<bool>& of) {
    const size_t total = size_t(std::count(of.begin(), of.end(), true));
    return total == 0 ? 0.0 : 100.0 * double(pixels) / double(total);
}

} // namespace

void MomentJudge::print_shares() const {
    std::printf("The %s: %.1f %% of the picture left out in its first shot\n", moment_.name.c_str(),
                100.0 * ignored_share(regions_[0].shots.front().random));
    if (!update_ && (!unseen_.empty() || moment_.unseen_reasons != nullptr)) {
        expect_unseen_accounted(unseen_, unseen_width_, unseen_height_);
    }
    if (moment_.effects != nullptr) {
        // The looser tolerance's share: of the picture in the rest's first
        // shot, of each phased area in its first.
        std::printf("  the effects' bleed tolerance: %.1f %% of the picture",
                    100.0 * ignored_share(regions_[0].shots.front().under_effects));
        for (size_t i = 1; i < regions_.size(); i++) {
            if (!regions_[i].shots.empty()) {
                const std::vector<bool>& looser = regions_[i].shots.front().under_effects;
                size_t inside = 0;
                for (size_t p = 0; p < looser.size(); p++) {
                    inside += looser[p] && regions_[i].inside[p];
                }
                std::printf(", %.1f %% of %s", share_of(inside, regions_[i].inside), regions_[i].name.c_str());
            }
        }
        std::printf("\n");
    }
}

std::vector<IgnoredArea> MomentJudge::breathing_boxes() const {
    std::vector<IgnoredArea> breathing;
    for (uint32_t side = 0; side < 2; side++) {
        const pieces::Box& box = breathing_seen_[side];
        if (!box.empty()) {
            breathing.push_back({pieces::side_name(side) + " breathing character", box.left, box.top, box.right,
                                 box.bottom});
        }
    }
    return breathing;
}

bool MomentJudge::expect_unseen_accounted(const std::vector<bool>& mask, int width, int height) const {
    const std::vector<UnseenReason> reasons = moment_.unseen_reasons != nullptr
                                                  ? moment_.unseen_reasons(breathing_boxes())
                                                  : std::vector<UnseenReason>{};
    // What the pieces' pictures compared in this moment's shots is seen,
    // whatever the mask leaves out.
    const UnseenAccount account = account_for_unseen(mask, width, height, reasons, piece_checks_.compared());
    std::printf("  its unseen mask: %s\n", unseen_shares(account, reasons, moment_.unseen_ceiling).c_str());
    const std::string faults = unseen_faults(account, moment_.unseen_ceiling);
    EXPECT_EQ(faults, "") << "the " << moment_.name << "'s unseen mask (" << unseen_path(moment_.name) << ")";
    return faults.empty();
}

// What of a phased area no shot compared is printed; it must be nothing
// unless the area names why, and then lie where that cause was drawn (or in
// the fixture's unseen mask).
void MomentJudge::expect_phased_areas_compared() const {
    for (size_t i = 1; i < regions_.size(); i++) {
        const ShotRegion& region = regions_[i];
        if (region.shots.empty()) {
            continue;
        }
        std::printf("  %s: %.1f %% never compared in %zu shots%s%s\n", region.name.c_str(),
                    share_of(region.never_compared, region.inside), region.shots.size(),
                    region.never_compared_reason.empty() ? "" : ", ", region.never_compared_reason.c_str());
        if (region.never_compared_reason.empty()) {
            EXPECT_EQ(region.never_compared, 0u) << moment_part(moment_.name, region.name)
                                                 << " is covered by random areas in every shot at its phase";
            continue;
        }
        size_t elsewhere = 0;
        for (size_t p = 0; p < region.inside.size(); p++) {
            elsewhere += region.inside[p] && !region.compared[p] && !region.cause_covered[p] &&
                         !(p < unseen_.size() && unseen_[p]);
        }
        EXPECT_EQ(elsewhere, 0u) << moment_part(moment_.name, region.name) << ": " << elsewhere
                                 << " pixels never compared outside where " << region.never_compared_reason;
    }
}

void MomentJudge::write_fixture() {
    const std::string& moment = moment_.name;
    Screenshot made = regions_[0].shots.front().picture;
    std::vector<bool> taken(made.rgb.size() / 3, false);
    for (const ShotRegion& region : regions_) {
        for (const RegionShot& shot : region.shots) {
            for (size_t p = 0; p < taken.size(); p++) {
                if (!taken[p] && region.inside[p] && !shot.random[p]) {
                    std::copy_n(&shot.picture.rgb[3 * p], 3, &made.rgb[3 * p]);
                    taken[p] = true;
                }
            }
        }
    }
    if (moment_.posed) {
        // Compared against its own pictures, not unseen.
        const std::vector<bool> area = ignored_pixels(made.width, made.height, {moment_.posed->area});
        for (size_t p = 0; p < taken.size(); p++) {
            taken[p] = taken[p] || area[p];
        }
        ASSERT_TRUE(posed_complete()) << moment_part(moment, moment_.posed->area.name);
        std::vector<Screenshot> pictures;
        for (const std::optional<Screenshot>& picture : posed_found_) {
            pictures.push_back(*picture);
        }
        EXPECT_TRUE(save_png(stacked(pictures), posed_path(moment))) << moment;
    }
    for (const ShotRegion& region : regions_) {
        for (const RegionShot& shot : region.shots) {
            const std::string moved =
                compare_with_fixture(shot.picture, made, pixel_tolerance, left_out_of(region.inside, shot.random),
                                     {shot.under_effects, under_effect_tolerance});
            if (!moved.empty()) {
                std::vector<Screenshot> pictures;
                for (const RegionShot& each : region.shots) {
                    pictures.push_back(each.picture);
                }
                save_png(moving_pixels(pictures, pixel_tolerance), moment + "_moving.png");
                std::string frames;
                for (const RegionShot& each : region.shots) {
                    frames += " " + std::to_string(each.frame) + (&each == &shot ? " (this one)" : "");
                }
                ADD_FAILURE() << moment_part(moment, region.name) << " moved while its fixture was taken over "
                              << region.shots.size() << " shots of frames" << frames << ": " << moved << " (see "
                              << moment << "_moving.png)";
                return;
            }
        }
    }
    const size_t unseen = size_t(std::count(taken.begin(), taken.end(), false));
    std::printf("  the fixture: %.1f %% of the picture unseen (covered by random areas in every shot)\n",
                100.0 * double(unseen) / double(taken.size()));
    std::vector<bool> unseen_pixels(taken.size());
    std::transform(taken.begin(), taken.end(), unseen_pixels.begin(), [](bool each) { return !each; });
    // A retake whose mask grows past its reasons or its ceiling writes
    // neither the fixture nor the mask.
    if (unseen != 0 && !expect_unseen_accounted(unseen_pixels, made.width, made.height)) {
        return;
    }
    EXPECT_TRUE(save_png(made, fixture_path(moment))) << moment;
    const std::filesystem::path unseen_file = unseen_path(moment);
    if (unseen == 0) {
        std::filesystem::remove(unseen_file);
    } else {
        Screenshot mask{made.width, made.height, std::vector<uint8_t>(made.rgb.size(), 0)};
        for (size_t p = 0; p < taken.size(); p++) {
            if (!taken[p]) {
                std::fill_n(&mask.rgb[3 * p], 3, uint8_t(0xFF));
            }
        }
        EXPECT_TRUE(save_png(mask, unseen_file)) << moment;
    }
}

void MomentJudge::compare_with_the_fixture() const {
    for (size_t i = 0; i < regions_.size(); i++) {
        for (size_t k = 0; k < regions_[i].shots.size(); k++) {
            const RegionShot& shot = regions_[i].shots[k];
            if (i != 0) {
                save_png(shot.picture,
                         moment_.name + "_phase_" + std::to_string(i) + "_shot_" + std::to_string(k + 1) + ".png");
            }
            const std::vector<bool> left_out = left_out_of(regions_[i].inside, shot.random);
            const LooserPixels looser{shot.under_effects, under_effect_tolerance};
            const std::string difference =
                compare_with_fixture(shot.picture, *fixture_, pixel_tolerance, left_out, looser);
            if (difference.empty()) {
                continue;
            }
            const std::string parts = differences_in_parts(
                differing_pixels(shot.picture, *fixture_, pixel_tolerance, left_out, looser), shot.picture.width,
                shot.picture.height, named_parts(shot));
            std::string window_frames;
            for (uint16_t each : shot.window_frames) {
                window_frames += " " + std::to_string(each);
            }
            ADD_FAILURE() << moment_.name << ", " << regions_[i].name << ", shot " << k + 1 << " of frame "
                          << shot.frame << " (the memory at frame " << shot.memory_frame
                          << ", the window showing one of frames" << window_frames << "): " << difference << parts;
        }
    }
}

std::vector<IgnoredArea> MomentJudge::named_parts(const RegionShot& shot) const {
    std::vector<IgnoredArea> parts = shot.effects;
    parts.insert(parts.end(), moment_.parts.begin(), moment_.parts.end());
    if (moment_.unseen_reasons != nullptr) {
        for (const UnseenReason& reason : moment_.unseen_reasons(breathing_boxes())) {
            for (const IgnoredArea& place : reason.places) {
                parts.push_back({reason.name, place.left, place.top, place.right, place.bottom});
            }
        }
    }
    return parts;
}

} // namespace zbc::test::whole_game
