#include "frontend/program_entry.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "frontend/address_space_limit.h"
#include "frontend/file_size_limit.h"
#include "frontend/game_record.h"
#include "frontend/platform_callbacks.h"
#include "frontend/session_bus.h"
#include "frontend/window.h"
#include "recomp/game.h"
#include "recomp/interrupted_writes.h"
#include "recomp/log_text.h"
#include "recomp/mod_context.h"
#include "recomp/mods.h"
#include "recomp/rom_import.h"
#include "recomp/start.h"

// The CPU Vulkan driver puts its shader-cache writer at the lowest priority
// (nice 19). A process ends only once each of its threads has run once more
// after the kill, and at nice 19 on a machine whose cores are all busy that
// run waits seconds: the quit would wait for the one thread that matters
// least, and a thread cannot be raised again without privileges. So the
// process refuses to lower any of its own threads below the priority it was
// started at (normal for a program started niced is its starting nice value);
// every other request goes to the kernel as it is. The program exports this
// definition, which the driver's calls then reach in place of the C
// library's.
namespace {
// Read while the program loads, before any thread of its own can have asked.
const int starting_nice = getpriority(PRIO_PROCESS, 0);
} // namespace

extern "C" int setpriority(__priority_which_t which, id_t who, int priority) noexcept {
    const pid_t process = getpid();
    if (which == PRIO_PROCESS && priority > starting_nice &&
        (who == 0 || static_cast<pid_t>(who) == process || syscall(SYS_tgkill, process, who, 0) == 0)) {
        errno = EPERM;
        return -1;
    }
    return static_cast<int>(syscall(SYS_setpriority, which, who, priority));
}

namespace zbc {

namespace {

constexpr const char* game_argument = "--game";
constexpr const char* game_mode_argument = "--game-mode";

// Why a ROM was refused, by import result code.
constexpr std::array<const char*, 7> rom_rejection_reasons = {
    "it was accepted",
    "it does not exist, cannot be read or is empty",
    "it is not a cartridge ROM image in any of the three byte orders",
    "it is the ROM image of another game",
    "it is the right image, but it could not be stored in the data folder",
    // A cut or damaged copy of this release has the same name too: the hash
    // alone cannot tell it from another release.
    "it has the game's name but not the contents of the release this build supports: another release, or a "
    "cut or damaged copy",
    "the game is not registered",
};

// Per event kind (timer, SP, SI, AI, VI, PI, DP): whether a message that finds
// the game's queue full is retried (true) or dropped.
constexpr oslayer::MessageRequeueFlags message_requeue_flags{true, true, true, false, false, false, true};

std::span<const std::string> after_program_name(std::span<const std::string> arguments) {
    return arguments.empty() ? arguments : arguments.subspan(1);
}

// The data folder's path as lines show it: its default comes from the working
// folder's name, which may hold any byte.
std::string data_folder_text() {
    return recomp::log_text(resolve_data_directory().string());
}

recomp::Configuration make_configuration(std::vector<char*>& argv, const FrontendCallbacks& callbacks) {
    recomp::Configuration config;
    // argv keeps the C convention of a null entry after the last argument.
    config.argc = static_cast<int32_t>(argv.size() - 1);
    config.argv = argv.data();
    config.project_version = project_version();
    config.window_handle = nullptr;
    config.rsp_callbacks = {get_rsp_microcode};
    config.renderer_callbacks = callbacks.renderer;
    config.audio_callbacks = callbacks.audio;
    config.input_callbacks = callbacks.input;
    config.gfx_callbacks = callbacks.gfx;
    config.events_callbacks = callbacks.events;
    config.error_callbacks = callbacks.error;
    config.threads_callbacks = {make_thread_name};
    config.message_requeue_flags = message_requeue_flags;
    return config;
}

} // namespace

bool is_rom_argument(std::string_view argument) {
    if (argument.size() < 4) {
        return false;
    }
    const std::string_view suffix = argument.substr(argument.size() - 4);
    const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(suffix[1])));
    return suffix[0] == '.' && (letter == 'z' || letter == 'n' || letter == 'v') && suffix.substr(2) == "64";
}

std::optional<std::string> find_rom_argument(std::span<const std::string> arguments) {
    std::optional<std::string> found;
    for (const std::string& argument : after_program_name(arguments)) {
        if (is_rom_argument(argument)) {
            found = argument;
        }
    }
    return found;
}

std::vector<std::string> dropped_rom_arguments(std::span<const std::string> arguments) {
    std::vector<std::string> named;
    for (const std::string& argument : after_program_name(arguments)) {
        if (is_rom_argument(argument)) {
            named.push_back(argument);
        }
    }
    if (!named.empty()) {
        named.pop_back();
    }
    return named;
}

