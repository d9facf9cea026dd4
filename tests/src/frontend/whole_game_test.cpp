// The whole game in the shipped program, on the cartridge the build
// generates: a process of its own under the test's X server, driven only
// through its window as a player would, seen through its window, its audio,
// its output and its guest memory. Each route is one test, so that CTest runs
// the slow routes side by side.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "audio_data.h"
#include "busy_machine.h"
#include "cartridge.h"
#include "child_process.h"
#include "frontend/input.h"
#include "game_session.h"
#include "hang_guard.h"
#include "temp_dir.h"
#include "whole_game/frames_on_screen.h"
#include "whole_game/game_state.h"
#include "whole_game/match_areas.h"
#include "whole_game/match_phases.h"
#include "whole_game/match_sprites.h"
#include "whole_game/moment_judge.h"
#include "whole_game/player_cadence.h"
#include "whole_game/posed_areas.h"
#include "whole_game/program_end.h"
#include "whole_game/program_watches.h"
#include "whole_game/well_pictures.h"
#include "x_window.h"

namespace zbc::test::whole_game {
namespace {

using namespace std::chrono_literals;

// Keys of the program's default keyboard map.
constexpr const char* key_start = "Return";
constexpr const char* key_a = "x";
constexpr const char* key_b = "c";
constexpr const char* key_l = "q";
constexpr const char* key_right = "Right";
constexpr const char* key_down = "Down";
constexpr const char* key_hard_drop = "Up";

// Limits only guard against a hang. They count the frames the game draws
// (the display lists it hands over, see frame_probe.cpp), never time: a loaded
// machine with a software GPU may draw a tenth of the frames a second or
// less, but a moment of a route needs no more of them. Time counts only
// while the game draws nothing (GameSession::wait_until). The routes print
// the frames each moment took: with four routes at once and a spinning
// process per core beside them, the longest took 780 (Start pressed until
// the title's music plays), most a few hundred.
constexpr uint64_t moment_frames = 6'000;
// Frames a menu page takes to slide and grow into place, and frames over
// which a menu's fixture is made: its pictures bob, grow and shrink in a
// cycle longer than a second.
constexpr uint16_t menu_settles = 180;
constexpr uint16_t menu_cycle = 600;
// A match's set-up pages and scenes, its opening show and its play to the
// end: 3,217 and 1,981 frames in that run.
constexpr uint64_t match_frames = 8'000;
// The slowest a route may draw in the suite: a frame a second, as a route
// drew sharing its cores with several other tests (see CMakeLists.txt).
// Below it the test's time-out may end a route without its reason. At this
// rate the frames a route's programs may draw in all take three quarters of
// the time-out, which leaves the rest for what draws nothing: the starts,
// the shots judged while the program is stopped, the ends. A wait ends at
// its own limit or once the route has drawn these, whichever comes first,
// so that a route stuck late in its run still says why.
constexpr uint64_t slowest_frames_a_second = 1;
constexpr uint64_t route_frames = ZBC_WHOLE_GAME_TIMEOUT_SECONDS * slowest_frames_a_second * 3 / 4;
// A whole route, the match route the longest at about 7,800 frames, fits.
static_assert(route_frames >= 8'000 && match_frames <= route_frames && moment_frames <= route_frames);
// The title's music.
constexpr uint32_t title_music = 11;

// The title: other screen 2 (its layers and music) or 3 (its picture).
bool on_the_title(const GuestMemoryReader& m) {
    return m.u8(guest::draw_path) == 0 && (m.u8(guest::other_screen_id) == 2 || m.u8(guest::other_screen_id) == 3);
}

// The game flow waits for Start in the attract, from a few frames after the
// notice (its task begins the wait on its second frame) until a game starts
// or Start has brought up the title.
bool attract_waits_for_start(const GuestMemoryReader& m) {
    return m.u16(guest::draw_frame_count).value_or(0) >= 10 && m.u8(guest::game_on) == 0 && !on_the_title(m);
}

// The game flow waits for Start on the title from its picture on (the flow
// looks at the pads again two frames after it has brought up the title's
// layers, which hand over to the picture after four) until a game starts.
bool title_waits_for_start(const GuestMemoryReader& m) {
    return m.u8(guest::draw_path) == 0 && m.u8(guest::other_screen_id) == 3 && m.u8(guest::game_on) == 0;
}

// A match in play: the match screen in its phase of play (3, or 4 for a
// match between two computers) with both sides in the round.
bool in_a_match(const GuestMemoryReader& m) {
    return (on_screen(m, guest::match_draw, 3) || on_screen(m, guest::match_draw, 4)) &&
           m.u8(guest::players[0] + guest::play_state) == 1 && m.u8(guest::players[1] + guest::play_state) == 1;
}

class WholeGame : public ::testing::Test {
protected:
    void SetUp() override {
        setup.program = ZBC_CARTRIDGE_PROGRAM_PATH;
        setup.rom = ZBC_CARTRIDGE_IMAGE_PATH;
        setup.data_directory = folder / "data";
        setup.audio_file = folder / "audio.raw";
        setup.frames_drawn = [this](pid_t pid) { return frame_on_screen.lists_handed(pid); };
    }

    // Starts the program; false (with the reason reported) when it is not
    // ready to be driven.
    bool start() {
        stop();
        setup.frames_in_all = route_frames - std::min(route_frames, drawn_by_earlier_runs);
        game.emplace(setup);
        if (!game->ready()) {
            ADD_FAILURE() << game->failure();
            return false;
        }
        lists.emplace(game->process());
        if (!frame_on_screen.find(game->process().output())) {
            ADD_FAILURE() << "the program printed no place of its frame probe\n" << game->process().output();
            return false;
        }
        return true;
    }

    // Lets the program go (killed if it still runs).
    void stop() {
        lists.reset();
        if (game) {
            drawn_by_earlier_runs += game->frames_drawn().value_or(0);
        }
        game.reset();
    }

    // The condition, noting where the game stands each time it is tested.
    std::function<bool(const GuestMemoryReader&)> watched(
        const std::function<bool(const GuestMemoryReader&)>& condition) {
        return [this, condition](const GuestMemoryReader& m) {
            if (m.u8(guest::draw_path)) {
                last_seen = where(m);
            }
            return condition(m);
        };
    }

    // Waits for a moment of the route, at most `frames` frames of the game;
    // a route that stops says where the game stands. The frames and the
    // time a moment took are printed (how fast belongs to a benchmark).
    bool reach(const char* moment, const std::function<bool(const GuestMemoryReader&)>& condition,
               uint64_t frames = moment_frames) {
        const Progress from = progress();
        if (!game->wait_until(watched(condition), frames)) {
            return missed(moment, game->why_not());
        }
        reached(moment, from);
        return true;
    }

    // Where the route stands: the frames the game has drawn and the time.
    struct Progress {
        uint64_t frames;
        std::chrono::steady_clock::time_point time;
    };
    Progress progress() { return {game->frames_drawn().value_or(0), std::chrono::steady_clock::now()}; }

    void reached(const char* moment, const Progress& from, int presses = -1) {
        const Progress now = progress();
        std::printf("Reached %s: %llu frames, %.1f s", moment, (unsigned long long)(now.frames - from.frames),
                    std::chrono::duration<double>(now.time - from.time).count());
        if (presses >= 0) {
            std::printf(", %d presses", presses);
        }
        std::printf("\n");
        std::fflush(stdout);
    }

    // A moment the route did not reach, and why it stopped waiting.
    bool missed(const char* moment, const std::string& why) {
        ADD_FAILURE() << "the game did not reach " << moment << " (" << why << "); last seen at " << last_seen
                      << press_trail() << program_end() << "\nprogram output:\n"
                      << game->process().output();
        return false;
    }

    // How the program ended, with the line naming what ended it where the
    // player did not; empty while it runs.
    std::string program_end() {
        return program_end_text(game->process().wait_for_exit(0ms), game->process().output());
    }

    // Whether the game has drawn count frames since its count stood at from.
    static bool drawn_since(const GuestMemoryReader& m, uint16_t from, uint16_t count) {
        return uint16_t(m.u16(guest::draw_frame_count).value_or(from) - from) >= count;
    }

    // Waits until the game has drawn count more frames.
    bool draw_frames(const char* moment, uint16_t count) {
        const uint16_t from = frames_drawn();
        return reach(moment, [from, count](const GuestMemoryReader& m) { return drawn_since(m, from, count); });
    }

    uint16_t frames_drawn() { return game->memory().u16(guest::draw_frame_count).value_or(0); }

    // A press of the route, as the game's memory showed it: the buttons its
    // pad reads found before the key went down and while it was held, and
    // those the game took as newly pressed meanwhile (each the union of what
    // the route saw between its looks at the memory; for a player's tap, what
    // it read as the key went down and once it was up); the frames the key
    // was down for, as the session counts them (the game counts none during
    // the notice).
    struct PressRecord {
        std::string key;
        uint16_t asked = 0, pressed = 0, released = 0;
        uint16_t read_before = 0, read_held = 0, newly_pressed = 0;
        uint64_t held_for = 0;
        std::string at;
        // Whether the game waited for this press as a player's key went down.
        bool game_waited = false;
        // A player's tap, described; empty for a press made at the route's
        // chosen moment.
        std::string tap;
    };
    static constexpr size_t kept_presses = 8;

    // Presses key as the game waits for the retrace its next frame starts on,
    // the one moment at which a press reaches that frame (see
    // waits_for_its_next_frame), once the game has read the pads with no key
    // down (a key let go and pressed again between two reads is held for the
    // game), or after four frames where the route missed that moment; then
    // holds it for four of the game's frames, however slowly they come. Where
    // done holds before the key goes down it is not pressed (false); where it
    // holds while the key is down, the key is let go at once: a press made
    // after its moment came would be taken by whatever follows that moment,
    // which may last only a frame or two. Where the route taps as a player
    // (see tap_as_a_player), the press is such a tap instead, and the record
    // of it notes whether waits held as its key went down.
    bool press(const char* key, const std::function<bool(const GuestMemoryReader&)>& done = nullptr,
               const std::function<bool(const GuestMemoryReader&)>& waits = nullptr) {
        if (route_taps) {
            return press_as_a_player(key, done, waits);
        }
        const uint16_t asked = frames_drawn();
        uint16_t pressed = asked;
        PressRecord record;
        record.key = key;
        record.asked = asked;
        const std::optional<uint64_t> held_for = game->press(
            key,
            [&](const GuestMemoryReader& m) {
                pressed = m.u16(guest::draw_frame_count).value_or(pressed);
                record.read_before |= m.u16(guest::pad_read).value_or(0);
                return (m.u16(guest::pad_read) == 0 && waits_for_its_next_frame(m)) || drawn_since(m, asked, 4);
            },
            [&](const GuestMemoryReader& m) {
                record.read_held |= m.u16(guest::pad_read).value_or(0);
                record.newly_pressed |= m.u16(guest::pad_newly_pressed).value_or(0);
                return drawn_since(m, pressed, 4);
            },
            done);
        if (!held_for) {
            return false;
        }
        record.pressed = pressed;
        record.released = frames_drawn();
        record.held_for = *held_for;
        keep(std::move(record));
        return true;
    }

    void keep(PressRecord record) {
        record.at = where(game->memory());
        presses.push_back(std::move(record));
        if (presses.size() > kept_presses) {
            presses.erase(presses.begin());
        }
        presses_made++;
    }

    // Waits for the game's answer to a tap: four frames drawn after the key
    // came up. The first frame that starts after the key went down takes it;
    // the frame under way then comes before it, and a frame more allows for
    // a busy machine's delay in handing the window's events to the program.
    // watch sees the game at every look meanwhile.
    bool answer_to(const std::function<void(const GuestMemoryReader&)>& watch = nullptr) {
        const uint64_t up = game->frames_drawn().value_or(0);
        return game->wait_until(
            [&](const GuestMemoryReader& m) {
                if (watch) {
                    watch(m);
                }
                return game->frames_drawn().value_or(0) >= up + 4;
            },
            moment_frames);
    }

    // What the test sees of a case of taps: how many of them the game took,
    // and the frames it drew a second while the test tapped (over the laps
    // of the case, one a start of the program).
    struct TapCount {
        const char* name = "";
        int sent = 0, taken = 0;
        uint64_t frames = 0, lap_frames_from = 0;
        double seconds = 0;
        std::chrono::steady_clock::time_point lap_from;
    };
    TapCount count_taps(const char* name) {
        TapCount count;
        count.name = name;
        start_lap(count);
        return count;
    }
    void start_lap(TapCount& count) {
        count.lap_frames_from = game->frames_drawn().value_or(0);
        count.lap_from = std::chrono::steady_clock::now();
    }
    void end_lap(TapCount& count) {
        count.frames += game->frames_drawn().value_or(0) - count.lap_frames_from;
        count.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - count.lap_from).count();
    }
    void print(TapCount& count) {
        end_lap(count);
        std::printf("%s: %d of %d taps taken; the game drew %llu frames in %.1f s, %.1f a second\n", count.name,
                    count.taken, count.sent, (unsigned long long)count.frames, count.seconds,
                    double(count.frames) / count.seconds);
        std::fflush(stdout);
    }
    std::string seed_text() const { return " (taps from seed " + std::to_string(cadence->seed()) + ")"; }

    // A press of the route as a player makes it (see tap), unless done holds
    // before the key goes down (false).
    bool press_as_a_player(const char* key, const std::function<bool(const GuestMemoryReader&)>& done,
                           const std::function<bool(const GuestMemoryReader&)>& waits) {
        PressRecord record;
        record.key = key;
        record.asked = frames_drawn();
        const std::optional<PlayerTap> made = tap(key, done, [&](const GuestMemoryReader& m) {
            record.read_before = m.u16(guest::pad_read).value_or(0);
            record.game_waited = waits && waits(m);
        });
        if (!made) {
            return false;
        }
        record.pressed = made->frame_down;
        record.released = made->frame_up;
        record.held_for = uint16_t(made->frame_up - made->frame_down);
        record.read_held = game->memory().u16(guest::pad_read).value_or(0);
        record.newly_pressed = game->memory().u16(guest::pad_newly_pressed).value_or(0);
        record.tap = describe(*made);
        keep(std::move(record));
        return true;
    }

    // Starts tapping as a player does (see tap), from the seed in
    // ZBC_TAP_SEED where it is set (to repeat a run's pauses), else from a
    // random one; each failure about a tap names the seed. With the route
    // too, every press of the route is such a tap.
    void tap_as_a_player(bool the_route_too) {
        const char* asked = std::getenv("ZBC_TAP_SEED");
        const uint32_t seed = asked ? uint32_t(std::strtoul(asked, nullptr, 10)) : std::random_device{}();
        cadence.emplace(seed);
        first_tap = std::chrono::steady_clock::now();
        route_taps = the_route_too;
        std::printf("Tapping as a player, the pauses from seed %u\n", seed);
        std::fflush(stdout);
    }

    // A player's tap of the key: it goes down once the cadence's pause is
    // over, at a moment that nothing of the game chose (the test neither
    // watches the retraces nor the pad reads), and comes up after the tap's
    // length, whatever the game did meanwhile. Where done holds during the
    // pause there is no tap (nothing). just_before reads the game as the
    // key is about to go down.
    std::optional<PlayerTap> tap(const char* key, const std::function<bool(const GuestMemoryReader&)>& done = nullptr,
                                 const std::function<void(const GuestMemoryReader&)>& just_before = nullptr) {
        const auto down_at = std::chrono::steady_clock::now() + cadence->pause();
        while (std::chrono::steady_clock::now() < down_at) {
            if (done && done(game->memory())) {
                return std::nullopt;
            }
            std::this_thread::sleep_for(4ms);
        }
        PlayerTap made;
        made.key = key;
        made.number = ++taps_made;
        made.length = cadence->tap_length();
        {
            const HeldKey held(game->window(), key, [&] {
                if (just_before) {
                    just_before(game->memory());
                }
                made.frame_down = frames_drawn();
                made.at = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                                first_tap);
                return true;
            });
            std::this_thread::sleep_for(made.length);
        }
        made.frame_up = frames_drawn();
        return made;
    }

