#include "frontend/session_bus.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace zbc {

namespace {

bool named_in_the_environment() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return address != nullptr && *address != '\0';
}

bool listening_at_the_users_place() {
    const char* runtime_folder = std::getenv("XDG_RUNTIME_DIR");
    if (runtime_folder == nullptr || *runtime_folder == '\0') {
        return false;
    }
    struct stat status {};
    return ::stat((std::string(runtime_folder) + "/bus").c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

} // namespace

void start_no_session_bus() {
    if (!named_in_the_environment() && !listening_at_the_users_place()) {
        setenv("DBUS_SESSION_BUS_ADDRESS", no_session_bus_address, 1);
    }
}

} // namespace zbc
