#include "stand_in_x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <X11/Xauth.h>

namespace zbc::test {

namespace {

constexpr const char* socket_folder = "/tmp/.X11-unix";

// Display numbers no test's X server picks first (xvfb-run -a starts at 99).
constexpr int first_display_number = 300;
constexpr int last_display_number = 999;

std::filesystem::path socket_path(int number) {
    return std::filesystem::path(socket_folder) / ("X" + std::to_string(number));
}

std::filesystem::path lock_path(int number) {
    return "/tmp/.X" + std::to_string(number) + "-lock";
}

// The display number of a local X server named by DISPLAY (":N", ":N.S",
// "unix:N").
std::optional<int> local_display_number(const char* display) {
    if (display == nullptr) {
        return std::nullopt;
    }
    std::string name = display;
    if (name.starts_with("unix:")) {
        name = name.substr(4);
    }
    if (!name.starts_with(':') || name.size() < 2) {
        return std::nullopt;
    }
    char* end = nullptr;
    const long number = std::strtol(name.c_str() + 1, &end, 10);
    if (end == name.c_str() + 1 || (*end != '\0' && *end != '.') || number < 0) {
        return std::nullopt;
    }
    return static_cast<int>(number);
}

// Claims a free display number the way X servers do, with a lock file that
// holds the owner's pid; -1 when none is free.
int claim_display_number() {
    for (int number = first_display_number; number <= last_display_number; number++) {
        const int fd = ::open(lock_path(number).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
        if (fd < 0) {
            continue;
        }
        char owner[16];
        const int length = std::snprintf(owner, sizeof(owner), "%10d\n", static_cast<int>(getpid()));
        const bool written = ::write(fd, owner, static_cast<size_t>(length)) == length;
        ::close(fd);
        std::error_code error;
        if (written && !std::filesystem::exists(socket_path(number), error)) {
            return number;
        }
        ::unlink(lock_path(number).c_str());
    }
    return -1;
}

int listen_at(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int connect_to(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Copies the test server's keys (XAUTHORITY) under number into file; false
// when the test server has none, and so asks for none.
bool copy_keys(const std::string& upstream_number, const std::string& number, const std::filesystem::path& file) {
    const char* keys = XauFileName();
    FILE* in = keys != nullptr ? std::fopen(keys, "rb") : nullptr;
    if (in == nullptr) {
        return false;
    }
    FILE* out = std::fopen(file.c_str(), "wb");
    bool copied = false;
    while (Xauth* key = XauReadAuth(in)) {
        if (out != nullptr && std::string(key->number, key->number_length) == upstream_number) {
            Xauth renumbered = *key;
            renumbered.number = const_cast<char*>(number.c_str());
            renumbered.number_length = static_cast<unsigned short>(number.size());
            copied = XauWriteAuth(out, &renumbered) == 1 || copied;
        }
        XauDisposeAuth(key);
    }
    std::fclose(in);
    if (out != nullptr) {
        std::fclose(out);
    }
    return copied;
}

// Passes what one end sent, file descriptors included, to the other; false
// once the sender has closed (or failed).
bool pass_on(int from, int to) {
    char bytes[64 * 1024];
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 32)];
    iovec vector{bytes, sizeof(bytes)};
    msghdr message{};
    message.msg_iov = &vector;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof(control);
    const ssize_t received = ::recvmsg(from, &message, MSG_CMSG_CLOEXEC);
    if (received < 0 && errno == EINTR) {
        return true;
    }
    if (received <= 0) {
        return false;
    }
    std::vector<int> passed;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS) {
            const size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            const int* fds = reinterpret_cast<const int*>(CMSG_DATA(header));
            passed.insert(passed.end(), fds, fds + count);
        }
    }
    bool sent_all = true;
    size_t offset = 0;
    while (offset < static_cast<size_t>(received)) {
        iovec rest{bytes + offset, static_cast<size_t>(received) - offset};
        msghdr out{};
        out.msg_iov = &rest;
        out.msg_iovlen = 1;
        alignas(cmsghdr) char out_control[CMSG_SPACE(sizeof(int) * 32)];
        // The descriptors go with the first of the bytes they came with.
        if (offset == 0 && !passed.empty()) {
            out.msg_control = out_control;
            out.msg_controllen = CMSG_SPACE(sizeof(int) * passed.size());
            cmsghdr* header = CMSG_FIRSTHDR(&out);
            header->cmsg_level = SOL_SOCKET;
            header->cmsg_type = SCM_RIGHTS;
            header->cmsg_len = CMSG_LEN(sizeof(int) * passed.size());
            std::memcpy(CMSG_DATA(header), passed.data(), sizeof(int) * passed.size());
        }
        const ssize_t sent = ::sendmsg(to, &out, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            sent_all = false;
            break;
        }
        offset += static_cast<size_t>(sent);
    }
    for (const int fd : passed) {
        ::close(fd);
    }
    return sent_all;
}

} // namespace

