// The session bus the program names for the libraries under it: none that
// can be started where the environment names none and none listens at the
// user's place for one; otherwise the environment's, untouched.
#include "frontend/session_bus.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "temp_dir.h"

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

} // namespace
