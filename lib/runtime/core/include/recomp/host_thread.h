// Host threads of the program: the runtime's, the OS layer's, the renderer's
// and the front end's are all started here.
#pragma once

#include <system_error>
#include <thread>
#include <utility>

namespace recomp {

// Ends the program with one line on standard error, naming the thread that
// the system would not start and its reason, and status 1.
[[noreturn]] void end_for_a_thread_not_started(const char* name, const std::system_error& error);

class HostThread;

// Starts a thread running function(arguments...). A program that cannot get
// a thread it needs cannot go on, and an exception thrown out of a thread's
// start would end it by SIGABRT with no word the user can act on: a thread
// the system will not start (a limit on the address space, ulimit -v, leaves
// no room for its stack) ends the program with a line and status 1 instead.
// The name says in the line which thread it was.
template <typename Function, typename... Arguments>
HostThread start_host_thread(const char* name, Function&& function, Arguments&&... arguments);

// A thread of the program. Only start_host_thread makes one that runs, so
// that no thread can start past it: the program names no other thread type.
class HostThread {
public:
    HostThread() = default;
    HostThread(HostThread&&) noexcept = default;
    HostThread& operator=(HostThread&&) noexcept = default;

    bool joinable() const { return thread_.joinable(); }
    void join() { thread_.join(); }
    void detach() { thread_.detach(); }

private:
    explicit HostThread(std::thread thread) : thread_(std::move(thread)) {}

    template <typename Function, typename... Arguments>
    friend HostThread start_host_thread(const char* name, Function&& function, Arguments&&... arguments);

    std::thread thread_;
};

template <typename Function, typename... Arguments>
HostThread start_host_thread(const char* name, Function&& function, Arguments&&... arguments) {
    try {
        return HostThread(std::thread(std::forward<Function>(function), std::forward<Arguments>(arguments)...));
    } catch (const std::system_error& error) {
        end_for_a_thread_not_started(name, error);
    }
}

} // namespace recomp
