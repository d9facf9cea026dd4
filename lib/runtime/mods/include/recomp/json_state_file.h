// The mod system's own JSON files in the data folder: "mods.json" and the
// mods' option files. Each is written crash-safely beside a ".bak" copy of
// the previous one, and read with the program's one file reader, so that a
// pipe, a folder or a huge file in its place never blocks or floods the
// start.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace recomp::mods {

// Far more than any of these files holds: ids and option values.
constexpr size_t max_json_state_file_size = 16 * 1024 * 1024;

// Whether a document has the contents its file is for.
using JsonStateAcceptor = std::function<bool(const nlohmann::json& document)>;

// Which copy a read took its document from.
enum class JsonStateCopy {
    none,     // neither the file nor its backup holds an accepted document
    file,     // P
    backup,   // P + ".bak", because P could not be used
    rejected, // P holds a JSON value that accept refused, and the backup no accepted document
};

// Reads the first JSON value of P (text after it is not looked at). When P
// is missing, cannot be read, is not JSON or is refused by accept, the backup
// P + ".bak" is read the same way. One "[WARN] " line on standard error says
// what could not be read and which copy was used; a missing P without a
// backup is a first start and says nothing. The document is set for file and
// backup only.
JsonStateCopy read_json_state_file(const std::filesystem::path& path, const char* description,
                                   const JsonStateAcceptor& accept, nlohmann::json& document);

// Writes the text as P crash-safely. The previous P becomes the backup only
// when it holds an accepted document: a file that failed to read must never
// replace a good backup. True when P holds the text. Otherwise P and its
// backup stay as they were, no temporary file is left, and one "[WARN] Could
// not write <description> P: <the system's reason>" line on standard error
// says so, once per file and reason in a run: the save thread tries again at
// every change.
bool write_json_state_file(const std::filesystem::path& path, const char* description, std::string_view text,
                           const JsonStateAcceptor& accept);

} // namespace recomp::mods