    std::string press_trail() const {
        std::string text;
        for (const PressRecord& record : presses) {
            char line[200];
            std::snprintf(line, sizeof line,
                          "\n  %s asked at frame %u, down at %u, up at %u (held %llu frames); read 0x%04X before, "
                          "0x%04X held, newly pressed 0x%04X; then at ",
                          record.key.c_str(), record.asked, record.pressed, record.released,
                          (unsigned long long)record.held_for, record.read_before, record.read_held,
                          record.newly_pressed);
            text += line + record.at;
            if (!record.tap.empty()) {
                text += "\n    as a player: " + record.tap;
            }
        }
        return text.empty() ? text : "\nthe last presses:" + text;
    }

    // Presses a key until the condition holds (the game may not look at its
    // pads on every frame of a wipe or a pause), at most `frames` frames of
    // the game; the key is chosen anew for each press. The condition is
    // watched all along, before, during and after each press: a moment that
    // comes is reached, however briefly it lasts, and no press follows it.
    // Where waits holds as a player's key goes down (see press_as_a_player),
    // the game waits for that very press: one that has not brought the moment
    // on the game's next four frames fails the route, which presses on.
    bool press_until(const char* moment, const std::function<const char*(const GuestMemoryReader&)>& key,
                     const std::function<bool(const GuestMemoryReader&)>& condition,
                     uint64_t frames = moment_frames,
                     const std::function<bool(const GuestMemoryReader&)>& waits = nullptr) {
        const Progress from = progress();
        const int presses_before = presses_made;
        bool came = false;
        const auto moment_came = watched([&](const GuestMemoryReader& m) {
            came = came || condition(m);
            return came;
        });
        for (;;) {
            const int made_before = presses_made;
            if (!moment_came(game->memory())) {
                press(key(game->memory()), moment_came, waits);
            }
            // A press is seen on the game's next frames, however slowly they come.
            const uint16_t pressed_at = frames_drawn();
            const uint64_t spent = progress().frames - from.frames;
            const bool seen = came || (spent < frames && game->wait_until([&](const GuestMemoryReader& m) {
                return moment_came(m) || drawn_since(m, pressed_at, 4);
            }, frames - spent));
            if (came) {
                reached(moment, from, presses_made - presses_before);
                return true;
            }
            if (seen && presses_made > made_before && presses.back().game_waited) {
                ADD_FAILURE() << "the game waited for a press to reach " << moment << ", and " << presses.back().tap
                              << " did not bring it on the game's next four frames; the game stood at "
                              << where(game->memory()) << " (taps from seed " << cadence->seed() << ")"
                              << press_trail();
            }
            if (!seen) {
                const uint64_t drawn = progress().frames - from.frames;
                return missed(moment, drawn >= frames ? "the game drew " + std::to_string(drawn) +
                                                            " frames while the key was pressed"
                                                      : game->why_not());
            }
        }
    }