std::vector<std::string> ignored_arguments(std::span<const std::string> arguments) {
    std::vector<std::string> ignored;
    const std::span<const std::string> given = after_program_name(arguments);
    for (size_t i = 0; i < given.size(); i++) {
        const std::string& argument = given[i];
        if (argument == game_argument || argument == game_mode_argument) {
            i++;
        } else if (!argument.starts_with('-') && !is_rom_argument(argument)) {
            ignored.push_back(argument);
        }
    }
    return ignored;
}

std::string rom_rejection_reason(const std::string& path, recomp::RomImportResult result,
                                 const std::error_code& store_error) {
    const size_t code = static_cast<size_t>(result);
    // The import does not say which of a code's refusals it was: the file's
    // kind and size do.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (result == recomp::RomImportResult::no_data && std::filesystem::exists(status) &&
        !std::filesystem::is_regular_file(status)) {
        return "it is not a regular file (a folder, a device or a pipe)";
    }
    if (result == recomp::RomImportResult::not_a_rom && std::filesystem::is_regular_file(status) &&
        std::filesystem::file_size(path, error) > recomp::max_rom_size && !error) {
        return "it is larger than any cartridge (" + std::to_string(recomp::max_rom_size >> 20) + " MiB)";
    }
    if (result == recomp::RomImportResult::store_failed) {
        return std::string(rom_rejection_reasons[code]) + " " + data_folder_text() + ": " +
               (store_error ? store_error.message() : "unknown reason");
    }
    return code < rom_rejection_reasons.size() ? rom_rejection_reasons[code] : "unknown reason";
}

namespace {

// The stored copy is read and hashed again: it counts only when it is still
// the image this build expects.
bool stored_copy_is_valid(const std::string& game_id) {
    const std::optional<recomp::GameRecord> record = recomp::find_game(game_id);
    return record && recomp::check_stored_rom(*record);
}

} // namespace

bool ensure_stored_rom(std::span<const std::string> arguments, const std::string& game_id) {
    // An argument that names no ROM (a typo, or an image with another
    // extension) would otherwise vanish, and the program then asks for a ROM
    // it was given. Arguments are shown escaped: a name the shell matched (a
    // glob over a folder of images) may hold bytes that a terminal acts on.
    for (const std::string& argument : ignored_arguments(arguments)) {
        std::fprintf(stderr,
                     "Ignored argument %s: a ROM image's name ends in .z64, .n64 or .v64 (or .Z64, .N64, .V64)\n",
                     recomp::log_text(argument).c_str());
    }
    const std::optional<std::string> rom = find_rom_argument(arguments);
    // A glob that matched several images, or an old image named before the
    // new one: the user learns which were not looked at.
    if (const std::vector<std::string> dropped = dropped_rom_arguments(arguments); !dropped.empty()) {
        std::string names;
        for (const std::string& argument : dropped) {
            names += (names.empty() ? "" : ", ") + recomp::log_text(argument);
        }
        std::fprintf(stderr, "Ignored ROM argument%s %s: only the last ROM image named, %s, is used\n",
                     dropped.size() == 1 ? "" : "s", names.c_str(), recomp::log_text(*rom).c_str());
    }
    if (rom) {
        std::error_code store_error;
        const recomp::RomImportResult result = recomp::import_rom_for_game(*rom, game_id, store_error);
        // The argument is given at every start (the run script passes it on),
        // so a full or read-only data folder that already holds this very
        // image must not stop the game.
        if (result == recomp::RomImportResult::store_failed && stored_copy_is_valid(game_id)) {
            std::fprintf(stderr, "ROM accepted, but it could not be stored again in %s: %s. The copy stored there is "
                                 "the same image; the game starts with it\n",
                         data_folder_text().c_str(), store_error ? store_error.message().c_str() : "unknown reason");
        } else if (result != recomp::RomImportResult::success) {
            const std::string shown = recomp::log_text(*rom);
            std::fprintf(stderr, "ROM rejected: %s (error %d)\n", shown.c_str(), static_cast<int>(result));
            std::fprintf(stderr, "%s: %s\n", shown.c_str(), rom_rejection_reason(*rom, result, store_error).c_str());
            return false;
        } else {
            std::printf("ROM accepted and stored in %s\n", data_folder_text().c_str());
        }
    }

    recomp::rescan_stored_roms();
    if (recomp::has_valid_stored_rom(game_id)) {
        return true;
    }

    // A candidate that is missing or not the right image says nothing: these
    // are only guesses at where a user may keep the ROM.
    for (const char* candidate : rom_candidate_paths) {
        std::error_code error;
        if (!std::filesystem::exists(candidate, error)) {
            continue;
        }
        if (recomp::import_rom_for_game(candidate, game_id) != recomp::RomImportResult::success) {
            continue;
        }
        recomp::rescan_stored_roms();
        if (recomp::has_valid_stored_rom(game_id)) {
            std::printf("Automatically imported %s into %s\n", candidate, data_folder_text().c_str());
            return true;
        }
    }
    std::fprintf(stderr,
                 "No valid ROM found for Zorvane Blokko Crucibles (USA). Please provide the ROM path.\n");
    return false;
}

