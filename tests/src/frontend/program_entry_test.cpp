#include "frontend/program_entry.h"

#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "address_sanitizer.h"
#include "death.h"
#include "file_size_limit.h"
#include "frontend/address_space_limit.h"
#include "frontend/audio_output.h"
#include "frontend/file_size_limit.h"
#include "frontend/game_record.h"
#include "frontend/input.h"
#include "frontend/platform_callbacks.h"
#include "frontend/window.h"
#include "recomp/crash_safe_file.h"
#include "recomp/game.h"
#include "recomp/log_text.h"
#include "recomp/mod_context.h"
#include "recomp/mods.h"
#include "recomp/mods_state_file.h"
#include "rom_builder.h"
#include "temp_dir.h"

namespace {
// Set: locks are taken as a network file system takes them (flock(2) says so
// of NFS): an exclusive lock needs a descriptor open for writing.
std::atomic<bool> flock_needs_writing{false};
} // namespace

// In place of the C library's, for every flock of this test program.
extern "C" int flock(int fd, int operation) noexcept {
    if (flock_needs_writing && (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY) {
        errno = EBADF;
        return -1;
    }
    return static_cast<int>(syscall(SYS_flock, fd, operation));
}

namespace zbc {
namespace {

namespace fs = std::filesystem;
using recomp::RomByteOrder;
using test::RomBuilder;

TEST(RomArgument, OnlyADotAndZNOrVThen64InEitherCaseNamesARom) {
    struct Case {
        const char* argument;
        bool names_rom;
    };
    const Case cases[] = {
        {"game.z64", true},   {"GAME.Z64", true},  {"game.n64", true},  {"game.N64", true},
        {"game.v64", true},   {"game.V64", true},  {".z64", true},      {"gamez64", false},
        {"z64", false},       {"", false},         {"game.x64", false}, {"game.z65", false},
        {"game.Z6", false},   {"game.z64 ", false}, {"game.z64.txt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(is_rom_argument(c.argument), c.names_rom);
    }
}

TEST(RomArgument, TheLastRomArgumentAfterTheProgramNameWins) {
    const std::vector<std::string> two{"zbc", "first.z64", "--game", "zbc", "second.V64", "notes.txt"};
    EXPECT_EQ(find_rom_argument(two), "second.V64");
    const std::vector<std::string> program_name_only{"tools/zbc.z64", "--game", "zbc"};
    EXPECT_EQ(find_rom_argument(program_name_only), std::nullopt);
    EXPECT_EQ(find_rom_argument({}), std::nullopt);
}

TEST(GameArgument, IsAppendedOnlyWhenNoArgumentAfterTheProgramNameIsGame) {
    using Arguments = std::vector<std::string>;
    struct Case {
        const char* name;
        Arguments given;
        Arguments completed;
    };
    const Case cases[] = {
        {"no arguments", {"zbc"}, {"zbc", "--game", "zbc"}},
        {"other arguments", {"zbc", "rom.z64", "--game-mode"}, {"zbc", "rom.z64", "--game-mode", "--game", "zbc"}},
        {"game given", {"zbc", "--game", "other"}, {"zbc", "--game", "other"}},
        {"game last, without a value", {"zbc", "rom.z64", "--game"}, {"zbc", "rom.z64", "--game"}},
        {"the program name does not count", {"--game"}, {"--game", "--game", "zbc"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Arguments arguments = c.given;
        complete_game_argument(arguments);
        EXPECT_EQ(arguments, c.completed);
    }
}

// A fresh working folder (with a parent, for the candidates that start with
// "..") and a data folder, the game registered with the hash of a synthetic
// image, and the streams captured around each lookup.
class RomLookup : public testing::Test {
protected:
    RomLookup() : previous_directory_(fs::current_path()) {
        fs::create_directories(work_ / "roms");
        fs::current_path(work_);
        setenv("ZBC_DATA_DIR", data_.c_str(), 1);
        fs::create_directories(data_);
        recomp::reset_games();
        recomp::set_config_path(data_);
        recomp::register_game(make_game_record(rom_.expected_hash(), nullptr));
    }

    ~RomLookup() override {
        fs::current_path(previous_directory_);
        unsetenv("ZBC_DATA_DIR");
        recomp::reset_games();
    }

    struct Outcome {
        bool ready;
        std::string out;
        std::string err;
    };

    static Outcome lookup(const std::vector<std::string>& arguments) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const bool ready = ensure_stored_rom(arguments, game_id);
        std::string out = testing::internal::GetCapturedStdout();
        return {ready, out, testing::internal::GetCapturedStderr()};
    }

    fs::path stored_rom() const { return data_ / "zbc.n64.us.1.0.z64"; }

    test::TempDir temp_;
    fs::path work_ = temp_ / "work";
    fs::path data_ = temp_ / "data";
    RomBuilder rom_ = RomBuilder{0x2000, 1}.header_name("ZORVANE BLOKKO");
    // Same internal name, other contents: a different release.
    RomBuilder other_release_ = RomBuilder{0x2000, 2}.header_name("ZORVANE BLOKKO");

private:
    fs::path previous_directory_;
};

TEST_F(RomLookup, OfTwoRomArgumentsOnlyTheLastIsImported) {
    rom_.write("good.V64", RomByteOrder::byte_swapped);
    other_release_.write("bad.z64");

    const Outcome rejected = lookup({"zbc", "good.V64", "bad.z64"});
    EXPECT_FALSE(rejected.ready);
    EXPECT_EQ(rejected.err, "Ignored ROM argument good.V64: only the last ROM image named, bad.z64, is used\n"
                            "ROM rejected: bad.z64 (error 5)\n"
                            "bad.z64: it has the game's name but not the contents of the release this build supports: another "
                            "release, or a cut or damaged copy\n");
    EXPECT_EQ(rejected.out, "");
    EXPECT_FALSE(fs::exists(stored_rom())) << "the valid image before it is not imported";

    const Outcome accepted = lookup({"zbc", "bad.z64", "good.V64"});
    EXPECT_TRUE(accepted.ready);
    EXPECT_EQ(accepted.out, "ROM accepted and stored in " + data_.string() + "\n");
    EXPECT_EQ(accepted.err, "Ignored ROM argument bad.z64: only the last ROM image named, good.V64, is used\n");
    EXPECT_EQ(test::read_file(stored_rom()), rom_.normalised());
}

// A glob over a folder of images names them all: one line names, escaped,
// every ROM argument that is not looked at.
TEST_F(RomLookup, EveryRomArgumentButTheLastIsNamedOnOneLine) {
    rom_.write("last.z64");
    const Outcome outcome = lookup({"zbc", "first.n64", "--game", "zbc", "second\x1b[2J.Z64", "last.z64"});
    EXPECT_TRUE(outcome.ready);
    EXPECT_EQ(outcome.err, "Ignored ROM arguments first.n64, second\\x1b[2J.Z64: only the last ROM image named, "
                           "last.z64, is used\n");
}

TEST_F(RomLookup, ARejectedRomArgumentEndsTheProgramEvenWithAValidStoredRom) {
    rom_.write(stored_rom());
    test::write_file("notes.n64", "not a cartridge image");
    const Outcome outcome = lookup({"zbc", "notes.n64"});
    EXPECT_FALSE(outcome.ready);
    EXPECT_EQ(outcome.err, "ROM rejected: notes.n64 (error 2)\n"
                           "notes.n64: it is not a cartridge ROM image in any of the three byte orders\n");
}

// Beside the code the user reads why the ROM was refused; a folder, a device
// or a pipe is refused as soon as it is looked at, never read.
TEST_F(RomLookup, ARejectedRomIsExplainedInWordsBesideItsCode) {
    struct Case {
        const char* argument;
        std::function<void(const RomBuilder& rom)> make;
        std::string expected;
        // What the check of the copy already stored says first.
        std::string stored_copy_line = "";
    };
    const Case cases[] = {
        {"gone.z64", [](const RomBuilder&) {}, "(error 1)\ngone.z64: it does not exist, cannot be read or is empty\n"},
        {"empty.z64", [](const RomBuilder&) { test::write_file("empty.z64", ""); },
         "(error 1)\nempty.z64: it does not exist, cannot be read or is empty\n"},
        {"folder.z64", [](const RomBuilder&) { fs::create_directory("folder.z64"); },
         "(error 1)\nfolder.z64: it is not a regular file (a folder, a device or a pipe)\n"},
        {"x.z64", [](const RomBuilder&) { fs::create_symlink("/dev/zero", "x.z64"); },
         "(error 1)\nx.z64: it is not a regular file (a folder, a device or a pipe)\n"},
        {"fifo.v64", [](const RomBuilder&) { ASSERT_EQ(mkfifo("fifo.v64", 0600), 0); },
         "(error 1)\nfifo.v64: it is not a regular file (a folder, a device or a pipe)\n"},
        {"other.z64", [](const RomBuilder&) { RomBuilder{0x2000, 2}.header_name("OTHER GAME").write("other.z64"); },
         "(error 3)\nother.z64: it is the ROM image of another game\n"},
        // The right image that cannot be stored, with no copy of it stored
        // before, is refused, not announced as stored: the game would find no
        // ROM at its next start. The line names the folder and the system's
        // reason.
        {"unstored.z64",
         [&](const RomBuilder& rom) {
             rom.write("unstored.z64");
             fs::create_directories(stored_rom());
         },
         "(error 4)\nunstored.z64: it is the right image, but it could not be stored in the data folder " +
             data_.string() + ": Is a directory\n",
         "Could not read the stored ROM image " + stored_rom().string() +
             ": it is not a regular file. It is kept as it is\n"},
        // Half of the right image has the game's name: the hash alone cannot
        // tell it from another release.
        {"cut.z64",
         [](const RomBuilder& rom) {
             std::vector<uint8_t> image = rom.normalised();
             image.resize(image.size() / 2);
             test::write_file("cut.z64", image);
         },
         "(error 5)\ncut.z64: it has the game's name but not the contents of the release this build supports: "
         "another release, or a cut or damaged copy\n"},
        // Sparse: refused by its size before a byte is read.
        {"huge.z64",
         [](const RomBuilder& rom) {
             rom.write("huge.z64");
             fs::resize_file("huge.z64", recomp::max_rom_size + 1);
         },
         "(error 2)\nhuge.z64: it is larger than any cartridge (256 MiB)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        c.make(rom_);
        // A read that blocks on the pipe ends the test instead of hanging it.
        EXPECT_EXIT(
            {
                alarm(60);
                std::exit(ensure_stored_rom(std::vector<std::string>{"zbc", c.argument}, game_id) ? 0 : 1);
            },
            testing::ExitedWithCode(1),
            test::exact_message(c.stored_copy_line + "ROM rejected: " + c.argument + " " + c.expected));
    }
}

TEST(IgnoredArguments, AreThoseNoOptionReadsAndThatNameNoRom) {
    using Arguments = std::vector<std::string>;
    struct Case {
        Arguments given;
        Arguments ignored;
    };
    const Case cases[] = {
        {{"zbc", "game.bin"}, {"game.bin"}},
        {{"zbc", "game.z64", "notes", "--game", "zbc", "--game-mode", "mode.bin"}, {"notes"}},
        {{"zbc", "--verbose", "game.N64"}, {}},
        {{"zbc", "--game"}, {}},
        {{"game.bin"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.given));
        EXPECT_EQ(ignored_arguments(c.given), c.ignored);
    }
}

TEST_F(RomLookup, AnArgumentThatNamesNoRomIsReportedWithTheAcceptedExtensions) {
    const Outcome outcome = lookup({"zbc", "game.bin"});
    EXPECT_FALSE(outcome.ready);
    EXPECT_EQ(outcome.err,
              "Ignored argument game.bin: a ROM image's name ends in .z64, .n64 or .v64 (or .Z64, .N64, .V64)\n"
              "No valid ROM found for Zorvane Blokko Crucibles (USA). Please provide the ROM path.\n");
}

// A name the shell matched (tools/run.sh ~/roms/*.z64) may hold a sequence
// that retitles or clears the terminal: every line that names an argument
// shows its bytes escaped.
TEST_F(RomLookup, AnArgumentsControlBytesAreShownEscapedInEveryLineThatNamesIt) {
    struct Case {
        std::string argument;
        std::function<void(const RomBuilder& rom, const std::string& argument)> make;
        std::string err;
    };
    const std::string retitle = "\x1b]0;owned\x07";
    const Case cases[] = {
        {"notes" + retitle + ".txt", [](const RomBuilder&, const std::string&) {},
         "Ignored argument notes\\x1b]0;owned\\x07.txt: a ROM image's name ends in .z64, .n64 or .v64 (or .Z64, .N64, "
         ".V64)\nNo valid ROM found for Zorvane Blokko Crucibles (USA). Please provide the ROM path.\n"},
        {"other" + retitle + "\r.z64",
         [](const RomBuilder&, const std::string& argument) {
             RomBuilder{0x2000, 2}.header_name("OTHER GAME").write(argument);
         },
         "ROM rejected: other\\x1b]0;owned\\x07\\x0d.z64 (error 3)\n"
         "other\\x1b]0;owned\\x07\\x0d.z64: it is the ROM image of another game\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(recomp::log_text(c.argument));
        c.make(rom_, c.argument);
        const Outcome outcome = lookup({"zbc", c.argument});
        EXPECT_FALSE(outcome.ready);
        EXPECT_EQ(outcome.err, c.err);
    }
}

TEST_F(RomLookup, AValidStoredRomNeedsNoImportAndNoMessage) {
    rom_.write(stored_rom());
    // Found and announced if the candidates were looked at.
    rom_.write("baserom.z64");
    const Outcome outcome = lookup({"zbc"});
    EXPECT_TRUE(outcome.ready);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "");
}

TEST_F(RomLookup, RejectedCandidatesAreSkippedSilently) {
    other_release_.write("roms/Zorvane Blokko Crucibles (USA).z64");
    test::write_file("baserom.us.z64", "not a cartridge image");
    fs::create_directory("Zorvane Blokko Crucibles (USA).z64");
    rom_.write("baserom.z64", RomByteOrder::word_swapped);

    const Outcome outcome = lookup({"zbc"});
    EXPECT_TRUE(outcome.ready);
    EXPECT_EQ(outcome.out, "Automatically imported baserom.z64 into " + data_.string() + "\n");
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(test::read_file(stored_rom()), rom_.normalised());
}

TEST_F(RomLookup, TheFirstValidCandidateIsImported) {
    fs::create_directory(temp_ / "roms");
    rom_.write(temp_ / "roms" / "Zorvane Blokko Crucibles (USA).z64");
    rom_.write("baserom.z64");
    const Outcome outcome = lookup({"zbc"});
    EXPECT_TRUE(outcome.ready);
    EXPECT_EQ(outcome.out, "Automatically imported ../roms/Zorvane Blokko Crucibles (USA).z64 into " +
                               data_.string() + "\n");
}

TEST_F(RomLookup, NoValidRomAnywhereIsReported) {
    other_release_.write("baserom.z64");
    const Outcome outcome = lookup({"zbc"});
    EXPECT_FALSE(outcome.ready);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "No valid ROM found for Zorvane Blokko Crucibles (USA). Please provide the ROM path.\n");
}

// The whole of main's work, with the runtime's start replaced by a recorder.
class Program : public RomLookup {
protected:
    Program() {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // Nothing is shown: a video driver named by the user is taken as it
        // is, without a look for a display.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        // run_program registers the game itself, with the hash it is given.
        recomp::reset_games();
    }

    ~Program() override {
        reset_audio_output();
        SDL_Quit();
        // run_program put the mod system's context in place, with its save
        // thread; a death test forked later has no such thread to stop.
        recomp::mods::replace_mod_context(recomp::mods::make_empty_mod_context());
    }

    // The program with these arguments, the runtime's start replaced by start.
    int run(std::vector<std::string> arguments, bool (*start)(const recomp::Configuration&) = record_start) {
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        started_ = std::nullopt;
        return run_program(static_cast<int>(argv.size()), argv.data(),
                           {rom_.expected_hash(), game_entry_function(), start, device_memory_on_a_gpu});
    }

    // A file-size limit set here stands for a full disk: on a GPU, whose
    // memory is not in files, the start goes on under any limit.
    static bool device_memory_on_a_gpu() { return false; }

    // What the runtime's start received; argv is copied while it is valid.
    struct Started {
        recomp::Configuration config;
        std::vector<std::string> argv;
        bool argv_ends_with_null;
        // What the runtime's mod context held when the start was called; no
        // mod system context at all leaves mod_system_context false.
        bool mod_system_context = false;
        std::unordered_map<std::string, size_t> mod_game_ids;
        size_t opened_mods = 0;
    };
    static inline std::optional<Started> started_;

    static bool record_start(const recomp::Configuration& config) {
        started_ = Started{config, std::vector<std::string>(config.argv, config.argv + config.argc),
                           config.argv[config.argc] == nullptr, false, {}, 0};
        std::lock_guard lock{recomp::mods::mod_context_mutex()};
        if (auto* mods = dynamic_cast<recomp::mods::ModContext*>(&recomp::mods::mod_context())) {
            started_->mod_system_context = true;
            started_->mod_game_ids = mods->mod_game_ids;
            started_->opened_mods = mods->opened_mods.size();
        }
        return true;
    }
};

TEST_F(Program, StartsTheRuntimeWithTheCompletedCommandLineAndTheFrontEndsCallbacks) {
    const fs::path nested_data = temp_ / "nested" / "data";
    setenv("ZBC_DATA_DIR", nested_data.c_str(), 1);
    rom_.write("baserom.z64");

    testing::internal::CaptureStdout();
    const int status = run({"zbc"});
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_EQ(status, 0);
    EXPECT_TRUE(fs::is_regular_file(nested_data / "zbc.n64.us.1.0.z64")) << "the data folder is created";
    EXPECT_TRUE(out.starts_with("Automatically imported baserom.z64 into " + nested_data.string() + "\n"));
    EXPECT_TRUE(out.ends_with("[ZBC] Starting Zorvane Blokko Crucibles recompiled engine...\n"));

    ASSERT_TRUE(started_.has_value());
    const recomp::Configuration& config = started_->config;
    EXPECT_EQ(config.argc, 3);
    EXPECT_EQ(started_->argv, (std::vector<std::string>{"zbc", "--game", "zbc"}));
    EXPECT_TRUE(started_->argv_ends_with_null);
    EXPECT_EQ(recomp::version_to_string(config.project_version), "1.0.0-linux");
    EXPECT_EQ(config.window_handle, nullptr);
    EXPECT_EQ(config.rsp_callbacks.get_rsp_microcode, get_rsp_microcode);
    EXPECT_EQ(config.threads_callbacks.get_game_thread_name, make_thread_name);
    EXPECT_EQ(config.renderer_callbacks.create_render_context, frontend_create_render_context);
    EXPECT_EQ(config.renderer_callbacks.get_graphics_api_name, nullptr);
    EXPECT_NE(config.audio_callbacks.queue_samples, nullptr);
    EXPECT_NE(config.audio_callbacks.get_frames_remaining, nullptr);
    EXPECT_NE(config.audio_callbacks.set_frequency, nullptr);
    EXPECT_EQ(config.input_callbacks.get_input, get_pad_state);
    EXPECT_EQ(config.input_callbacks.get_connected_device_info, get_pad_device_info);
    EXPECT_NE(config.input_callbacks.poll_input, nullptr);
    EXPECT_NE(config.input_callbacks.set_rumble, nullptr);
    EXPECT_NE(config.gfx_callbacks.create_gfx, nullptr);
    EXPECT_NE(config.gfx_callbacks.create_window, nullptr);
    EXPECT_NE(config.gfx_callbacks.update_gfx, nullptr);
    EXPECT_EQ(config.events_callbacks.vi_callback, nullptr);
    EXPECT_EQ(config.events_callbacks.gfx_init_callback, nullptr);
    EXPECT_NE(config.error_callbacks.show_error_message, nullptr);
    const oslayer::MessageRequeueFlags& requeue = config.message_requeue_flags;
    EXPECT_EQ((std::vector<bool>{requeue.timer, requeue.sp, requeue.si, requeue.ai, requeue.vi, requeue.pi,
                                 requeue.dp}),
              (std::vector<bool>{true, true, true, false, false, false, true}));
}

TEST_F(Program, RegistersTheGameWithTheBuildsHash) {
    rom_.write(stored_rom());
    testing::internal::CaptureStdout();
    EXPECT_EQ(run({"zbc", "--game", "zbc"}), 0);
    testing::internal::GetCapturedStdout();

    const std::optional<recomp::GameRecord> record = recomp::find_game("zbc.n64.us.1.0");
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->expected_rom_hash, rom_.expected_hash());
    EXPECT_EQ(record->rom_header_name, "ZORVANE BLOKKO");
    EXPECT_EQ(record->display_name, "Zorvane Blokko Crucibles");
    EXPECT_EQ(record->mod_game_id, "zbc");
    EXPECT_EQ(record->save_type, 5);
    EXPECT_EQ(record->entry_vram, -0x7FFFFC00);
    EXPECT_EQ(record->on_init_callback, prepare_game_start);
    EXPECT_EQ(record->thread_start_callback, nullptr);
    EXPECT_FALSE(record->code_is_compressed);
    ASSERT_TRUE(started_.has_value());
    EXPECT_EQ(started_->argv, (std::vector<std::string>{"zbc", "--game", "zbc"}));
}

TEST_F(Program, TheRuntimeStartsWithTheModSystemsContextKnowingOnlyTheGame) {
    rom_.write(stored_rom());
    testing::internal::CaptureStdout();
    EXPECT_EQ(run({"zbc"}), 0);
    testing::internal::GetCapturedStdout();

    ASSERT_TRUE(started_.has_value());
    EXPECT_TRUE(started_->mod_system_context);
    EXPECT_EQ(started_->mod_game_ids, (std::unordered_map<std::string, size_t>{{"zbc", 0}}));
    EXPECT_EQ(started_->opened_mods, 0u);
}

// The program ends by quick_exit, which runs no destructors: a change to the
// mods' state that the runtime made in its last second is written to its file
// before run_program returns, not a batch window later.
bool change_the_mods_state_and_end(const recomp::Configuration&) {
    std::lock_guard lock{recomp::mods::mod_context_mutex()};
    recomp::mods::mod_context().set_mods_state_path(recomp::get_config_path() / "mods.json");
    recomp::mods::mod_context().set_latest_game_mode("the last second");
    return true;
}

TEST_F(Program, TheModsStateChangedLastIsInItsFileWhenTheProgramEnds) {
    rom_.write(stored_rom());
    testing::internal::CaptureStdout();
    EXPECT_EQ(run({"zbc"}, change_the_mods_state_and_end), 0);
    testing::internal::GetCapturedStdout();

    std::string game_mode;
    std::unordered_set<std::string> enabled;
    std::vector<std::string> order;
    ASSERT_TRUE(recomp::mods::read_mods_state_file(data_ / "mods.json", game_mode, enabled, order));
    EXPECT_EQ(game_mode, "the last second");
}

// A runtime that could not start has said why; the program then ends with
// status 1, not the 0 of a quit.
bool refuse_to_start(const recomp::Configuration&) {
    return false;
}

TEST_F(Program, ARuntimeThatCouldNotStartEndsTheProgramWithStatus1) {
    rom_.write(stored_rom());
    testing::internal::CaptureStdout();
    const int status = run({"zbc"}, refuse_to_start);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 1) << out;
}

TEST_F(Program, ARejectedRomArgumentExitsWithStatus1) {
    other_release_.write("other.z64");
    EXPECT_EXIT(std::exit(run({"zbc", "other.z64"})), testing::ExitedWithCode(1),
                test::exact_message(
                    "ROM rejected: other.z64 (error 5)\n"
                    "other.z64: it has the game's name but not the contents of the release this build "
                    "supports: another release, or a cut or damaged copy\n"));
}

// Only a quit during the start's preparations ends the program at once with
// status 0: one that comes as the program ends after a refusal (here as the
// refused ROM's run returns) leaves the refusal's status 1.
TEST_F(Program, AQuitAsTheProgramEndsAfterARefusalLeavesItsStatus1) {
    other_release_.write("other.z64");
    EXPECT_EXIT(
        {
            const int status = run({"zbc", "other.z64"});
            raise(SIGTERM);
            std::exit(status);
        },
        testing::ExitedWithCode(1), "Quitting on SIGTERM");
}

TEST_F(Program, NoValidRomExitsWithStatus1) {
    EXPECT_EXIT(std::exit(run({"zbc"})), testing::ExitedWithCode(1),
                test::exact_message(
                    "No valid ROM found for Zorvane Blokko Crucibles (USA). Please provide the ROM path.\n"));
}

// The ROM argument is given at every start; when the data folder cannot take
// the copy again (full, or something in the way of its temporary file) but
// already holds this very image, the game starts with it and says why the
// copy was not renewed.
TEST_F(Program, AStoredCopyOfTheSameImageStartsTheGameWhenItCannotBeStoredAgain) {
    const std::string taken_name_reason = std::error_code{recomp::OutputRefused::temporary_name_taken}.message();
    struct Case {
        const char* name;
        std::function<std::optional<test::FileSizeLimit>(const fs::path& stored)> make_store_fail;
        const char* reason;
    };
    // A hard limit stays for the rest of the process: the case runs in a
    // child of its own.
    const Case cases[] = {
        {"FullDisk", [](const fs::path&) { return std::optional<test::FileSizeLimit>{std::in_place, 4096, true}; },
         "File too large"},
        {"FolderInPlaceOfTheTemporaryFile",
         [](const fs::path& stored) {
             fs::create_directory(stored.string() + ".temp");
             return std::optional<test::FileSizeLimit>{};
         },
         taken_name_reason.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rom_.write(stored_rom());
        rom_.write("game.z64");
        const std::string expected_err = "ROM accepted, but it could not be stored again in " + data_.string() +
                                         ": " + c.reason +
                                         ". The copy stored there is the same image; the game starts with it\n";
        EXPECT_EXIT(
            {
                testing::internal::CaptureStdout();
                int status = -1;
                {
                    std::optional<test::FileSizeLimit> limit = c.make_store_fail(stored_rom());
                    status = run({"zbc", "game.z64"});
                }
                const std::string out = testing::internal::GetCapturedStdout();
                std::fprintf(stderr, "status %d, %s, %s, %s\n", status,
                             started_.has_value() ? "started" : "not started",
                             out.find("ROM accepted and stored") == std::string::npos ? "not stored" : "stored",
                             test::read_file(stored_rom()) == rom_.normalised() ? "copy kept" : "copy changed");
                std::_Exit(0);
            },
            testing::ExitedWithCode(0),
            test::exact_message(expected_err + "status 0, started, not stored, copy kept\n"));
        fs::remove_all(stored_rom().string() + ".temp");
    }
}

// Something at the data folder's path that is not a folder, or a file above
// it, or a symbolic link there or above it that leads nowhere or to a file:
// one line says so, with the path escaped (the default path comes from the
// working folder's name) and the link's target, and the program ends before
// it reads or stores a ROM, whether one is named or not. Nothing is made
// where the link leads.
TEST_F(Program, ADataFolderThatIsNotAFolderIsSaidInOneLineAndEndsWithStatus1) {
    const fs::path file = temp_ / "data\x1b[2J";
    test::write_file(file, "not a folder");
    const std::string shown = temp_.path().string() + "/data\\x1b[2J";
    const fs::path nowhere = temp_ / "gone" / "data";
    const fs::path link = temp_ / "link";
    fs::create_symlink(nowhere, link);
    const fs::path link_to_file = temp_ / "link to a file";
    fs::create_symlink(file, link_to_file);
    struct Case {
        const char* name;
        fs::path data_folder;
        std::string line;
    };
    const Case cases[] = {
        {"a file at the path", file,
         "The data folder " + shown + " is not a folder: something else has its name. Move that aside, or name a "
                                      "folder with ZBC_DATA_DIR.\n"},
        {"a file above the path", file / "data",
         "The data folder " + shown + "/data is not a folder: " + shown +
             ", above it, is not a folder. Move that aside, or name a folder with ZBC_DATA_DIR.\n"},
        {"a link to nowhere at the path", link,
         "The data folder " + link.string() + " cannot be made: it is a symbolic link to " + nowhere.string() +
             ", which does not exist. Create that folder, or name another data folder with ZBC_DATA_DIR.\n"},
        {"a link to nowhere above the path", link / "saves",
         "The data folder " + link.string() + "/saves cannot be made: " + link.string() +
             ", above it, is a symbolic link to " + nowhere.string() +
             ", which does not exist. Create that folder, or name another data folder with ZBC_DATA_DIR.\n"},
        {"a link to a file at the path", link_to_file,
         "The data folder " + link_to_file.string() + " is not a folder: it is a symbolic link to " + shown +
             ", which is not a folder. Move the link aside, or name a folder with ZBC_DATA_DIR.\n"},
        {"a link to a file above the path", link_to_file / "data",
         "The data folder " + link_to_file.string() + "/data is not a folder: " + link_to_file.string() +
             ", above it, is a symbolic link to " + shown +
             ", which is not a folder. Move the link aside, or name a folder with ZBC_DATA_DIR.\n"},
    };
    rom_.write("game.z64");
    for (const Case& c : cases) {
        for (const std::vector<std::string>& arguments : {std::vector<std::string>{"zbc"}, {"zbc", "game.z64"}}) {
            SCOPED_TRACE(std::string(c.name) + " with " + std::to_string(arguments.size() - 1) + " argument(s)");
            setenv("ZBC_DATA_DIR", c.data_folder.c_str(), 1);
            testing::internal::CaptureStdout();
            testing::internal::CaptureStderr();
            const int status = run(arguments);
            const std::string err = testing::internal::GetCapturedStderr();
            EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
            EXPECT_EQ(status, 1);
            EXPECT_EQ(err, c.line);
            EXPECT_FALSE(started_.has_value());
        }
    }
    EXPECT_EQ(test::read_file(file), std::vector<uint8_t>({'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'l', 'd', 'e', 'r'}));
    EXPECT_FALSE(fs::exists(temp_ / "gone"));
}

// Started from a folder that was deleted meanwhile, the program can make no
// data folder in it, whether the data folder is the default one or named by
// a relative path: one line says so, and the program ends before it reads
// or stores a ROM.
TEST_F(Program, AStartFromADeletedFolderIsSaidInOneLineAndEndsWithStatus1) {
    rom_.write(temp_ / "game.z64");
    const fs::path deleted = temp_ / "deleted";
    for (const char* data_folder : {"", "data"}) {
        SCOPED_TRACE(std::string("ZBC_DATA_DIR ") + data_folder);
        const std::string shown = *data_folder == '\0' ? "zbc_data" : data_folder;
        EXPECT_EXIT(
            {
                fs::create_directory(deleted);
                fs::current_path(deleted);
                fs::remove(deleted);
                setenv("ZBC_DATA_DIR", data_folder, 1);
                std::exit(run({"zbc", (temp_ / "game.z64").string()}));
            },
            testing::ExitedWithCode(1),
            test::exact_message("The data folder " + shown +
                                " cannot be made: the folder the program was started from no longer exists. Start "
                                "it from another folder, or name a data folder with ZBC_DATA_DIR.\n"));
    }
}

// A ZBC_DATA_DIR of only white space would make a folder whose name no line
// shows, and one that ends in a line break a folder whose name holds it: one
// line shows the value quoted and escaped and says what is wrong with it, and
// the program ends before it makes anything.
TEST_F(Program, AZbcDataDirOfWhiteSpaceOrEndingInALineBreakIsRefusedInOneLine) {
    const fs::path fresh = temp_ / "fresh";
    struct Case {
        std::string value;
        std::string line;
    };
    const std::string line_break = "\", which ends in a line break that would become part of the folder's name. "
                                   "Remove the line break, or unset ZBC_DATA_DIR.\n";
    const std::string white_space = "\", only white space, which names no folder anyone could find. Name a folder "
                                    "with it, or unset it.\n";
    const Case cases[] = {
        {"   ", "ZBC_DATA_DIR is \"   " + white_space},
        {" \t\n", "ZBC_DATA_DIR is \" \\x09\\x0a" + white_space},
        {fresh.string() + "\n", "ZBC_DATA_DIR is \"" + fresh.string() + "\\x0a" + line_break},
        {fresh.string() + "\r\n", "ZBC_DATA_DIR is \"" + fresh.string() + "\\x0d\\x0a" + line_break},
        {fresh.string() + "\r", "ZBC_DATA_DIR is \"" + fresh.string() + "\\x0d" + line_break},
    };
    rom_.write("game.z64");
    for (const Case& c : cases) {
        SCOPED_TRACE(recomp::log_text(c.value));
        setenv("ZBC_DATA_DIR", c.value.c_str(), 1);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int status = run({"zbc", "game.z64"});
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(status, 1);
        EXPECT_EQ(err, c.line);
        EXPECT_FALSE(started_.has_value());
        EXPECT_FALSE(fs::exists(c.value));
    }
    EXPECT_FALSE(fs::exists(fresh));
}

TEST_F(Program, TheDataFoldersPathIsShownEscaped) {
    const fs::path data = temp_ / "da\rta";
    setenv("ZBC_DATA_DIR", data.c_str(), 1);
    rom_.write("game.z64");
    testing::internal::CaptureStdout();
    EXPECT_EQ(run({"zbc", "game.z64"}), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ROM accepted and stored in " + temp_.path().string() + "/da\\x0dta\n"), std::string::npos)
        << out;
    EXPECT_EQ(out.find('\r'), std::string::npos) << out;
}

// A folder where nothing can be locked (locks need a descriptor open for
// writing, and something else has the lock file's name): one line says the
// folder could not be claimed, and the game starts.
TEST_F(Program, AFolderWhereNothingCanBeLockedIsSaidInOneLineAndTheGameStarts) {
    fs::create_directories(data_ / data_folder_lock_name);
    rom_.write(stored_rom());
    flock_needs_writing = true;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = run({"zbc"});
    const std::string err = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    flock_needs_writing = false;
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(started_.has_value());
    EXPECT_EQ(err, "[WARN] Could not claim the data folder " + data_.string() +
                       " (its lock file in_use.lock: Is a directory): a second copy started on it would not be "
                       "stopped.\n");
}

// A kill during a crash-safe write leaves its temporary files; the start
// removes those of the program's own files, and nothing else.
TEST_F(Program, TheStartRemovesTheTemporaryFilesOfInterruptedWrites) {
    rom_.write(stored_rom());
    const std::vector<fs::path> leftovers = {
        data_ / "zbc.n64.us.1.0.z64.temp",
        data_ / "mods.json.temp",
        data_ / "mods.json.bak.temp",
        data_ / "mod_config" / "some_mod.json.temp",
        data_ / "mod_config" / "some_mod.json.bak.temp",
        data_ / "saves" / "zbc.n64.us.1.0.bin.temp",
        data_ / "saves" / "some_mod" / "slot.bin.bak.temp",
    };
    const std::vector<fs::path> kept = {
        data_ / "mods.json",
        data_ / "mods.json.bak",
        data_ / "notes.temp",
        data_ / "mod_config" / "some_mod.json",
        data_ / "mod_config" / "readme.txt.temp",
        data_ / "saves" / "zbc.n64.us.1.0.bin.bak",
        data_ / "mods" / "package.json.temp",
    };
    for (const auto& files : {leftovers, kept}) {
        for (const fs::path& path : files) {
            fs::create_directories(path.parent_path());
            test::write_file(path, "leftover " + path.filename().string());
        }
    }
    // A folder of such a name is not the program's.
    fs::create_directories(data_ / "saves" / "folder.bin.temp");

    testing::internal::CaptureStdout();
    EXPECT_EQ(run({"zbc"}), 0);
    testing::internal::GetCapturedStdout();

    for (const fs::path& path : leftovers) {
        EXPECT_FALSE(fs::exists(path)) << path;
    }
    for (const fs::path& path : kept) {
        EXPECT_TRUE(fs::exists(path)) << path;
    }
    EXPECT_TRUE(fs::is_directory(data_ / "saves" / "folder.bin.temp"));
    EXPECT_EQ(test::read_file(stored_rom()), rom_.normalised());
}

// The program keeps its own threads at the priority it started at or above,
// whoever asks (the CPU Vulkan driver asks for its cache writer); other
// processes are lowered as asked. The nice values are steps from the one the
// tests started at, so that a niced test command runs the same cases. Each
// case runs in a child process of its own, so that a thread it lowers cannot
// slow the rest of the tests.
struct PriorityRequest {
    const char* target;
    int asked;
    int result;
    int nice_after;
};

TEST(ProgramThreadPriority, OwnThreadsAreNotLoweredBelowTheStartingPriorityOtherProcessesAre) {
    const PriorityRequest cases[] = {
        {"another thread", 19, -1, 0},
        {"the calling thread", 7, -1, 0},
        {"the process", 12, -1, 0},
        {"another thread", 1, -1, 0},
        {"another thread", 0, 0, 0},
        {"a child process", 17, 0, 17},
    };
    const int starting_nice = getpriority(PRIO_PROCESS, 0);
    for (const PriorityRequest& request : cases) {
        // The kernel takes a request beyond the lowest priority as the lowest.
        const int asked = starting_nice + request.asked;
        const int expected_nice = std::min(starting_nice + request.nice_after, 19);
        SCOPED_TRACE(std::string(request.target) + " asked for nice " + std::to_string(asked) + ", started at " +
                     std::to_string(starting_nice));
        const pid_t tester = fork();
        ASSERT_GE(tester, 0);
        if (tester == 0) {
            // 1 a wrong result, 2 a wrong nice value afterwards.
            const std::string target = request.target;
            std::atomic<pid_t> other{0};
            std::atomic<bool> done{false};
            std::thread thread{[&] {
                other = gettid();
                while (!done) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }};
            pid_t child = -1;
            id_t who = 0;
            if (target == "another thread") {
                while (other == 0) {
                    std::this_thread::yield();
                }
                who = static_cast<id_t>(other.load());
            } else if (target == "the process") {
                who = static_cast<id_t>(getpid());
            } else if (target == "a child process") {
                child = fork();
                if (child == 0) {
                    pause();
                    _exit(0);
                }
                who = static_cast<id_t>(child);
            }
            const int result = setpriority(PRIO_PROCESS, who, asked);
            errno = 0;
            const int nice_after = getpriority(PRIO_PROCESS, who);
            int code = 0;
            if (result != request.result) {
                code = 1;
            } else if (nice_after != expected_nice || errno != 0) {
                code = 2;
            }
            if (child > 0) {
                kill(child, SIGKILL);
                waitpid(child, nullptr, 0);
            }
            done = true;
            thread.join();
            _exit(code);
        }
        int status = -1;
        ASSERT_EQ(waitpid(tester, &status, 0), tester);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the request's result, 2: the nice value afterwards";
    }
}

struct RendererFileRoomCase {
    const char* name;
    rlim_t soft;
    rlim_t hard;
    // Whether the device the renderer chooses keeps its memory in files.
    bool device_memory_in_files;
    // The exit status and standard error of a process that set the limits,
    // made room and printed its soft limit.
    int status;
    const char* output;
};

bool memory_in_files() {
    return true;
}

bool memory_on_a_gpu() {
    return false;
}

// Sets the limits, makes room, prints the soft limit then in force and ends
// with status 0 when there was room, 1 when not.
[[noreturn]] void make_room_under(rlim_t soft, rlim_t hard, bool device_memory_in_files) {
    rlimit limit{};
    limit.rlim_cur = soft;
    limit.rlim_max = hard;
    setrlimit(RLIMIT_FSIZE, &limit);
    const bool room = make_room_for_the_renderers_files(device_memory_in_files ? memory_in_files : memory_on_a_gpu);
    getrlimit(RLIMIT_FSIZE, &limit);
    const std::string soft_after = limit.rlim_cur == RLIM_INFINITY ? "unlimited" : std::to_string(limit.rlim_cur);
    std::fprintf(stderr, "soft %s\n", soft_after.c_str());
    std::_Exit(room ? 0 : 1);
}

// The CPU Vulkan driver keeps the renderer's device memory in one file: a
// soft file-size limit below the renderer's need is raised to the hard one, a
// large enough soft limit is left as the user set it, and a hard limit below
// the need ends the start with one line naming it, only on a device that
// keeps its memory in files. The need is 640 MiB.
TEST(RendererFileRoom, ASoftLimitIsRaisedToTheHardOneAndAHardLimitBelowTheNeedEndsTheStartOnTheCpuDriver) {
    constexpr rlim_t mib = 1 << 20;
    auto refusal = [](const char* limit_kib) {
        return std::string("The file-size limit (ulimit -f) is ") + limit_kib +
               " KiB, and the renderer needs 655388 KiB of device memory, which the CPU Vulkan driver keeps in one "
               "file. Raise the limit (ulimit -f unlimited) and start again.\n";
    };
    const std::string small_refused = refusal("8192") + "soft 4194304\n";
    const std::string near_refused = refusal("655384") + "soft 4194304\n";
    const RendererFileRoomCase cases[] = {
        {"a small soft limit under no hard one", 4 * mib, RLIM_INFINITY, true, 0, "soft unlimited\n"},
        {"a small soft limit under a large hard one", 4 * mib, 2048 * mib, true, 0, "soft 2147483648\n"},
        {"a soft limit large enough", 1536 * mib, RLIM_INFINITY, true, 0, "soft 1610612736\n"},
        {"a hard limit at the need", 4 * mib, 671117312, true, 0, "soft 671117312\n"},
        {"a small hard limit", 4 * mib, 8 * mib, true, 1, small_refused.c_str()},
        {"a hard limit a page below the need", 4 * mib, 671117312 - 4096, true, 1, near_refused.c_str()},
        {"a small hard limit on a GPU", 4 * mib, 8 * mib, false, 0, "soft 8388608\n"},
    };
    for (const RendererFileRoomCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(make_room_under(c.soft, c.hard, c.device_memory_in_files), testing::ExitedWithCode(c.status),
                    test::exact_message(c.output));
    }
}

struct AddressSpaceRoomCase {
    const char* name;
    rlim_t soft;
    rlim_t hard;
    // The exit status and standard error of a process that set the limits,
    // made room and printed its soft limit.
    int status;
    std::string output;
};

// Sets the address-space limits, makes room for a program on 8 processors,
// prints the soft limit then in force and ends with status 0 when there was
// room, 1 when not.
[[noreturn]] void make_address_space_room_under(rlim_t soft, rlim_t hard) {
    rlimit limit{};
    limit.rlim_cur = soft;
    limit.rlim_max = hard;
    setrlimit(RLIMIT_AS, &limit);
    const bool room = make_room_for_the_programs_address_space(8);
    getrlimit(RLIMIT_AS, &limit);
    const std::string soft_after = limit.rlim_cur == RLIM_INFINITY ? "unlimited" : std::to_string(limit.rlim_cur);
    std::fprintf(stderr, "soft %s\n", soft_after.c_str());
    std::_Exit(room ? 0 : 1);
}

// A soft address-space limit (ulimit -v) below the program's need is raised
// to the hard one, a large enough soft limit is left as the user set it, and
// a hard limit below the need ends the start with one line naming the limit
// and the need.
TEST(ProgramAddressSpaceRoom, ASoftLimitIsRaisedToTheHardOneAndAHardLimitBelowTheNeedEndsTheStart) {
#if ZBC_TEST_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer maps terabytes of shadow memory, which no address-space limit lets a "
                    "process work with";
#endif
    constexpr rlim_t gib = 1 << 30;
    const rlim_t need = program_address_space_need(8);
    auto refusal = [need](rlim_t limit) {
        return "The address-space limit (ulimit -v) is " + std::to_string(limit / 1024) + " KiB, and the program " +
               "needs " + std::to_string(need / 1024) + " KiB of address space: 4 GiB for the game's memory, the " +
               "rest for the renderer and its Vulkan driver. Raise the limit (ulimit -v unlimited) and start " +
               "again.\n";
    };
    const AddressSpaceRoomCase cases[] = {
        {"a small soft limit under no hard one", 2 * gib, RLIM_INFINITY, 0, "soft unlimited\n"},
        {"a small soft limit under a hard one at the need", 2 * gib, need, 0, "soft " + std::to_string(need) + "\n"},
        {"a soft limit at the need", need, RLIM_INFINITY, 0, "soft " + std::to_string(need) + "\n"},
        {"a hard limit of 4.5 GiB", 2 * gib, 9 * gib / 2, 1, refusal(9 * gib / 2) + "soft 2147483648\n"},
        {"a hard limit a page below the need", 2 * gib, need - 4096, 1, refusal(need - 4096) + "soft 2147483648\n"},
    };
    for (const AddressSpaceRoomCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(make_address_space_room_under(c.soft, c.hard), testing::ExitedWithCode(c.status),
                    test::exact_message(c.output));
    }
}

// The driver starts a thread for each processor the program may run on, and
// the need grows with them: a program held to two processors needs the
// address space of two, whatever the machine has. A hard limit a page below
// that ends the start with the line naming the need; one at the need starts
// the game.
TEST_F(Program, TheAddressSpaceNeedCountsTheProcessorsTheProgramMayRunOn) {
#if ZBC_TEST_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer maps terabytes of shadow memory, which no address-space limit lets a "
                    "process work with";
#endif
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof(allowed), &allowed), 0);
    if (CPU_COUNT(&allowed) < 2) {
        GTEST_SKIP() << "the test runs on one processor";
    }
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&two) < 2; cpu++) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &two);
        }
    }
    const rlim_t need = program_address_space_need(2);
    rom_.write(stored_rom());
    struct Case {
        const char* name;
        rlim_t hard_limit;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {"a page below the need", need - 4096, 1,
         "The address-space limit (ulimit -v) is " + std::to_string((need - 4096) / 1024) +
             " KiB, and the program needs " + std::to_string(need / 1024) +
             " KiB of address space: 4 GiB for the game's memory, the rest for the renderer and its Vulkan driver. "
             "Raise the limit (ulimit -v unlimited) and start again.\n"},
        {"at the need", need, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                sched_setaffinity(0, sizeof(two), &two);
                rlimit limit{};
                limit.rlim_cur = c.hard_limit;
                limit.rlim_max = c.hard_limit;
                setrlimit(RLIMIT_AS, &limit);
                testing::internal::CaptureStdout();
                const int status = run({"zbc"});
                testing::internal::GetCapturedStdout();
                std::_Exit(status);
            },
            testing::ExitedWithCode(c.status), test::exact_message(c.err));
    }
}