    bool press_until(const char* moment, const char* key,
                     const std::function<bool(const GuestMemoryReader&)>& condition,
                     uint64_t frames = moment_frames,
                     const std::function<bool(const GuestMemoryReader&)>& waits = nullptr) {
        return press_until(moment, [key](const GuestMemoryReader&) { return key; }, condition, frames, waits);
    }

    // A moment of the route, shot and judged (see Moment); the validation
    // layer has reported nothing up to here. Every shot is taken with the
    // program stopped (see screenshot_while_stopped), at most once a frame.
    void check_moment(const Moment& moment) {
        EXPECT_TRUE(game->validation_layer_on()) << "the validation layer is not watching the program";
        EXPECT_EQ(game->validation_reports(), "") << "validation messages by the " << moment.name;
        const uint16_t from = frames_drawn();
        MomentJudge judge(moment, from);
        uint16_t last_stop_frame = from;
        auto last_stop_time = std::chrono::steady_clock::now() - 1s;
        for (std::vector<size_t> waiting = judge.pending(); !waiting.empty(); waiting = judge.pending()) {
            const auto ready = [&](const GuestMemoryReader& m) {
                const uint16_t frame = judge.look(m);
                if (!judge.lasts(m) || judge.out_of_patience(frame)) {
                    return true;
                }
                // The program is stopped when the judge wants a shot, once a
                // frame at most, or every few milliseconds where the game
                // does not count its frames (the notice). The time counts
                // from when the program went on after the last stop, so that
                // a slow judgement of a shot does not keep the game from
                // drawing.
                const bool throttled =
                    frame == last_stop_frame && std::chrono::steady_clock::now() - last_stop_time < 50ms;
                return !throttled && judge.wants_a_shot(m, waiting, frame);
            };
            if (!game->wait_until(ready, moment_frames)) {
                judge.end(game->why_not() + program_end());
                break;
            }
            bool still_lasts = true;
            uint16_t frame = 0;
            FrameOnScreen::Reading on_screen;
            // The picture the X server holds once the probe has been read; a
            // shot that differs from it was taken while the server still
            // took in a picture the program had handed over.
            Screenshot arriving;
            const std::optional<Screenshot> shot = game->screenshot_while_stopped([&](const GuestMemoryReader& m) {
                frame = judge.look(m);
                still_lasts = judge.lasts(m);
                on_screen = frame_on_screen.read(game->process().pid());
                arriving = game->x().screenshot(game->window());
            });
            if (!shot) {
                judge.end("the program could not be stopped for a shot");
                break;
            }
            // The game waits again while the test takes the shot in, so
            // that no frame passes unseen meanwhile.
            struct Paused {
                pid_t pid;
                std::chrono::steady_clock::time_point& resumed;
                ~Paused() {
                    kill(pid, SIGCONT);
                    resumed = std::chrono::steady_clock::now();
                }
            } paused{game->process().pid(), last_stop_time};
            kill(paused.pid, SIGSTOP);
            if (!still_lasts) {
                judge.end("the " + moment.name + " ended", true);
                break;
            }
            last_stop_frame = frame;
            if (judge.out_of_patience(frame)) {
                judge.end("no phase came round within " + std::to_string(MomentJudge::phase_patience) + " frames");
                break;
            }
            if (!on_screen.frames.empty() && arriving.rgb != shot->rgb) {
                on_screen = {{}, "the window's picture was still arriving"};
            }
            if (!judge.judge_shot(*shot, frame, on_screen, waiting)) {
                break;
            }
        }
        judge.finish(where(game->memory()));
    }

    // Nothing went wrong on the way: no fault, fatal error or warning.
    void expect_clean_output() {
        const std::vector<std::string> trouble = game->trouble_lines();
        EXPECT_TRUE(trouble.empty()) << trouble.front() << "\nprogram output:\n" << game->process().output();
    }

