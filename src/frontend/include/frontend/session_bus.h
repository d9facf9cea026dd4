// The desktop's message bus (D-Bus) as the libraries under the program find
// it.
#pragma once

namespace zbc {

// The address the program names for the session bus where the environment
// names none: no library can connect to it or start a bus for it.
inline constexpr const char* no_session_bus_address = "disabled:";

// Where the environment names no session bus (DBUS_SESSION_BUS_ADDRESS unset
// or empty, as on a virtual X server or over ssh) and none listens at the
// user's own place for one ($XDG_RUNTIME_DIR/bus), D-Bus's libraries start a
// bus for the display: SDL's start and GTK's fork the program and wait,
// without a limit, for the helper dbus-launch, which a busy machine takes
// seconds to run (and the forked copy holds the program's descriptors
// meanwhile). The game needs no bus (SDL would only ask it to hold the screen
// saver off), so the program names one that none of them can start, and each
// goes on at once without it. It sets a variable of the environment, which
// is safe only while no other thread may read it: called before the program
// starts any thread.
void start_no_session_bus();

} // namespace zbc
