// Watches a folder for files that arrive in it by rename, the way crash-safe
// output puts each finished file in place: one arrival per completed write.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace zbc::test {

class RenamesIntoFolder {
public:
    // The folder must exist.
    explicit RenamesIntoFolder(const std::filesystem::path& folder);
    ~RenamesIntoFolder();
    RenamesIntoFolder(const RenamesIntoFolder&) = delete;
    RenamesIntoFolder& operator=(const RenamesIntoFolder&) = delete;

    // How many times a file was renamed onto this name since the watch began.
    int count(const std::string& name);

private:
    void read_pending_events();

    int fd_ = -1;
    std::map<std::string, int> counts_;
};

} // namespace zbc::test