    // Every frame the game drew had its display list sent to the program:
    // between two logged lists 300 lists apart the game drew 300 frames, give
    // or take the frame being built while a list is sent. The draw task
    // counts frames only from the end of the notice on.
    void expect_a_list_for_every_frame() {
        // A short route lets the game draw on until two lists after the
        // notice have been logged, so that there is a span to check.
        const auto logged_after_the_notice = [this] {
            const std::vector<FrameListWatch::Mark> marks = lists->marks();
            return std::count_if(marks.begin(), marks.end(),
                                 [](const FrameListWatch::Mark& m) { return m.frames_drawn != 0; });
        };
        game->wait_until([&](const GuestMemoryReader&) { return logged_after_the_notice() >= 2; }, moment_frames);
        const std::vector<FrameListWatch::Mark> marks = lists->marks();
        // A watch that sees the lines late, all at once, as a loaded machine
        // may let the test see them, reads the same counts: each is its
        // line's own.
        const FrameListWatch late(game->process());
        game->wait_until([&](const GuestMemoryReader&) { return late.marks().size() >= marks.size(); }, moment_frames);
        std::vector<FrameListWatch::Mark> seen_late = late.marks();
        seen_late.resize(std::min(seen_late.size(), marks.size()));
        EXPECT_EQ(seen_late, marks) << "the frames drawn at the logged display lists, as a late watch read them";
        int spans = 0;
        for (size_t i = 1; i < marks.size(); i++) {
            if (marks[i - 1].frames_drawn == 0) {
                continue;
            }
            const int drawn = uint16_t(marks[i].frames_drawn - marks[i - 1].frames_drawn);
            EXPECT_NEAR(drawn, int(logged_list_step), 2)
                << "frames drawn between display lists #" << marks[i - 1].list << " and #" << marks[i].list;
            spans++;
        }
        EXPECT_GT(spans, 0) << "no two logged display lists after the notice (" << marks.size() << " logged)";
    }

    // How a user ends the program; it ends with status 0. The time it took is
    // printed (how fast belongs to a benchmark); the limit guards a hang. A
    // route that went past the notice has its frames' display lists checked.
    void end_with(const std::function<void()>& request, bool past_the_notice = true) {
        if (past_the_notice) {
            expect_a_list_for_every_frame();
        }
        lists.reset();
        const auto asked = std::chrono::steady_clock::now();
        request();
        const std::optional<int> status = game->process().wait_for_exit(zbc::test::hang_guard);
        std::printf("The program ended %lld ms after it was asked to\n",
                    (long long)std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - asked).count());
        EXPECT_EQ(status, std::optional<int>(0)) << "the program did not end with status 0\n"
                                                 << game->process().output();
        expect_clean_output();
    }

    // From the attract wait to the main menu: Start, as a player does. The
    // game sets itself to free play, so Start alone starts it; no coin is
    // put in (this cartridge has no routine table that reaches the coin
    // switch's step, see tests/support/cartridge/README.md).
    bool enter_main_menu() {
        // The draw task counts frames from the end of the notice on.
        if (!reach("the end of the notice", [](const GuestMemoryReader& m) {
                return m.u16(guest::draw_frame_count).value_or(0) != 0;
            })) {
            return false;
        }
        // Start brings up other screen 2, which hands over to 3 (the title)
        // after four frames, often before the route looks again.
        if (!press_until("other screen 2 or 3 after Start", key_start,
                         [](const GuestMemoryReader& m) { return m.u8(guest::game_on) == 1 || on_the_title(m); },
                         moment_frames, attract_waits_for_start)) {
            return false;
        }
        if (!press_until("a started game", key_start,
                         [](const GuestMemoryReader& m) { return m.u8(guest::game_on) == 1; }, moment_frames,
                         title_waits_for_start)) {
            return false;
        }
        return reach("the main menu", [](const GuestMemoryReader& m) { return on_screen(m, guest::main_menu, 5); });
    }

    // From the main menu's item 0 (the top left), the game for one or two
    // players, to a match in play: one player; on the set-up pages L ends the
    // pauses and A picks the character and the level, until the match starts.
    bool enter_a_match() {
        return press_until("the player-count page", key_a,
                           [](const GuestMemoryReader& m) { return on_screen(m, guest::main_menu, 2); }) &&
               press_until("the game set-up screen", key_a,
                           [](const GuestMemoryReader& m) { return on_screen(m, guest::game_setup); }) &&
               press_until("a match in play",
                           [](const GuestMemoryReader& m) {
                               const uint8_t phase = byte_of(m, guest::screen_phase);
                               const bool in_pause = on_screen(m, guest::game_setup) &&
                                                     (phase == 2 || phase == 5 || phase == 6 || phase == 10);
                               return in_pause ? key_l : key_a;
                           },
                           in_a_match, match_frames);
    }

    TempDir folder;
    GameSessionSetup setup;
    // The frames the route's earlier programs drew, counted against what the
    // route may draw in all.
    uint64_t drawn_by_earlier_runs = 0;
    // Where the game last stood while a route waited.
    std::string last_seen = "boot";
    // The route's last presses, oldest first, and the count of all it made.
    std::vector<PressRecord> presses;
    int presses_made = 0;
    // Set, the test taps as a player does (see tap): from when, the taps
    // made, and whether the route's presses are such taps.
    std::optional<PlayerCadence> cadence;
    std::chrono::steady_clock::time_point first_tap;
    int taps_made = 0;
    bool route_taps = false;
    std::optional<GameSession> game;
    FrameOnScreen frame_on_screen;
    // Destroyed first: it watches the session.
    std::optional<FrameListWatch> lists;
};

// The attract demo's match in play: its own other screen, the match screen
// in the demo's play phase, both computer players in the round.
bool in_attract_demo(const GuestMemoryReader& m) {
    return on_screen(m, guest::demo_match_screen, guest::demo_play_phase) &&
           m.u8(guest::screen_id) == guest::match_screen && m.u8(guest::players[0] + guest::play_state) == 1 &&
           m.u8(guest::players[1] + guest::play_state) == 1;
}

// Both parts of the title's music play.
bool title_music_playing(const GuestMemoryReader& m) {
    return m.u32(guest::music_state) == 3u &&
           m.u32(guest::music_state + 0x0C) == cartridge::audio::music_part_a(title_music);
}

