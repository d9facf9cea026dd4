// Files that must survive a crash (saves, the mods state, mod configuration,
// the stored ROM image) are written as P + ".temp", the previous P is kept as
// P + ".bak", and the new file then takes P's place by a rename. Readers fall
// back to the ".bak" file. The backup is itself written as P + ".bak.temp" and
// renamed, so a crash at any moment leaves P and P + ".bak" each whole.
// A temporary name is written only as a file this write created: never
// through a link, never into a pipe, a device, a folder or a file that has
// another name as well.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ios>
#include <span>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace recomp {

// The names of a file's companions: P + output_suffix while it is written,
// P + backup_suffix for the previous contents.
inline constexpr char output_suffix[] = ".temp";
inline constexpr char backup_suffix[] = ".bak";

// Why a write was refused before any byte of it could take P's place:
// something other than a file of this write has one of its names.
enum class OutputRefused {
    temporary_name_taken = 1,    // P + ".temp"
    backup_temporary_name_taken, // P + ".bak.temp"
    new_name_taken,              // P + ".new"
    old_new_name_taken,          // P + ".old.new"
    file_name_taken,             // P itself: a folder, a pipe or a device
};
const std::error_category& output_refused_category();
std::error_code make_error_code(OutputRefused refusal);

// The suffixes of a file's companions, and the refusal that names each
// temporary name. Most files use the standard pair; a format that names its
// own companions passes its pair to every step of a write.
struct CompanionNames {
    const char* temporary;
    const char* backup;
    OutputRefused temporary_taken;        // P + temporary
    OutputRefused backup_temporary_taken; // P + backup + temporary
};
inline constexpr CompanionNames standard_companions{output_suffix, backup_suffix, OutputRefused::temporary_name_taken,
                                                    OutputRefused::backup_temporary_name_taken};
inline constexpr CompanionNames new_and_old_companions{".new", ".old", OutputRefused::new_name_taken,
                                                       OutputRefused::old_new_name_taken};

// Writes the bytes as the whole of P + ".temp", a file this write creates
// afresh, and pushes them to the disk through the descriptor that wrote them.
// True when every byte reached the file; on false the error holds the
// system's reason (or OutputRefused) and no temporary file of this write is
// left. Whatever else has the name (a link, a pipe, a device, a folder, a
// file with another name) is refused and left as it is: never written into,
// waited on or removed. Only a leftover file of an earlier write (a regular
// file with no other name) is removed to make room.
bool write_output(const std::filesystem::path& path, std::span<const uint8_t> bytes, std::error_code& error,
                  const CompanionNames& names = standard_companions);
// The same for a file of text.
bool write_output(const std::filesystem::path& path, std::string_view text, std::error_code& error,
                  const CompanionNames& names = standard_companions);
// Replaces P with the closed P + ".temp", keeping the previous P as P + ".bak".
// True when P holds the new contents. On false, P and P + ".bak" are as they
// were (unless only the backup step succeeded), a file of this write at
// P + ".temp" is removed and the error, where given, holds the system's reason.
// Only a regular file without another name at P + ".temp" ever takes P's
// place; anything else there is refused and left. Something other than a file
// at P itself (a folder, a pipe, a device) is refused as file_name_taken.
bool finalize_file_output(const std::filesystem::path& path);
bool finalize_file_output(const std::filesystem::path& path, std::error_code& error,
                          const CompanionNames& names = standard_companions);
// Replaces P with the closed P + ".temp" in one step, keeping no backup (for
// files whose previous contents are worth nothing once replaced). True when P
// holds the new contents; on false P is as it was, a file of this write at
// P + ".temp" is removed and the error, where given, holds the system's reason.
bool replace_with_output(const std::filesystem::path& path);
bool replace_with_output(const std::filesystem::path& path, std::error_code& error,
                         const CompanionNames& names = standard_companions);

// True the first time in this run that P could not be written for this
// reason: a save that keeps failing the same way is told once, not once a
// save.
bool first_write_failure(const std::filesystem::path& path, const std::error_code& error);

// Removes the file or link at P: a temporary file left by a write. A folder of
// that name is not one the program wrote, and stays.
void remove_unless_folder(const std::filesystem::path& path);

// An input stream on P opened with mode plus input; when P cannot be opened, a
// stream on P + ".bak" opened the same way, whatever its state.
std::ifstream open_file_for_input(const std::filesystem::path& path,
                                  std::ios_base::openmode mode = std::ios_base::binary);
// An input stream on P + ".bak" opened with mode plus input.
std::ifstream open_backup_file_for_input(const std::filesystem::path& path,
                                         std::ios_base::openmode mode = std::ios_base::binary);

} // namespace recomp

namespace std {
template <>
struct is_error_code_enum<recomp::OutputRefused> : true_type {};
} // namespace std