namespace {

// A lock that follows an open file description (flock) goes with every copy
// of the descriptor, and fork copies them all: a child that a library forks
// to run a helper (D-Bus's launcher, SDL's error box) would hold the claim
// until it runs that helper or ends, which on a busy machine can be after
// the program has ended, and the next start would be refused. The lock file
// takes a record lock instead, which belongs to the process alone; it ends
// when the process closes any descriptor of the file, and nothing but the
// claim ever opens it.

// An exclusive record lock on the whole file, taken without waiting: 0, or
// the system's reason (EWOULDBLOCK, Linux's EAGAIN, when another process
// holds it).
int lock_file_at_once(int fd) {
    struct flock whole_file {};
    whole_file.l_type = F_WRLCK;
    whole_file.l_whence = SEEK_SET;
    return ::fcntl(fd, F_SETLK, &whole_file) == 0 ? 0 : errno;
}

// A folder cannot be opened for writing, which a record lock of its own
// would need: it takes the lock of the open description, and every forked
// child lets go of its copy of the descriptor first thing.
int lock_folder_at_once(int fd) {
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
}

// The folder descriptor of this process's claim, -1 before one; a program
// claims one folder.
std::atomic<int> claimed_folder_descriptor{-1};

void let_go_of_the_folder_in_a_forked_child() {
    if (const int fd = claimed_folder_descriptor.load(); fd >= 0) {
        ::close(fd);
    }
}

void hold_the_folder_in_this_process_alone(int fd) {
    static std::once_flag handler_installed;
    std::call_once(handler_installed,
                   [] { pthread_atfork(nullptr, nullptr, let_go_of_the_folder_in_a_forked_child); });
    claimed_folder_descriptor.store(fd);
}

// The lock file opened for writing, created empty when missing; -1 with
// errno set when it cannot be. Nothing is ever written to it: whatever stands
// at its name (a link elsewhere, a pipe) is not followed, not waited on and
// not used.
int open_lock_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        return -1;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        errno = EEXIST;
        return -1;
    }
    return fd;
}

} // namespace

DataFolderClaim claim_data_folder(const std::filesystem::path& folder) {
    // A start that runs again in this process finds its own claim: a second
    // lock of its own would conflict with the first.
    static std::vector<std::pair<dev_t, ino_t>> claimed;
    struct stat status {};
    const bool identified = ::stat(folder.c_str(), &status) == 0;
    const std::pair<dev_t, ino_t> identity{status.st_dev, status.st_ino};
    if (identified && std::find(claimed.begin(), claimed.end(), identity) != claimed.end()) {
        return {DataFolderClaim::Outcome::claimed, 0};
    }
    // Two locks, taken in this order by every copy: the lock file, which any
    // file system that locks at all can lock (a network file system locks
    // only what is open for writing), and the folder itself, which a copy
    // that cannot write the file (a read-only folder) can still lock. The
    // descriptors that hold a lock are never closed: a lock lasts as long as
    // the process and goes with it however it ends.
    const int file = open_lock_file(folder / data_folder_lock_name);
    const int file_result = file >= 0 ? lock_file_at_once(file) : errno;
    const int folder_fd = file_result == EWOULDBLOCK ? -1 : ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int folder_result = folder_fd >= 0 ? lock_folder_at_once(folder_fd) : errno;
    const bool held = file_result == EWOULDBLOCK || folder_result == EWOULDBLOCK;
    for (const auto& [fd, result] : {std::pair{file, file_result}, std::pair{folder_fd, folder_result}}) {
        if (fd >= 0 && (held || result != 0)) {
            ::close(fd);
        }
    }
    if (held) {
        return {DataFolderClaim::Outcome::held, EWOULDBLOCK};
    }
    if (file_result != 0 && folder_result != 0) {
        return {DataFolderClaim::Outcome::not_claimed, file_result};
    }
    if (folder_result == 0) {
        hold_the_folder_in_this_process_alone(folder_fd);
    }
    if (identified) {
        claimed.push_back(identity);
    }
    return {DataFolderClaim::Outcome::claimed, 0};
}