// The one failure that a step of a route which did not get through reports.
std::string only_failure(const std::function<bool()>& step) {
    ::testing::TestPartResultArray failures;
    bool through = true;
    {
        const ::testing::ScopedFakeTestPartResultReporter intercept(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        through = step();
    }
    EXPECT_FALSE(through);
    EXPECT_EQ(failures.size(), 1);
    return failures.size() == 0 ? std::string() : failures.GetTestPartResult(0).message();
}

// The program these routes run prints its probe's line before its main.
// With the reader of its output gone (zbc image | true) that line, like any
// other, is lost and ends nothing: the program goes on as the shipped one
// does, to its data folder and here to the end of a start without a ROM,
// instead of dying of SIGPIPE.
TEST(CartridgeProgram, WithItsOutputsReaderGoneTheProbesLineEndsNothing) {
    TempDir folder;
    ChildLaunch launch;
    launch.program = ZBC_CARTRIDGE_PROGRAM_PATH;
    launch.working_directory = folder.path();
    launch.set_environment = {{"ZBC_DATA_DIR", (folder / "data").string()}};
    launch.standard_output_unread = true;
    ChildProcess child{launch};
    ASSERT_TRUE(child.started());
    EXPECT_EQ(child.wait_for_exit(hang_guard), std::optional<int>(1)) << child.output();
    EXPECT_EQ(child.output(), "No valid ROM found for Zorvane Blokko Crucibles (USA). Please provide the ROM path.\n");
    EXPECT_TRUE(std::filesystem::is_directory(folder / "data"));
}

// A moment that never comes ends the route's wait for it, with the reason:
// once the game has drawn the frames the wait allows, whether the route
// waits or presses a key meanwhile; once the game has drawn nothing for the
// session's stall limit; or once the program has ended, named with its
// status and the line in which it said why it quit. A moment that comes ends
// the presses for it at once, the press under way included.
TEST_F(WholeGame, TheWaitsEndOnceTheirMomentComesOrSayWhyItNeverCame) {
    ASSERT_TRUE(start());
    const auto never = [](const GuestMemoryReader&) { return false; };
    // Fewer than a press is held for when the game does not see it (the
    // draw task counts no frames during the notice, where this runs), so
    // that the presses use up what the wait allows.
    constexpr uint64_t allowed = 30;
    static_assert(allowed < GameSession::press_frame_limit);
    const std::string not_reached = "the game did not reach a moment that never comes (";
    // Frames the program may draw on while the test takes the failure in.
    constexpr uint64_t drawn_meanwhile = 60;
    // A moment that has come ends the presses: none is made once it has come,
    // and a key down when it comes is let go at once, not after the frames a
    // press is held for (the game counts none during the notice, so without
    // its moment a press here would be held for the session's limit). First,
    // while the notice lasts.
    const int made_before = presses_made;
    EXPECT_TRUE(press_until("a moment that has come", key_b, [](const GuestMemoryReader&) { return true; }));
    EXPECT_EQ(presses_made, made_before) << "a press was made after its moment had come" << press_trail();
    const auto b_read = [](const GuestMemoryReader& m) { return (m.u16(guest::pad_read).value_or(0) & button_b) != 0; };
    ASSERT_TRUE(reach("a pad read without B", [&](const GuestMemoryReader& m) { return !b_read(m); }, allowed));
    EXPECT_TRUE(press_until("the game's read of B", key_b, b_read));
    ASSERT_EQ(presses_made, made_before + 1) << press_trail();
    EXPECT_LT(presses.back().held_for, GameSession::press_frame_limit / 2)
        << "the key was held on after the game had read it" << press_trail();
    EXPECT_EQ(frames_drawn(), 0) << "the notice ended meanwhile: a press is held for four of the game's frames";

    struct Row {
        const char* name;
        std::function<bool()> step;
        const char* reason_end;
        // The step's frames, with a press waited for until its limit, twice.
        uint64_t most_drawn;
    };
    const Row rows[] = {
        {"a wait", [&] { return reach("a moment that never comes", never, allowed); },
         " frames, as many as the wait allows)", allowed},
        {"presses", [&] { return press_until("a moment that never comes", key_b, never, allowed); },
         " frames while the key was pressed)", 2 * GameSession::press_frame_limit},
        // The route's frames in all, here a few more than drawn so far, end a
        // wait that would allow many more.
        {"a wait past the route's frames in all",
         [&] {
             game->set_frames_in_all(game->frames_drawn().value_or(0) + allowed);
             const bool came = reach("a moment that never comes", never);
             game->set_frames_in_all(setup.frames_in_all);
             return came;
         },
         " frames since the program started, as many as its run allows in all)", allowed},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const uint64_t before = game->frames_drawn().value_or(0);
        const std::string message = only_failure(row.step);
        const uint64_t drawn = game->frames_drawn().value_or(0) - before;
        EXPECT_GE(drawn, allowed);
        EXPECT_LE(drawn, row.most_drawn + drawn_meanwhile);
        const size_t reason = message.find(not_reached + "the game drew ");
        ASSERT_NE(reason, std::string::npos) << message;
        EXPECT_NE(message.find(row.reason_end, reason), std::string::npos) << message;
    }

    // Stopped, the program draws nothing.
    ASSERT_EQ(kill(game->process().pid(), SIGSTOP), 0);
    game->set_stall_limit(2s);
    const auto asked = std::chrono::steady_clock::now();
    const std::string stood_still = only_failure([&] { return reach("a moment that never comes", never); });
    const auto waited = std::chrono::steady_clock::now() - asked;
    ASSERT_EQ(kill(game->process().pid(), SIGCONT), 0);
    EXPECT_NE(stood_still.find(not_reached + "the game drew no frame for 2 s)"), std::string::npos) << stood_still;
    EXPECT_GE(waited, 2s);
    // A quitting program draws nothing either, and may take its time.
    game->set_stall_limit(zbc::test::hang_guard);

    ASSERT_EQ(kill(game->process().pid(), SIGTERM), 0);
    const std::string ended = only_failure([&] { return reach("a moment that never comes", never); });
    EXPECT_NE(ended.find(not_reached + "the program ended)"), std::string::npos) << ended;
    EXPECT_NE(ended.find(" before the program ended with status 0, saying \"Quitting on SIGTERM, sent by process " +
                         std::to_string(getpid()) + " "),
              std::string::npos)
        << ended;
}

// Left alone from power-on the game shows its notice page, then the attract
// demo, whose computer match draws frames (a demo plays no music), and after
// the records screen the scripted demo, whose popup shows its picture; Start
// then brings up the title, whose music reaches SDL and is not silent.
TEST_F(WholeGame, LeftAloneTheGameShowsTheNoticeAndThenPlaysTheAttractDemo) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(reach("the notice page, shown in full", [](const GuestMemoryReader& m) {
        return m.u8(guest::mode_record) == 0 && m.u8(guest::mode_record + 1) == 2;
    }));
    check_moment({.name = "notice"});

    ASSERT_TRUE(reach("the attract demo's match", in_attract_demo));
    // The demo match draws: the game counts its frames and the window changes
    // with them. The first demo, which the picture pages leave, is a match of
    // two computers; the demo machine's script, with its popup, plays only
    // the later ones, after the demo stage's opening show (see below).
    ASSERT_TRUE(draw_frames("60 frames of the demo match", 60));
    EXPECT_TRUE(in_attract_demo(game->memory())) << where(game->memory());
    EXPECT_GE(game->x().wait_for_damage(game->window(), 30, zbc::test::hang_guard), 30);
    // The most of the game's screen the demo's unseen mask may leave out
    // where no check compares it (the pieces' pictures compare much of what
    // the pieces covered in the fixture's shots): both breathing characters'
    // rectangles (about 6,450 pixels), what the next pieces covered in their
    // boxes and the centre panel's (about 590: the empty places of their 5x5
    // grids, and their cells' edges) and what the demo's pieces covered in
    // every shot in the wells and their blur (about 780: the cells' edges,
    // and what lies under the characters), about 7,820 in runs that compared
    // 8 to 15 shots of the pieces, of a mask of 8,544 when the fixture was
    // taken. A retake whose pieces leave more out fails: a larger mask is a
    // reviewed change of this number.
    constexpr size_t attract_demo_unseen_ceiling = 8'100;
    check_moment({.name = "attract_demo",
                  .random = pieces::in_the_match,
                  .spread = 60,
                  .lasts = in_attract_demo,
                  .phased = attract_phased,
                  .settled = both_sides_at_rest,
                  .effects = faded_in_effects_over_the_wells,
                  .ends_early = EndsEarly::may,
                  .breathing = breathing_characters,
                  .pieces = well_pictures::pictures_of_the_match,
                  .unseen_reasons = pieces::unseen_reasons,
                  .unseen_ceiling = attract_demo_unseen_ceiling});

    // The cycle goes on through the records screen to the scripted demo,
    // whose popup springs open three frames into its play and stays open
    // some 55 frames, until the demo ends.
    const auto popup_shown = [](const GuestMemoryReader& m) { return in_attract_demo(m) && popup_sprung_open(m); };
    ASSERT_TRUE(reach("the scripted demo's popup, open", popup_shown));
    // The most of the game's screen the popup's unseen mask may leave out:
    // both breathing characters' rectangles alone, 6,732 pixels when the
    // fixture was taken (the pieces move under the popup). A larger mask is
    // a reviewed change of this number.
    constexpr size_t attract_popup_unseen_ceiling = 6'800;
    check_moment({.name = "attract_popup",
                  .random = pieces::in_the_match,
                  .spread = 8,
                  .lasts = popup_shown,
                  .phased = popup_phased,
                  .settled = popup_shown,
                  .effects = faded_in_effects_over_the_wells,
                  .ends_early = EndsEarly::may,
                  .breathing = breathing_characters,
                  .pieces = well_pictures::pictures_of_the_match,
                  .unseen_reasons = pieces::unseen_reasons,
                  .unseen_ceiling = attract_popup_unseen_ceiling,
                  .parts = {still_characters.area}});

    ASSERT_TRUE(press_until("the title's music", key_start, title_music_playing));
    const uint64_t audio_at_title = game->audio_bytes();
    // About two seconds of it: 48000 frames a second of two 32-bit floats.
    constexpr uint64_t two_seconds = 2 * 48000 * 2 * 4;
    ASSERT_TRUE(reach("two seconds of the title's music written by SDL", [&](const GuestMemoryReader&) {
        return game->audio_bytes() >= audio_at_title + two_seconds;
    }));
    EXPECT_TRUE(title_music_playing(game->memory())) << where(game->memory());
    EXPECT_GT(game->audio_peak(audio_at_title), 0.01f) << "the title's music as SDL wrote it is silent";

    end_with([&] { press("Escape"); });
}

