// An X server as a program meets it where it is the only client, or where the
// server is nearly full, made to happen every time: a stand-in on a display
// number of its own passes each connection it keeps on to the test's X server
// ($DISPLAY), bytes and passed file descriptors alike, and drops at once those
// that a real server in that state would drop.
#pragma once

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zbc::test {

enum class XServerState {
    // An X server resets when its last client leaves and drops the
    // connections made while it does: the first connection made after the
    // last open one closed is dropped.
    resets_when_its_last_client_leaves,
    // A server one client short of its limit: a connection made while
    // another is open is dropped.
    takes_one_client_at_a_time,
};

class StandInXServer {
public:
    explicit StandInXServer(XServerState state);
    ~StandInXServer();
    StandInXServer(const StandInXServer&) = delete;
    StandInXServer& operator=(const StandInXServer&) = delete;

    // False when the test's own X server is not a local one ($DISPLAY of the
    // form ":N") or no display number could be claimed.
    bool listening() const { return listening_fd_ >= 0; }

    // What a program's environment needs to reach the stand-in: DISPLAY, and
    // XAUTHORITY with the test server's key under the stand-in's number.
    std::vector<std::pair<std::string, std::string>> environment() const { return environment_; }

    // Connections taken and dropped so far.
    int connections() const { return connections_.load(); }
    int dropped() const { return dropped_.load(); }

private:
    void serve();

    XServerState state_;
    int display_number_ = -1;
    int listening_fd_ = -1;
    int stop_pipe_[2] = {-1, -1};
    std::filesystem::path upstream_socket_;
    std::filesystem::path keys_folder_;
    std::vector<std::pair<std::string, std::string>> environment_;
    std::atomic<int> connections_{0};
    std::atomic<int> dropped_{0};
    std::thread server_;
};

} // namespace zbc::test