StandInXServer::StandInXServer(XServerState state) : state_(state) {
    const std::optional<int> upstream = local_display_number(std::getenv("DISPLAY"));
    if (!upstream || ::pipe2(stop_pipe_, O_CLOEXEC) != 0) {
        return;
    }
    upstream_socket_ = socket_path(*upstream);
    display_number_ = claim_display_number();
    if (display_number_ < 0) {
        return;
    }
    listening_fd_ = listen_at(socket_path(display_number_));
    if (listening_fd_ < 0) {
        return;
    }
    const std::string number = std::to_string(display_number_);
    environment_.emplace_back("DISPLAY", ":" + number);
    char folder[] = "/tmp/zbc-x-keys.XXXXXX";
    if (::mkdtemp(folder) != nullptr) {
        keys_folder_ = folder;
        const std::filesystem::path keys = keys_folder_ / "Xauthority";
        if (copy_keys(std::to_string(*upstream), number, keys)) {
            environment_.emplace_back("XAUTHORITY", keys.string());
        }
    }
    server_ = std::thread{[this] { serve(); }};
}

StandInXServer::~StandInXServer() {
    if (server_.joinable()) {
        const char stop = 0;
        [[maybe_unused]] const ssize_t written = ::write(stop_pipe_[1], &stop, 1);
        server_.join();
    }
    if (listening_fd_ >= 0) {
        ::close(listening_fd_);
        ::unlink(socket_path(display_number_).c_str());
    }
    if (display_number_ >= 0) {
        ::unlink(lock_path(display_number_).c_str());
    }
    for (const int fd : stop_pipe_) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    if (!keys_folder_.empty()) {
        std::error_code error;
        std::filesystem::remove_all(keys_folder_, error);
    }
}

void StandInXServer::serve() {
    struct Link {
        int client;
        int server;
    };
    std::vector<Link> links;
    bool resetting = false;
    for (;;) {
        std::vector<pollfd> watched = {{stop_pipe_[0], POLLIN, 0}, {listening_fd_, POLLIN, 0}};
        for (const Link& link : links) {
            watched.push_back({link.client, POLLIN, 0});
            watched.push_back({link.server, POLLIN, 0});
        }
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (watched[0].revents != 0) {
            break;
        }
        std::vector<Link> still_open;
        for (size_t i = 0; i < links.size(); i++) {
            const Link& link = links[i];
            const bool client_sent = watched[2 + 2 * i].revents != 0;
            const bool server_sent = watched[3 + 2 * i].revents != 0;
            if ((client_sent && !pass_on(link.client, link.server)) ||
                (server_sent && !pass_on(link.server, link.client))) {
                ::close(link.client);
                ::close(link.server);
            } else {
                still_open.push_back(link);
            }
        }
        if (!links.empty() && still_open.empty()) {
            resetting = state_ == XServerState::resets_when_its_last_client_leaves;
        }
        links = std::move(still_open);
        if (watched[1].revents != 0) {
            const int client = ::accept4(listening_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                continue;
            }
            connections_++;
            const bool dropped = resetting || (state_ == XServerState::takes_one_client_at_a_time && !links.empty());
            resetting = false;
            const int server = dropped ? -1 : connect_to(upstream_socket_);
            if (server < 0) {
                dropped_ += dropped ? 1 : 0;
                ::close(client);
                continue;
            }
            links.push_back({client, server});
        }
    }
    for (const Link& link : links) {
        ::close(link.client);
        ::close(link.server);
    }
}

} // namespace zbc::test
