#include "file_events.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

namespace zbc::test {

RenamesIntoFolder::RenamesIntoFolder(const std::filesystem::path& folder) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(fd_, 0) << std::strerror(errno);
    EXPECT_GE(inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO), 0) << folder << ": " << std::strerror(errno);
}

RenamesIntoFolder::~RenamesIntoFolder() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

int RenamesIntoFolder::count(const std::string& name) {
    read_pending_events();
    return counts_[name];
}

void RenamesIntoFolder::read_pending_events() {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        ssize_t length = read(fd_, buffer, sizeof(buffer));
        if (length <= 0) {
            EXPECT_TRUE(length < 0 && errno == EAGAIN) << "reading folder events: " << std::strerror(errno);
            return;
        }
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            EXPECT_FALSE(event->mask & IN_Q_OVERFLOW) << "folder events were lost";
            if (event->len > 0) {
                counts_[event->name]++;
            }
            at += (ssize_t)(sizeof(inotify_event) + event->len);
        }
    }
}

} // namespace zbc::test