// With keys the player reaches the main menu, chooses a game against the
// computer and plays it (by not playing) to its end and its result screen;
// the winner is read from the game's memory.
TEST_F(WholeGame, APlayerStartsAGameAgainstTheComputerAndItPlaysToItsResult) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(enter_main_menu());
    // The menu's pictures slide and grow into place first.
    ASSERT_TRUE(draw_frames("the main menu in place", menu_settles));
    check_moment({.name = "main_menu",
                  .random = main_menu_random,
                  .spread = menu_cycle,
                  .lasts = [](const GuestMemoryReader& m) { return on_screen(m, guest::main_menu, 5); },
                  .posed = cursor_hand});

    ASSERT_EQ(game->memory().u16(guest::menu_cursor), 0);
    ASSERT_TRUE(enter_a_match());
    // Against the computer one side is the player's; the player drops every
    // piece at once where it comes, so the player's stack tops out and the
    // computer wins. Between two computers one of them tops out.
    const bool computer[2] = {(byte_of(game->memory(), guest::players[0] + guest::flags) & 0x80) != 0,
                              (byte_of(game->memory(), guest::players[1] + guest::flags) & 0x80) != 0};
    ASSERT_TRUE(computer[0] || computer[1]) << "no computer side: " << where(game->memory());
    // The stage's opening show plays over the first seconds of the match;
    // the match is shot once it is over and its pictures have come to rest.
    ASSERT_TRUE(reach("the end of the stage's opening show",
                      [](const GuestMemoryReader& m) { return m.u8(guest::stage_intro) == 0; }, match_frames));
    ASSERT_TRUE(draw_frames("two seconds after the opening show", 120));
    ASSERT_TRUE(in_a_match(game->memory())) << where(game->memory());
    // The most of the game's screen the match's unseen mask may leave out
    // where no check compares it (the pieces' pictures compare much of what
    // the pieces covered in the fixture's shots): both breathing characters'
    // rectangles (about 6,190 pixels), what the next pieces covered in their
    // boxes and the centre panel's (about 520: the empty places of their 5x5
    // grids, and their cells' edges) and what the stacks both sides built
    // covered in the wells and their blur (about 515: the cells' edges, and
    // what lies under the characters), about 7,230 in a run, of a mask of
    // 8,721 when the fixture was taken. A retake whose pieces leave more out
    // fails: a larger mask is a reviewed change of this number.
    constexpr size_t match_in_play_unseen_ceiling = 7'500;
    check_moment({.name = "match_in_play",
                  .random = pieces::in_the_match,
                  .spread = 240,
                  .lasts = in_a_match,
                  .phased = match_phased,
                  .settled = both_sides_at_rest,
                  .effects = faded_in_effects_over_the_wells,
                  .breathing = breathing_characters,
                  .pieces = well_pictures::pictures_of_the_match,
                  .unseen_reasons = pieces::unseen_reasons,
                  .unseen_ceiling = match_in_play_unseen_ceiling});
    // The match's cells take their colours from slot buffer 2, where the
    // line-up and the story scenes left a character's animation block: the
    // cartridge's chosen palette.
    std::vector<uint16_t> cells, chosen;
    for (uint32_t i = 0; i < cartridge::cell_palette_colours; i++) {
        cells.push_back(game->memory().u16(guest::cells_palette + 2 * i).value_or(0xDEAD));
        chosen.push_back(cartridge::cell_palette_colour(i));
    }
    EXPECT_EQ(cells, chosen) << "the cells' palette in the match";

    const auto match_over = [](const GuestMemoryReader& m) { return m.u8(guest::match_outcome).value_or(0) != 0; };
    if (computer[0] && computer[1]) {
        ASSERT_TRUE(reach("the end of the match", match_over, match_frames));
    } else {
        ASSERT_TRUE(press_until("the end of the match", key_hard_drop, match_over, match_frames));
    }
    const bool lost[2] = {byte_of(game->memory(), guest::players[0] + guest::state) == guest::state_lost,
                          byte_of(game->memory(), guest::players[1] + guest::state) == guest::state_lost};
    ASSERT_NE(lost[0], lost[1]) << "exactly one side topped out: " << where(game->memory());
    const int winner = lost[0] ? 1 : 0;
    std::printf("The match was won by player %d (%s)\n", winner + 1, computer[winner] ? "computer" : "human");
    if (computer[0] != computer[1]) {
        EXPECT_TRUE(computer[winner]) << "the idle player's side won";
        EXPECT_EQ(byte_of(game->memory(), guest::match_outcome), 0x81) << "a human player topped out";
    } else {
        EXPECT_EQ(byte_of(game->memory(), guest::match_outcome), 0x01) << "a computer player topped out";
    }

    const auto on_result = [](const GuestMemoryReader& m) {
        return m.u8(guest::draw_path) == 1 && current_screen_routine(m) != guest::match_draw &&
               m.u8(guest::screen_phase) != 0;
    };
    ASSERT_TRUE(reach("the result screen", on_result));
    std::printf("The result screen: %s\n", where(game->memory()).c_str());
    ASSERT_TRUE(draw_frames("a second of the result screen", 60));
    check_moment({.name = "result", .spread = 60, .lasts = on_result});
    expect_clean_output();

    end_with([&] { game->x().request_close(game->window()); });
}

