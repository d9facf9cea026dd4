// The cartridge's save storage: one save buffer in host memory, loaded from the
// save file at boot and written back by the save thread a short while after
// the game changes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "recomp.h"

namespace recomp {

// Bytes of save storage for a GameRecord::save_type; 0 for unknown types.
size_t save_buffer_size(int32_t save_type);

// At boot, with a game selected: points the save path at the current game id,
// sizes the buffer for the save type, loads the save file and starts the save
// thread, which runs until the exit flag is set and then writes what it still
// holds.
void start_save_thread(uint8_t* rdram);
void join_save_thread();

std::filesystem::path get_save_file_path();
// data folder/"saves"/[subfolder/]name + ".bin"
void update_save_file_path(const std::string& subfolder, const std::string& name);
// Switches to saves/subfolder/name.bin (the subfolder may be empty) once the
// save thread has written every change made before the call to the file it
// leaves, and loads the new file. Both parts come from mods, so each must be
// one plain file name: anything else (a separator, "..", an empty name) is
// reported and the save file stays.
bool change_save_file(const std::string& subfolder, const std::string& name);

// Loads the save file into the buffer (falling back to its ".bak"); bytes the
// file does not cover become zero, and so does the whole buffer when there is
// no readable file.
void read_save_file();
// The same for any file and buffer, creating the file's folder first: bytes
// past the buffer's size are not read.
void load_save_file(const std::filesystem::path& path, std::span<uint8_t> buffer);
// Writes the whole buffer to the save file the crash-safe way; a failure is
// reported to the user with the file and the system's reason, once per file
// and reason, leaves no temporary file, and the game carries on.
void write_save_file();

// SRAM transfers.
// Guest memory to the buffer, then a signal to the save thread; once that
// thread has ended, the caller writes the file itself. Bytes past the end of
// the buffer are dropped.
void save_write_rdram(uint8_t* rdram, gpr rdram_address, uint32_t offset, uint32_t count);
// The buffer to guest memory. Bytes past the end of the buffer read as zero,
// with one "[WARN] " line on standard error for the transfer.
void save_read_rdram(uint8_t* rdram, gpr rdram_address, uint32_t offset, uint32_t count);

// Host bytes to the buffer, then a signal to the save thread (or the file
// write, as above); bytes past the end of the buffer are dropped. For devices the runtime models itself.
void save_write_bytes(uint32_t offset, std::span<const uint8_t> bytes);
// The buffer to host bytes; bytes past its end read as zero.
void save_read_bytes(uint32_t offset, std::span<uint8_t> bytes);

} // namespace recomp
