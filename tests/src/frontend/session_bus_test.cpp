// The session bus the program names for the libraries under it: none that
// can be started where the environment names none and none listens at the
// user's place for one; otherwise the environment's, untouched.
#include "frontend/session_bus.h"

#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/program_entry.h"
#include "rom_builder.h"
#include "temp_dir.h"

// The threads of the process when it last set DBUS_SESSION_BUS_ADDRESS, seen
// through the linker's wrap of setenv in this test program; -1 before.
namespace {
std::atomic<int> threads_when_the_bus_was_named{-1};

int threads_of_this_process() {
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) {
        return -1;
    }
    int count = 0;
    while (const dirent* entry = readdir(tasks)) {
        count += entry->d_name[0] != '.';
    }
    closedir(tasks);
    return count;
}
} // namespace

extern "C" int __real_setenv(const char* name, const char* value, int overwrite);

extern "C" int __wrap_setenv(const char* name, const char* value, int overwrite) {
    if (name != nullptr && std::string_view(name) == "DBUS_SESSION_BUS_ADDRESS") {
        threads_when_the_bus_was_named = threads_of_this_process();
    }
    return __real_setenv(name, value, overwrite);
}

namespace {

namespace fs = std::filesystem;

// What stands at the user's place for a session bus ($XDG_RUNTIME_DIR/bus).
enum class AtTheUsersPlace { nothing, a_listening_socket, a_file, no_runtime_folder };

struct SessionBusCase {
    const char* name;
    // DBUS_SESSION_BUS_ADDRESS before the start; nothing for unset.
    std::optional<std::string> named;
    AtTheUsersPlace at_the_users_place;
    // After the start; nothing for unset.
    std::optional<std::string> expected;
};

// A socket listening at path; -1 when it cannot be made.
int listen_at(const fs::path& path) {
    const int listening = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    if (listening >= 0 && (bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
                           listen(listening, 1) != 0)) {
        close(listening);
        return -1;
    }
    return listening;
}

TEST(SessionBus, NoBusIsNamedThatCouldBeStartedUnlessTheEnvironmentNamesOneOrOneListensAtTheUsersPlace) {
    const std::string none = zbc::no_session_bus_address;
    const SessionBusCase cases[] = {
        {"none named, nothing at the user's place", std::nullopt, AtTheUsersPlace::nothing, none},
        {"an empty name, nothing at the user's place", "", AtTheUsersPlace::nothing, none},
        {"none named, no runtime folder", std::nullopt, AtTheUsersPlace::no_runtime_folder, none},
        {"none named, a file that is not a socket at the user's place", std::nullopt, AtTheUsersPlace::a_file, none},
        {"none named, a bus listening at the user's place", std::nullopt, AtTheUsersPlace::a_listening_socket,
         std::nullopt},
        {"one named", "unix:path=/run/user/1000/bus", AtTheUsersPlace::nothing, "unix:path=/run/user/1000/bus"},
    };
    for (const SessionBusCase& c : cases) {
        SCOPED_TRACE(c.name);
        zbc::test::TempDir runtime_folder;
        if (c.named) {
            setenv("DBUS_SESSION_BUS_ADDRESS", c.named->c_str(), 1);
        } else {
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
        }
        if (c.at_the_users_place == AtTheUsersPlace::no_runtime_folder) {
            unsetenv("XDG_RUNTIME_DIR");
        } else {
            setenv("XDG_RUNTIME_DIR", runtime_folder.path().c_str(), 1);
        }
        int listening = -1;
        if (c.at_the_users_place == AtTheUsersPlace::a_listening_socket) {
            listening = listen_at(runtime_folder / "bus");
            ASSERT_GE(listening, 0);
        } else if (c.at_the_users_place == AtTheUsersPlace::a_file) {
            zbc::test::write_file(runtime_folder / "bus", std::string_view{"not a socket"});
        }
        zbc::start_no_session_bus();
        const char* after = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        EXPECT_EQ(after != nullptr ? std::optional<std::string>(after) : std::nullopt, c.expected);
        if (listening >= 0) {
            close(listening);
        }
    }
}

// Runs the program up to the runtime's start (which is not run: what comes
// before it is the program's own) with no session bus anywhere, and tells
// how many threads the process had at the start and when the bus was named.
void tell_the_threads_when_the_program_names_the_bus(const std::filesystem::path& folder,
                                                     const zbc::test::RomBuilder& rom) {
    const std::filesystem::path rom_path = rom.write(folder / "game.z64", recomp::RomByteOrder::big_endian);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    setenv("ZBC_DATA_DIR", (folder / "data").c_str(), 1);
    // Nothing is shown or played.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::vector<std::string> arguments = {"zbc", rom_path.string()};
    std::vector<char*> argv = {arguments[0].data(), arguments[1].data(), nullptr};
    const int threads_at_the_start = threads_of_this_process();
    const zbc::ProgramBuild build{rom.expected_hash(), nullptr, [](const recomp::Configuration&) { return true; },
                                  [] { return false; }};
    zbc::run_program(2, argv.data(), build);
    std::fprintf(stderr, "threads at the start %d, when the bus was named %d\n", threads_at_the_start,
                 threads_when_the_bus_was_named.load());
    std::_Exit(0);
}

// The program names the session bus while it is the process's one thread:
// setenv races with any other thread that reads the environment, as the
// mods' save thread, the Vulkan driver's and SDL's may.
TEST(SessionBus, TheProgramNamesItBeforeItStartsAnyThread) {
    zbc::test::TempDir folder;
    zbc::test::RomBuilder rom{0x120000, 3};
    rom.header_name("ZORVANE BLOKKO");
    EXPECT_EXIT(tell_the_threads_when_the_program_names_the_bus(folder.path(), rom), testing::ExitedWithCode(0),
                "threads at the start 1, when the bus was named 1\n$");
}

} // namespace