void complete_game_argument(std::vector<std::string>& arguments) {
    for (const std::string& argument : after_program_name(arguments)) {
        if (argument == game_argument) {
            return;
        }
    }
    arguments.emplace_back(game_argument);
    arguments.emplace_back(mod_game_id);
}

namespace {

// Why ZBC_DATA_DIR names no folder anyone meant, or nothing. A value of only
// white space makes a folder whose name no line shows, and a line break at
// its end (a value copied with the end of its line) becomes part of the
// folder's name: both are refused before anything is made. Empty counts as
// unset.
std::optional<std::string> data_folder_setting_problem() {
    const char* value = std::getenv("ZBC_DATA_DIR");
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    const std::string_view text{value};
    const std::string shown = "ZBC_DATA_DIR is \"" + recomp::log_text(text) + "\"";
    if (text.find_first_not_of(" \t\n\v\f\r") == std::string_view::npos) {
        return shown + ", only white space, which names no folder anyone could find. Name a folder with it, or "
                       "unset it.";
    }
    if (text.back() == '\n' || text.back() == '\r') {
        return shown + ", which ends in a line break that would become part of the folder's name. Remove the line "
                       "break, or unset ZBC_DATA_DIR.";
    }
    return std::nullopt;
}

// Why there is no folder at the data folder's path once it was to be made, as
// the line that ends the start, or nothing when it is a folder (or can still
// become one: a folder this user may not make says so at its first write).
std::optional<std::string> missing_data_folder_line(const std::filesystem::path& folder) {
    const std::string folder_text = recomp::log_text(folder.string());
    std::error_code error;
    // The nearest part of the path that exists, or a link that leads nowhere,
    // is what stands in the way.
    for (std::filesystem::path part = folder; !part.empty();) {
        const std::filesystem::file_status status = std::filesystem::status(part, error);
        const bool is_link = std::filesystem::is_symlink(std::filesystem::symlink_status(part, error));
        // A link is named with where it leads, which is what the user would
        // look for.
        const auto link_to_target = [&] {
            const std::string link = part == folder ? "it" : recomp::log_text(part.string()) + ", above it,";
            return link + " is a symbolic link to " +
                   recomp::log_text(std::filesystem::read_symlink(part, error).string());
        };
        if (std::filesystem::exists(status)) {
            if (std::filesystem::is_directory(status)) {
                return std::nullopt;
            }
            if (is_link) {
                return "The data folder " + folder_text + " is not a folder: " + link_to_target() +
                       ", which is not a folder. Move the link aside, or name a folder with ZBC_DATA_DIR.";
            }
            return "The data folder " + folder_text + " is not a folder: " +
                   (part == folder ? std::string("something else has its name")
                                   : recomp::log_text(part.string()) + ", above it, is not a folder") +
                   ". Move that aside, or name a folder with ZBC_DATA_DIR.";
        }
        if (is_link) {
            return "The data folder " + folder_text + " cannot be made: " + link_to_target() +
                   ", which does not exist. Create that folder, or name another data folder with ZBC_DATA_DIR.";
        }
        std::filesystem::path parent = part.parent_path();
        if (parent == part) {
            break;
        }
        part = std::move(parent);
    }
    // Nothing of a relative path exists where the folder the program started
    // in was deleted: nothing can be made in it.
    std::error_code current_folder_error;
    const bool current_folder_gone = std::filesystem::current_path(current_folder_error).empty();
    if (folder.is_relative() && current_folder_gone) {
        return "The data folder " + folder_text +
               " cannot be made: the folder the program was started from no longer exists. Start it from another "
               "folder, or name a data folder with ZBC_DATA_DIR.";
    }
    return std::nullopt;
}

extern "C" void let_a_write_to_a_gone_reader_fail(int) {}

// From the data folder to the runtime's return: everything the program does
// once its signals and output are set up. The status, or nothing to go on.
int run_program_steps(int argc, char** argv, const ProgramBuild& build) {
    // It sets a variable of the environment, which is safe only while no
    // other thread may read the environment: before any thread starts (the
    // Vulkan driver's below, the mods' save thread's).
    start_no_session_bus();
    // Before any thread starts and before the Vulkan driver is asked about
    // the device; then before the ROM, the program's first write and its
    // largest.
    if (!make_room_for_the_programs_address_space() ||
        !make_room_for_the_renderers_files(build.device_keeps_memory_in_files)) {
        return 1;
    }
    if (const std::optional<std::string> problem = data_folder_setting_problem()) {
        std::fprintf(stderr, "%s\n", problem->c_str());
        return 1;
    }
    const std::filesystem::path data_folder = resolve_data_directory();
    const std::string folder_text = recomp::log_text(data_folder.string());
    // A folder that cannot be made for another reason (no permission) shows
    // up when the ROM or a save is written into it, with that reason.
    std::error_code ignored;
    std::filesystem::create_directories(data_folder, ignored);
    if (const std::optional<std::string> line = missing_data_folder_line(data_folder)) {
        std::fprintf(stderr, "%s\n", line->c_str());
        return 1;
    }
    // Two copies on one folder would remove and rename each other's files as
    // they are written, so the second ends before it touches any of them.
    const DataFolderClaim claim = claim_data_folder(data_folder);
    if (claim.outcome == DataFolderClaim::Outcome::held) {
        std::fprintf(stderr,
                     "Zorvane Blokko Crucibles is already running with the data folder %s. Close that copy first, "
                     "or give this one a data folder of its own with ZBC_DATA_DIR.\n",
                     folder_text.c_str());
        return 1;
    }
    if (claim.outcome == DataFolderClaim::Outcome::not_claimed) {
        std::fprintf(stderr,
                     "[WARN] Could not claim the data folder %s (its lock file %s: %s): a second copy started on it "
                     "would not be stopped.\n",
                     folder_text.c_str(), data_folder_lock_name, std::strerror(claim.error));
    }
    recomp::set_config_path(data_folder);

    // The runtime starts out with a context that knows no mods; the mod
    // system's own takes its place before the game registers its mod game id.
    auto mod_system = std::make_unique<recomp::mods::ModContext>();
    recomp::mods::ModContext& mods = *mod_system;
    recomp::mods::replace_mod_context(std::move(mod_system));
    recomp::register_game(make_game_record(build.expected_rom_hash, build.entry_function));
    set_section_table();
    recomp::remove_interrupted_writes(data_folder);

    std::vector<std::string> arguments(argv, argv + argc);
    if (!ensure_stored_rom(arguments, game_id)) {
        return 1;
    }
    complete_game_argument(arguments);

    const FrontendCallbacks callbacks = build_frontend_callbacks();
    std::vector<char*> completed_argv;
    for (std::string& argument : arguments) {
        completed_argv.push_back(argument.data());
    }
    completed_argv.push_back(nullptr);
    const recomp::Configuration config = make_configuration(completed_argv, callbacks);

    std::printf("[ZBC] Starting Zorvane Blokko Crucibles recompiled engine...\n");
    const bool started = build.start(config);
    // The program ends by quick_exit, which runs no destructors: the mod
    // system's save thread writes what the last second changed here. The mods
    // stay loaded: the end may have left game threads running in their code.
    mods.finish_config_saves();
    // A start that could not even begin is a failure, whether its box was
    // closed or a quit came while it was up.
    return started ? 0 : 1;
}

} // namespace