// The line a quit signal writes, once however many signals come, naming the
// sender by its pid and its name with every control byte shown as '?': a
// process may name itself anything. Here the signals come from the process
// itself, named by the case, each delivered before the next is sent.
TEST(QuitSignalLine, IsWrittenOnceForRepeatedSignalsAndShowsTheSendersNameEscaped) {
    struct Case {
        const char* name;
        const char* process_name;
        std::vector<int> signals;
        std::string shown_name;
        const char* first_signal;
    };
    const Case cases[] = {
        {"a SIGTERM, another and a SIGINT", "zbc sender", {SIGTERM, SIGTERM, SIGINT}, "zbc sender", "SIGTERM"},
        {"a name with control bytes", "zbc\x1b]0;x\x07\t\x7f", {SIGINT}, "zbc?]0;x???", "SIGINT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name_pattern = test::exact_message(c.shown_name);
        EXPECT_EXIT(
            {
                install_quit_signal_handlers();
                prctl(PR_SET_NAME, c.process_name, 0, 0, 0);
                for (const int signal_number : c.signals) {
                    // To this thread: delivered before raise returns.
                    raise(signal_number);
                }
                std::_Exit(quit_signal_received() ? 0 : 2);
            },
            testing::ExitedWithCode(0),
            std::string("^Quitting on ") + c.first_signal + ", sent by process [0-9]+ \\(" +
                name_pattern.substr(1, name_pattern.size() - 2) + "\\)\\.\n$");
    }
}

// Generous: a claim makes a handful of system calls, and never waits.
constexpr int claim_limit_seconds = 60;

// A child process that takes its locks on the data folder and holds them
// until it is killed; the pipe says when they are taken. One that has not
// taken them within the claim limit waits for something, and fails the test.
class LockHolder {
public:
    explicit LockHolder(const std::function<void()>& take) {
        int ready[2];
        EXPECT_EQ(pipe(ready), 0);
        pid_ = fork();
        if (pid_ == 0) {
            take();
            const char taken = 1;
            [[maybe_unused]] const ssize_t written = write(ready[1], &taken, 1);
            pause();
            _exit(0);
        }
        close(ready[1]);
        pollfd answer{ready[0], POLLIN, 0};
        int polled;
        do {
            polled = poll(&answer, 1, claim_limit_seconds * 1000);
        } while (polled < 0 && errno == EINTR);
        char taken = 0;
        taken_ = polled == 1 && read(ready[0], &taken, 1) == 1;
        if (!taken_) {
            ADD_FAILURE() << "the first copy had not taken its locks within " << claim_limit_seconds
                          << " s: its claim waits";
        }
        close(ready[0]);
    }
    ~LockHolder() { end(); }
    bool taken() const { return taken_; }
    void end() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    bool taken_ = false;
};

// The outcome of a claim made by a child process of its own, as a second
// copy of the program makes it.
// A claim never waits: one that has not ended within a generous limit waits
// for the lock, and is reported as the outcome -1.
DataFolderClaim::Outcome claim_in_a_child(const fs::path& folder) {
    const pid_t child = fork();
    if (child == 0) {
        _exit(static_cast<int>(claim_data_folder(folder).outcome));
    }
    int status = -1;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(claim_limit_seconds);
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > give_up) {
            ADD_FAILURE() << "the claim did not end within " << claim_limit_seconds
                          << " s: it waits for the lock or on the lock file";
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return static_cast<DataFolderClaim::Outcome>(-1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return static_cast<DataFolderClaim::Outcome>(WEXITSTATUS(status));
}

// The one lock of a copy that could take only the lock file's: a record lock
// on the file, open for writing.
void lock_only_the_file(const fs::path& folder) {
    const int fd = ::open((folder / data_folder_lock_name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    struct flock whole_file {};
    whole_file.l_type = F_WRLCK;
    whole_file.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(fd, F_SETLK, &whole_file), 0);
}

// The one lock of a copy that could take only the folder's.
void lock_only_the_folder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
}

struct DataFolderClaimCase {
    const char* name;
    // Locks as a network file system takes them.
    bool locks_need_writing;
    // What stands at the lock file's name before the first copy starts: a
    // regular file, made by the claim, or something else put there (a
    // symbolic link leads out of the folder, to where nothing is).
    fs::file_type at_lock_name;
    // What the first copy locked.
    std::function<void(const fs::path& folder)> first;
};

// A second claim of a folder that a copy holds is refused, whichever of the
// two locks that copy could take: on a network file system only the lock
// file, opened for writing, can be locked; where something else has its
// name only the folder. A pipe there is neither waited on nor used, and a link
// is not followed: nothing is made where it leads. The lock goes with the copy
// that held it, and the lock file stays, empty.
TEST(DataFolderClaim, ASecondClaimIsRefusedWhicheverLockTheFirstCopyCouldTakeAndTheLockGoesWithIt) {
    const auto claim = [](const fs::path& folder) { claim_data_folder(folder); };
    const DataFolderClaimCase cases[] = {
        {"a local file system", false, fs::file_type::regular, claim},
        {"locks that need a descriptor open for writing", true, fs::file_type::regular, claim},
        {"a folder in place of the lock file", false, fs::file_type::directory, claim},
        {"a pipe in place of the lock file", false, fs::file_type::fifo, claim},
        {"a symbolic link in place of the lock file", false, fs::file_type::symlink, claim},
        {"a copy that locked only the lock file", false, fs::file_type::regular, lock_only_the_file},
        {"a copy that locked only the folder", false, fs::file_type::regular, lock_only_the_folder},
    };
    for (const DataFolderClaimCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir folder;
        test::TempDir outside;
        const fs::path lock_file = folder / data_folder_lock_name;
        const fs::path link_target = outside / "made through the link";
        if (c.at_lock_name == fs::file_type::symlink) {
            fs::create_symlink(link_target, lock_file);
        } else if (c.at_lock_name == fs::file_type::directory) {
            fs::create_directories(lock_file);
        } else if (c.at_lock_name == fs::file_type::fifo) {
            ASSERT_EQ(mkfifo(lock_file.c_str(), 0600), 0);
        }
        flock_needs_writing = c.locks_need_writing;
        LockHolder first{[&] { c.first(folder.path()); }};
        ASSERT_TRUE(first.taken());
        ASSERT_EQ(claim_in_a_child(folder.path()), DataFolderClaim::Outcome::held);
        first.end();
        EXPECT_EQ(claim_in_a_child(folder.path()), DataFolderClaim::Outcome::claimed);
        flock_needs_writing = false;
        EXPECT_EQ(fs::symlink_status(lock_file).type(), c.at_lock_name);
        if (c.at_lock_name == fs::file_type::regular) {
            EXPECT_EQ(fs::file_size(lock_file), 0u);
        }
        EXPECT_FALSE(fs::exists(fs::symlink_status(link_target))) << "made through the link";
    }
}

// How many of this process's descriptors lead to path.
int descriptors_of(const fs::path& path) {
    int count = 0;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd", error)) {
        count += fs::read_symlink(entry.path(), error) == path ? 1 : 0;
    }
    return count;
}

// A claim, then a file opened, then a fork, in a process of its own: what the
// forked child holds of the folder and of that file, on standard error.
[[noreturn]] void claim_open_and_fork(const fs::path& folder) {
    claim_data_folder(folder);
    const fs::path other_file = folder / "other_file";
    const int other = ::open(other_file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    const pid_t child = fork();
    if (child == 0) {
        std::fprintf(stderr, "the folder %d time(s), the other file %s\n", descriptors_of(folder),
                     ::fcntl(other, F_GETFD) != -1 ? "open" : "closed");
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    std::_Exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

// A child forked after the claim (as a library forks one to run a helper)
// holds no descriptor of the folder, whose lock would go with it, and keeps
// every other descriptor: also where the folder could not be locked, and the
// descriptor the claim opened for it was closed and its number taken again.
TEST(DataFolderClaim, AForkedChildHoldsNoDescriptorOfTheFolderAndKeepsEveryOther) {
    for (const bool locks_need_writing : {false, true}) {
        SCOPED_TRACE(locks_need_writing ? "locks that need a descriptor open for writing" : "a local file system");
        test::TempDir folder;
        flock_needs_writing = locks_need_writing;
        EXPECT_EXIT(claim_open_and_fork(folder.path()), testing::ExitedWithCode(0),
                    test::exact_message("the folder 0 time(s), the other file open\n"));
        flock_needs_writing = false;
    }
}

} // namespace
} // namespace zbc
