#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>

extern char** environ;

namespace zbc::test {

namespace {

std::vector<std::string> child_environment(const ChildLaunch& launch) {
    auto name_of = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
    auto replaced = [&](std::string_view name) {
        for (const auto& [set_name, value] : launch.set_environment) {
            if (set_name == name) {
                return true;
            }
        }
        return std::find(launch.unset_environment.begin(), launch.unset_environment.end(), name) !=
               launch.unset_environment.end();
    };
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; entry++) {
        if (!replaced(name_of(*entry))) {
            entries.emplace_back(*entry);
        }
    }
    for (const auto& [name, value] : launch.set_environment) {
        entries.push_back(name + "=" + value);
    }
    return entries;
}

} // namespace

std::vector<pid_t> child_processes_of(pid_t process) {
    std::vector<pid_t> children;
    std::error_code error;
    const std::filesystem::path tasks = "/proc/" + std::to_string(process) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream list{task.path() / "children"};
        for (pid_t child = 0; list >> child;) {
            children.push_back(child);
        }
    }
    return children;
}

ChildProcess::ChildProcess(const ChildLaunch& launch) {
    int pipe_fds[2];
    // Close-on-exec, so that no other program started meanwhile keeps the
    // pipe open; the copies on the child's output and error stay open.
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
        return;
    }
    int unread_fds[2] = {-1, -1};
    if ((launch.standard_output_unread || launch.standard_error_unread) && pipe2(unread_fds, O_CLOEXEC) == 0) {
        close(unread_fds[0]);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, launch.standard_output_unread ? unread_fds[1] : pipe_fds[1],
                                     STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, launch.standard_error_unread ? unread_fds[1] : pipe_fds[1],
                                     STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    if (!launch.working_directory.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, launch.working_directory.c_str());
    }
    std::vector<char*> argv{const_cast<char*>(launch.program.c_str())};
    for (const std::string& argument : launch.arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<std::string> environment = child_environment(launch);
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The program starts with SIGPIPE's usual action, as from a shell, even
    // where the test's own runner ignores it.
    sigset_t default_signals;
    sigemptyset(&default_signals);
    sigaddset(&default_signals, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &default_signals);
    short flags = POSIX_SPAWN_SETSIGDEF;
    if (launch.own_process_group) {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    posix_spawnattr_setflags(&attributes, flags);
    pid_t pid = -1;
    const int result = posix_spawnp(&pid, launch.program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    if (unread_fds[1] >= 0) {
        close(unread_fds[1]);
    }
    if (result != 0) {
        close(pipe_fds[0]);
        return;
    }
    pid_ = pid;
    reader_ = std::thread([this, fd = pipe_fds[0]] { read_output(fd); });
}

ChildProcess::~ChildProcess() {
    if (started() && !status_) {
        kill_now();
    }
    if (reader_.joinable()) {
        reader_.join();
    }
}

void ChildProcess::read_output(int fd) {
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) {
        std::lock_guard lock(mutex_);
        output_.append(buffer, size_t(n));
        changed_.notify_all();
    }
    close(fd);
    std::lock_guard lock(mutex_);
    output_closed_ = true;
    changed_.notify_all();
}

std::string ChildProcess::output() const {
    std::lock_guard lock(mutex_);
    return output_;
}

bool ChildProcess::wait_for_output(std::string_view text, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] {
        return output_.find(text) != std::string::npos || output_closed_;
    }) && output_.find(text) != std::string::npos;
}

std::optional<int> ChildProcess::wait_for_exit(std::chrono::milliseconds limit) {
    if (status_ || !started()) {
        return status_;
    }
    const auto give_up = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int raw = 0;
        if (waitpid(pid_, &raw, WNOHANG) == pid_) {
            status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            // The program can end before the reader has taken its last
            // lines from the pipe: what it printed belongs to its end.
            // A process it left behind may hold the pipe open; the wait for
            // the reader only guards against that.
            std::unique_lock lock(mutex_);
            changed_.wait_for(lock, std::chrono::seconds(10), [&] { return output_closed_; });
            return status_;
        }
        if (std::chrono::steady_clock::now() >= give_up) {
            return std::nullopt;
        }
        usleep(2000);
    }
}

bool ChildProcess::running() {
    return started() && !wait_for_exit(std::chrono::milliseconds(0));
}

int ChildProcess::kill_now() {
    if (!started()) {
        return -1;
    }
    if (running()) {
        kill(pid_, SIGKILL);
    }
    while (!wait_for_exit(std::chrono::seconds(10))) {
    }
    return *status_;
}

} // namespace zbc::test