int run_program(int argc, char** argv, const ProgramBuild& build) {
    // A quit that comes while the start prepares ends the program at once,
    // whatever step it comes in, one waiting since the program's first
    // instruction included.
    recomp::begin_start_preparations();
    install_quit_signal_handlers();
    // A reader that goes away (zbc image.z64 | head -1) would end the game by
    // SIGPIPE at its next line. Caught by a handler that does nothing, the
    // write fails (EPIPE) and the game goes on: its lines are only for
    // whoever reads them. Unlike an ignored signal, a caught one is not
    // handed on to the programs the program starts, which expect its usual
    // end.
    struct sigaction let_writes_fail {};
    let_writes_fail.sa_handler = let_a_write_to_a_gone_reader_fail;
    sigemptyset(&let_writes_fail.sa_mask);
    let_writes_fail.sa_flags = SA_RESTART;
    sigaction(SIGPIPE, &let_writes_fail, nullptr);
    // Under a file-size limit (ulimit -f) a write past it would kill the
    // program part-way and leave its temporary file behind. Ignored, the
    // write fails (EFBIG), and the writer reports it and cleans up as it does
    // for a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    // Under a limit on the address space (ulimit -v) any step can find no
    // memory, the ROM's reading first. Nothing has been written then that a
    // step leaves half done: the program ends with the reason. The runtime's
    // start reports its own.
    int status = 1;
    try {
        status = run_program_steps(argc, argv, build);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s\n", recomp::start_out_of_memory_text);
    }
    // The program ends with the status its steps gave (a refused ROM's 1
    // among them): a quit no longer cuts the end short.
    recomp::end_start_preparations();
    return status;
}

} // namespace zbc
