#include "recomp/json_state_file.h"

#include <cerrno>
#include <cstdio>
#include <sstream>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "recomp/crash_safe_file.h"
#include "recomp/file_bytes.h"
#include "recomp/log_text.h"

namespace recomp::mods {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

struct CopyRead {
    bool usable = false;
    bool missing = false;  // no file of that name at all
    bool rejected = false; // JSON, but not what the file is for
    std::string failure;   // why it cannot be used, in words
    json document;
};

CopyRead read_copy(const fs::path& path, const JsonStateAcceptor& accept) {
    CopyRead read;
    FileBytes file = read_file_bytes(path, max_json_state_file_size);
    if (file.error_number == ENOENT) {
        read.missing = true;
        read.failure = "it does not exist";
        return read;
    }
    if (file.not_regular_file || file.too_large || file.error_number != 0) {
        read.failure = file_bytes_failure(file, max_json_state_file_size);
        return read;
    }
    // Extraction from a stream reads one value and, unlike parse, leaves
    // whatever follows it alone.
    std::istringstream stream{std::string(file.bytes.begin(), file.bytes.end())};
    try {
        stream >> read.document;
    } catch (const json::exception& error) {
        // The parser's text quotes the byte it stopped at, whatever it is.
        read.failure = "it is not JSON (" + log_text(error.what()) + ")";
        return read;
    }
    if (accept && !accept(read.document)) {
        read.rejected = true;
        read.failure = "it does not hold what this file is for";
        return read;
    }
    read.usable = true;
    return read;
}

} // namespace

// A mod's configuration file is named by the mod's id: the lines below quote
// every path escaped.
JsonStateCopy read_json_state_file(const fs::path& path, const char* description, const JsonStateAcceptor& accept,
                                   json& document) {
    CopyRead main = read_copy(path, accept);
    if (main.usable) {
        document = std::move(main.document);
        return JsonStateCopy::file;
    }
    fs::path backup_path = path;
    backup_path += backup_suffix;
    CopyRead backup = read_copy(backup_path, accept);
    if (main.missing && backup.missing) {
        return JsonStateCopy::none;
    }
    if (backup.usable) {
        std::fprintf(stderr, "[WARN] Could not read %s %s: %s. Its backup %s was used instead\n", description,
                     log_text(path.string()).c_str(), main.failure.c_str(), log_text(backup_path.string()).c_str());
        document = std::move(backup.document);
        return JsonStateCopy::backup;
    }
    std::fprintf(stderr, "[WARN] Could not read %s %s: %s. Nor its backup %s: %s\n", description,
                 log_text(path.string()).c_str(), main.failure.c_str(), log_text(backup_path.string()).c_str(),
                 backup.failure.c_str());
    return main.rejected ? JsonStateCopy::rejected : JsonStateCopy::none;
}

bool write_json_state_file(const fs::path& path, const char* description, std::string_view text,
                           const JsonStateAcceptor& accept) {
    std::error_code error;
    bool written = write_output(path, text, error);
    if (written) {
        // A file that cannot be used is replaced without becoming the backup,
        // which holds the last good copy. Anything other than a file at the
        // name (a folder, a pipe) is the user's, and the writer refuses it.
        const fs::file_status status = fs::status(path, error);
        if (!error && fs::is_regular_file(status) && !read_copy(path, accept).usable) {
            written = replace_with_output(path, error);
        } else {
            written = finalize_file_output(path, error);
        }
    }
    if (!written && first_write_failure(path, error)) {
        std::fprintf(stderr, "[WARN] Could not write %s %s: %s\n", description, log_text(path.string()).c_str(),
                     error.message().c_str());
    }
    return written;
}

} // namespace recomp::mods
