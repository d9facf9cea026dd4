// Another program run as a child process while the test watches it: its
// standard output and error are collected as they come (one stream, in the
// order written), its environment is the test's with some variables set or
// removed, and it is killed if the test lets it go still running.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace zbc::test {

struct ChildLaunch {
    std::string program;
    std::vector<std::string> arguments;
    std::filesystem::path working_directory;
    // Added to (or replacing those of) the test's environment.
    std::vector<std::pair<std::string, std::string>> set_environment;
    // Removed from it.
    std::vector<std::string> unset_environment;
    // A process group of its own, whose id is the program's pid: a signal to
    // the group reaches the program and every process it started, as a
    // terminal's Ctrl+C reaches its foreground job.
    bool own_process_group = false;
    // Standard output, and standard error too, on a pipe whose reader has
    // closed, as `program | head -1` leaves them once head has its line:
    // what goes there is lost, and only the rest is collected.
    bool standard_output_unread = false;
    bool standard_error_unread = false;
};

// The child processes of a process's threads (each thread forks on its own).
std::vector<pid_t> child_processes_of(pid_t process);

class ChildProcess {
public:
    explicit ChildProcess(const ChildLaunch& launch);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // Everything printed so far.
    std::string output() const;
    // Waits until the output holds text; false when the limit passed or the
    // program closed its output first. The limit only guards against a hang.
    bool wait_for_output(std::string_view text, std::chrono::milliseconds limit) const;

    // The exit status (128 + the signal for a killed program) once the program
    // has ended, waiting at most limit; nothing while it still runs.
    std::optional<int> wait_for_exit(std::chrono::milliseconds limit);
    bool running();
    // Kills the program and collects its status.
    int kill_now();

private:
    void read_output(int fd);

    pid_t pid_ = -1;
    std::optional<int> status_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::string output_;
    bool output_closed_ = false;
    std::thread reader_;
};

} // namespace zbc::test