// The second route visits the options pages and changes two settings there.
// What a run keeps is the data folder: the stored ROM and the mods state,
// which a second run of the same executable reads back, starting without a
// ROM on its command line. The options themselves live in guest memory only:
// the menus change the option bytes and nothing of the game writes them to
// the settings memory, so the second run, a cold start, has the game's
// defaults again and no save has been written.
TEST_F(WholeGame, TheOptionsPagesAreVisitedAndASecondRunStartsFromWhatTheFirstStored) {
    // The route presses as a player does, each key at a moment of the
    // player's own; where the game waits for a press, the first one takes.
    tap_as_a_player(true);
    ASSERT_TRUE(start());
    ASSERT_TRUE(enter_main_menu());
    const auto choosing = [](std::initializer_list<uint16_t> items) {
        return [items](const GuestMemoryReader& m) {
            const uint16_t cursor = m.u16(guest::menu_cursor).value_or(0xFFFF);
            return on_screen(m, guest::main_menu, 5) && std::find(items.begin(), items.end(), cursor) != items.end();
        };
    };
    // Item 3 (bottom right): the options.
    ASSERT_TRUE(press_until("the main menu's item 2 or 3", key_right, choosing({2, 3}), moment_frames,
                            choosing({0, 1})));
    ASSERT_TRUE(press_until("the main menu's item 3", key_down, choosing({3}), moment_frames, choosing({2})));
    // The menu wipes its page away before the options page opens.
    ASSERT_TRUE(press_until("the main menu's choice made", key_a,
                            [](const GuestMemoryReader& m) {
                                return on_screen(m, guest::main_menu) && byte_of(m, guest::screen_phase) >= 6;
                            },
                            moment_frames, choosing({3})));
    const auto on_options = [](const GuestMemoryReader& m) { return on_screen(m, guest::main_menu, 8); };
    ASSERT_TRUE(reach("the options page", on_options));
    ASSERT_TRUE(draw_frames("the options page in place", menu_settles));
    check_moment({.name = "options", .spread = menu_cycle, .lasts = on_options});

    const auto options_row = [](uint8_t row) {
        return [row](const GuestMemoryReader& m) { return on_screen(m, guest::main_menu, 8) && m.u8(guest::menu_row) == row; };
    };
    // Row 0: one level up; row 2: the sound mode.
    const uint8_t level = byte_of(game->memory(), guest::level_setting);
    const uint8_t mono = byte_of(game->memory(), guest::sound_mono);
    const uint8_t wanted_level = level < 4 ? level + 1 : level - 1;
    ASSERT_TRUE(press_until("a level setting changed", level < 4 ? key_right : "Left",
                            [&](const GuestMemoryReader& m) { return m.u8(guest::level_setting) == wanted_level; },
                            moment_frames, options_row(0)));
    EXPECT_EQ(game->memory().u8(guest::option_block), wanted_level);
    ASSERT_TRUE(press_until("options row 1", key_down, options_row(1), moment_frames, options_row(0)));
    ASSERT_TRUE(press_until("options row 2", key_down, options_row(2), moment_frames, options_row(1)));
    ASSERT_TRUE(press_until("the sound mode changed", key_right,
                            [&](const GuestMemoryReader& m) { return m.u8(guest::sound_mono) == 1 - mono; },
                            moment_frames, options_row(2)));
    // Row 3 leads back to the main menu, once the page is wiped away.
    ASSERT_TRUE(press_until("options row 3", key_down, options_row(3), moment_frames, options_row(2)));
    ASSERT_TRUE(press_until("the options page left", key_a,
                            [](const GuestMemoryReader& m) {
                                return on_screen(m, guest::main_menu) && byte_of(m, guest::screen_phase) != 8;
                            },
                            moment_frames, options_row(3)));
    ASSERT_TRUE(reach("the main menu again",
                      [](const GuestMemoryReader& m) { return on_screen(m, guest::main_menu, 5); }));
    // B on the main menu does nothing.
    press(key_b);
    EXPECT_EQ(game->memory().u8(guest::option_block), wanted_level);
    end_with([&] { press("Escape"); });
    stop();

    const std::filesystem::path stored_rom = setup.data_directory / "zbc.n64.us.1.0.z64";
    EXPECT_EQ(read_file(stored_rom), read_file(setup.rom));
    EXPECT_TRUE(std::filesystem::exists(setup.data_directory / "mods.json"));
    EXPECT_FALSE(std::filesystem::exists(setup.data_directory / "saves" / "zbc.n64.us.1.0.bin"));

    // The second run: the ROM stored by the first, the same data folder.
    setup.rom.clear();
    ASSERT_TRUE(start());
    ASSERT_TRUE(reach("the notice page", [](const GuestMemoryReader& m) { return m.u8(guest::mode_record + 1) == 2; }));
    EXPECT_EQ(game->process().output().find("ROM accepted"), std::string::npos) << "the second run asked for a ROM";
    // The game's defaults: handicap 2, switch a on, switch b off, one win
    // needed, level rule and scope 0, switch c on, sound on, stereo, the
    // diagonal filter on.
    const uint8_t defaults[10] = {2, 1, 0, 1, 0, 0, 1, 1, 0, 1};
    for (uint32_t k = 0; k < 10; k++) {
        const uint32_t offset = k < 4 ? k : k + 0x16;
        EXPECT_EQ(game->memory().u8(guest::option_block + offset), defaults[k]) << "option byte +" << offset;
    }
    end_with([&] { game->x().request_close(game->window()); }, false);
}

// A player's taps reach the game each once, however short and whenever they
// come, on a machine whose every core is busy: the game draws a few frames a
// second there, and each of its frames spans several of its pad reads. Each
// key goes down at a moment of the test's own (see tap), and the game's
// answer is read from its memory once it has drawn four frames more: from
// fresh starts, Start leaves the attract for the title, and the title for
// the main menu; Down moves the main menu's cursor once; in a match against
// the computer, Left and Right move the falling piece one column, and Start
// pauses or resumes the match (a press taken twice would pause and resume
// it at once). The machine is busy while the test taps; the ways to the
// title and to a match, hundreds of frames, go at the machine's own pace.
TEST_F(WholeGame, EveryTapOfAPlayerReachesTheGameOnceOnABusyMachine) {
    tap_as_a_player(false);
    // Two taps a start: the notice before them takes 170 frames.
    constexpr int fresh_starts = 5;
    constexpr int cursor_taps = 20, piece_taps = 10, pause_taps = 10;

    std::optional<TapCount> title;
    for (int run = 1; run <= fresh_starts; run++) {
        ASSERT_TRUE(start());
        ASSERT_TRUE(reach("the attract's wait for Start", attract_waits_for_start));
        const BusyMachine busy{1};
        if (title) {
            start_lap(*title);
        } else {
            title = count_taps("Start on the attract and the title");
        }
        const PlayerTap to_the_title = *tap(key_start);
        answer_to();
        title->sent++;
        const bool left_the_attract = on_the_title(game->memory());
        title->taken += left_the_attract;
        EXPECT_TRUE(left_the_attract) << describe(to_the_title) << " in the attract of start " << run
                                      << ": the game did not bring up the title; it stood at "
                                      << where(game->memory()) << seed_text();
        // Where a tap was not taken, the route's press brings the game on.
        ASSERT_TRUE(press_until("the title", key_start, on_the_title));
        ASSERT_TRUE(reach("the title's picture", title_waits_for_start));
        const PlayerTap to_the_menu = *tap(key_start);
        answer_to();
        title->sent++;
        const bool left_the_title = game->memory().u8(guest::game_on) == 1;
        title->taken += left_the_title;
        EXPECT_TRUE(left_the_title) << describe(to_the_menu) << " on the title of start " << run
                                    << ": no game started; the game stood at " << where(game->memory())
                                    << seed_text();
        ASSERT_TRUE(press_until("a started game", key_start,
                                [](const GuestMemoryReader& m) { return m.u8(guest::game_on) == 1; }));
        if (run < fresh_starts) {
            end_lap(*title);
        }
    }
    print(*title);

    ASSERT_TRUE(reach("the main menu", [](const GuestMemoryReader& m) { return on_screen(m, guest::main_menu, 5); }));
    {
        const BusyMachine busy{1};
        TapCount cursor = count_taps("Down on the main menu");
        for (int n = 0; n < cursor_taps; n++) {
            uint16_t before = 0;
            const PlayerTap made =
                *tap(key_down, nullptr, [&](const GuestMemoryReader& m) { before = m.u16(guest::menu_cursor).value_or(0); });
            answer_to();
            const uint16_t after = game->memory().u16(guest::menu_cursor).value_or(0xFFFF);
            cursor.sent++;
            // Down moves between the rows of the menu's two columns: items 0
            // and 1, 2 and 3.
            cursor.taken += after == (before ^ 1);
            EXPECT_EQ(after, before ^ 1) << describe(made) << ": the cursor went from item " << before << " to "
                                         << after << "; the game stood at " << where(game->memory()) << seed_text();
        }
        print(cursor);
        ASSERT_TRUE(on_screen(game->memory(), guest::main_menu, 5)) << where(game->memory());
    }

    ASSERT_TRUE(press_until("the main menu's item 0", key_down,
                            [](const GuestMemoryReader& m) { return m.u16(guest::menu_cursor) == 0; }));
    ASSERT_TRUE(enter_a_match());
    ASSERT_TRUE(reach("the end of the stage's opening show",
                      [](const GuestMemoryReader& m) { return m.u8(guest::stage_intro) == 0; }, match_frames));
    const int human = (byte_of(game->memory(), guest::players[0] + guest::flags) & 0x80) == 0 ? 0 : 1;
    const uint32_t player = guest::players[human];
    ASSERT_EQ(byte_of(game->memory(), player + guest::flags) & 0x80, 0) << "no side is the player's: "
                                                                        << where(game->memory());
    const auto in_play = [player](const GuestMemoryReader& m) {
        return in_a_match(m) && m.u8(player + guest::state) == guest::state_piece_in_play &&
               m.u32(player + guest::piece_grounded) == 0u && m.u8(guest::pause_flag) == 0;
    };
    const auto column = [player](const GuestMemoryReader& m) {
        return int32_t(m.u32(player + guest::piece_column).value_or(0x7FFFFFFF));
    };
    const BusyMachine busy{1};
    TapCount piece = count_taps("Left and Right in a match");
    // A tap made while no piece falls freely (one landed, or came after the
    // tap) tells nothing of the tap, nor does one the game saw held for ten
    // frames or more, which its own auto-repeat moves further; the test taps
    // on until it has judged enough.
    for (int n = 0; piece.sent < piece_taps && n < 3 * piece_taps; n++) {
        if (!in_play(game->memory())) {
            ASSERT_TRUE(reach("a piece falling freely", in_play, match_frames));
        }
        const char* key = n % 2 == 0 ? "Left" : key_right;
        bool judged = true;
        int32_t before = 0;
        const PlayerTap made = *tap(key, nullptr, [&](const GuestMemoryReader& m) {
            judged = in_play(m);
            before = column(m);
        });
        answer_to([&](const GuestMemoryReader& m) { judged = judged && in_play(m); });
        if (!judged || uint16_t(made.frame_up - made.frame_down) >= 9) {
            std::printf("Not judged: %s, the piece landed or came meanwhile, or the game saw it held long\n",
                        describe(made).c_str());
            continue;
        }
        const int32_t after = column(game->memory());
        const int32_t wanted = before + (n % 2 == 0 ? -1 : 1);
        piece.sent++;
        piece.taken += after == wanted;
        EXPECT_EQ(after, wanted) << describe(made) << ": the falling piece went from column " << before << " to "
                                 << after << "; the game stood at " << where(game->memory()) << seed_text();
    }
    print(piece);
    EXPECT_EQ(piece.sent, piece_taps) << "too few taps came while a piece fell freely";

    TapCount pause = count_taps("Start in a match");
    for (int n = 0; n < pause_taps; n++) {
        ASSERT_TRUE(in_a_match(game->memory())) << "the match ended: " << where(game->memory());
        uint8_t before = 0;
        const PlayerTap made =
            *tap(key_start, nullptr, [&](const GuestMemoryReader& m) { before = byte_of(m, guest::pause_flag); });
        answer_to();
        const uint8_t after = byte_of(game->memory(), guest::pause_flag);
        pause.sent++;
        pause.taken += (after != 0) == (before == 0);
        EXPECT_EQ(after != 0, before == 0) << describe(made) << ": the match's pause flag went from " << int(before)
                                           << " to " << int(after) << " (" << (before == 0 ? "not paused" : "not resumed")
                                           << "); the game stood at " << where(game->memory()) << seed_text();
    }
    print(pause);
    end_with([&] { press("Escape"); });
}

// Left alone, the program plays its attract demo and scenes for thousands of
// frames. After the first thousand the renderer has made every target and
// pipeline the scenes need and its texture cache has reached its own limit:
// from then on what a frame takes is given back, and what the caches keep
// stays within their limits. The GPU memory the program reports and its
// resident memory at the end lie within a margin of the figures after
// warm-up (see the margins below).
TEST_F(WholeGame, LeftAloneForThousandsOfFramesTheProgramsMemoryStaysFlat) {
    // Warm-up ends at the first logged list past 1,000 frames; the run ends
    // past 3,000.
    constexpr uint64_t warm_list = 1200, last_list = 3000;
    setup.validation = false;
    ASSERT_TRUE(start());
    std::vector<MemoryMark> marks;
    for (uint64_t list = logged_list_step; list <= last_list; list += logged_list_step) {
        const std::string moment = "display list #" + std::to_string(list) + "'s GPU memory line";
        ASSERT_TRUE(reach(moment.c_str(), [&](const GuestMemoryReader&) {
            return gpu_memory_line(game->process().output(), list).has_value();
        }));
        std::optional<MemoryMark> mark = gpu_memory_line(game->process().output(), list);
        mark->resident_bytes = resident_bytes(game->process().pid());
        std::printf("%s (%s)\n", describe(*mark).c_str(), where(game->memory()).c_str());
        std::fflush(stdout);
        marks.push_back(*mark);
    }
    const MemoryMark& warm = marks[warm_list / logged_list_step - 1];
    const MemoryMark& last = marks.back();
    // The margins. Between the two marks the game draws 1,800 frames, so an
    // object kept a frame adds 1,800 allocations; one the size of the
    // screen's image (150 kB) adds 270 MB. A steady state moves much less:
    // - The scenes keep different sets of textures and images, within the
    //   texture cache's age limits: the count moves by under a hundred from
    //   scene to scene, and by a few MB.
    // - A scene seen for the first time late may still make a render target
    //   at the window's scale (a few MB each), and a new place can take one
    //   more shared block of device memory (256 MiB).
    // - The process's resident memory also holds what the CPU Vulkan driver
    //   compiles for a pipeline first used late, and the C library's heap
    //   moves by some MB.
    constexpr uint32_t allocation_margin = 300;
    constexpr uint64_t allocation_bytes_margin = 64ull << 20;
    constexpr uint64_t device_bytes_margin = 256ull << 20;
    constexpr uint64_t resident_margin = 96ull << 20;
    EXPECT_LE(last.allocations, warm.allocations + allocation_margin) << describe(warm) << "\n" << describe(last);
    EXPECT_LE(last.allocation_bytes, warm.allocation_bytes + allocation_bytes_margin) << describe(warm) << "\n" << describe(last);
    EXPECT_LE(last.device_bytes, warm.device_bytes + device_bytes_margin) << describe(warm) << "\n" << describe(last);
    EXPECT_LE(last.resident_bytes, warm.resident_bytes + resident_margin) << describe(warm) << "\n" << describe(last);
    expect_clean_output();
}

} // namespace
} // namespace zbc::test::whole_game

