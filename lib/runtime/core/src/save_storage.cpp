#include "recomp/save_storage.h"

#include <concurrentqueue/blockingconcurrentqueue.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "oslayer/errors.h"
#include "recomp/crash_safe_file.h"
#include "recomp/game.h"
#include "recomp/host_thread.h"
#include "recomp/log_text.h"
#include "recomp/program_end.h"

namespace recomp {

namespace fs = std::filesystem;

namespace {

constexpr const char* save_folder_name = "saves";
constexpr const char* save_file_extension = ".bin";

// Indexed by GameRecord::save_type: none, 4 Kbit EEPROM, 16 Kbit EEPROM,
// SRAM, flash, any of them.
constexpr std::array<size_t, 6> save_sizes_by_type{0, 512, 2048, 32768, 131072, 131072};

// Writes that keep arriving less than this far apart join one batch, and a
// batch ends after this many, so a burst of transfers costs one file write.
constexpr int64_t batch_gap_microseconds = 10000;
constexpr int batch_allowance = 129;
constexpr int save_semaphore_spins = 10000;

const char* const write_failed_message =
    "Failed to write to the save file. Check your file permissions and whether the save folder has been moved to "
    "Dropbox or similar, as this can cause issues.";

struct SaveContext {
    std::mutex save_buffer_mutex;
    // Both guarded by save_buffer_mutex, so that a file always receives the
    // buffer that belongs to its path.
    std::vector<uint8_t> save_buffer;
    fs::path save_file_path;
    // The Game Start Thread starts the save thread while the main thread may
    // already be joining it at the end of the program.
    std::mutex save_thread_mutex;
    HostThread save_thread;
    std::atomic<std::thread::id> save_thread_id{};
    // Cleared, and waiters woken, once the thread has written what it held.
    std::atomic<bool> save_thread_running{false};
    // An end in play stops the thread as the exit flag does, without the
    // orderly end that the flag starts on the main thread.
    std::atomic<bool> end_requested{false};
    // Guarded by save_buffer_mutex. Once the save thread has taken its last
    // batch, a change made after that (guest threads run on while the
    // program ends) is written by whoever made it.
    enum class Taker { none_yet, save_thread, writer } change_taker = Taker::none_yet;
    moodycamel::LightweightSemaphore write_semaphore{0, save_semaphore_spins};
    moodycamel::LightweightSemaphore swap_pending{0, save_semaphore_spins};
    moodycamel::LightweightSemaphore swap_ready{0, save_semaphore_spins};
};

// Never destroyed: destroying a save thread that some exit path left unjoined
// would end the process with std::terminate.
SaveContext& save_context() {
    static SaveContext& context = *new SaveContext;
    return context;
}

fs::path save_path_for(const std::string& subfolder, const std::string& name) {
    fs::path path = get_config_path() / save_folder_name;
    if (!subfolder.empty()) {
        path /= subfolder;
    }
    return path / (name + save_file_extension);
}

// One path component that names an entry inside its folder.
bool is_plain_file_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// The part of [offset, offset + count) that lies inside the buffer: SRAM
// transfers come from guest code and are not trusted to stay in bounds.
std::span<uint8_t> buffer_range(std::vector<uint8_t>& buffer, uint32_t offset, uint32_t count) {
    if (offset >= buffer.size()) {
        return {};
    }
    return std::span<uint8_t>{buffer}.subspan(offset, std::min<size_t>(count, buffer.size() - offset));
}

// Waits until the save thread has written the batch it was collecting. Without
// a running save thread there is nothing to wait for.
void wait_for_save_thread_pause(SaveContext& context) {
    context.swap_pending.signal();
    while (!context.swap_ready.wait(batch_gap_microseconds)) {
        if (!context.save_thread_running && context.swap_pending.tryWait()) {
            return;
        }
    }
}

// Writes the file when transfers arrived that no batch has taken yet.
void write_pending_changes(SaveContext& context) {
    bool pending = false;
    while (context.write_semaphore.tryWait()) {
        pending = true;
    }
    if (pending) {
        write_save_file();
    }
}

// A switch of save files waits for this: transfers made before it began
// belong to the file it leaves, even those that arrived after the last batch
// ended, since the switch reloads the buffer from the new file.
void answer_switch_request(SaveContext& context) {
    if (context.swap_pending.tryWait()) {
        write_pending_changes(context);
        context.swap_ready.signal();
    }
}

// Called with save_buffer_mutex held, right after the buffer changed. True
// when the caller must write the file itself, because the save thread has
// ended. The signal is given under the lock, so the thread's last look at the
// semaphore sees every change made while it still took them.
[[nodiscard]] bool hand_change_to_save_thread(SaveContext& context) {
    if (context.change_taker == SaveContext::Taker::writer) {
        return true;
    }
    context.write_semaphore.signal();
    return false;
}

// Set on the thread that starts the save thread while it does so: an end
// there has no save thread to wait for, and holds the lock of its join.
thread_local bool starting_save_thread = false;

// The last writes of a thread that stops taking changes: from then on
// whoever changes the buffer writes the file.
void write_last_changes(SaveContext& context) {
    {
        std::lock_guard lock{context.save_buffer_mutex};
        context.change_taker = SaveContext::Taker::writer;
    }
    // Writes that arrived after the last batch would otherwise never reach
    // the file.
    write_pending_changes(context);
    answer_switch_request(context);
    context.save_thread_running = false;
    context.save_thread_running.notify_all();
}

void save_thread_main() {
    SaveContext& context = save_context();
    context.save_thread_id = std::this_thread::get_id();
    while (!is_exit_requested() && !context.end_requested) {
        bool updated = false;
        int allowance = batch_allowance;
        while (context.write_semaphore.wait(batch_gap_microseconds)) {
            if (--allowance == 0) {
                break;
            }
            updated = true;
        }
        if (updated) {
            write_save_file();
        }
        answer_switch_request(context);
    }
    write_last_changes(context);
}

// What a quit's end gives the save before the process goes: the save thread
// writes what it holds and is joined. Run by every thread that ends the
// program in play; never waits on the thread it runs on.
void finish_the_save_before_an_end() {
    SaveContext& context = save_context();
    if (starting_save_thread) {
        return;
    }
    if (std::this_thread::get_id() == context.save_thread_id.load()) {
        write_last_changes(context);
        return;
    }
    context.end_requested = true;
    join_save_thread();
    // Another thread may have taken the join: the end of the program in play
    // or a quit's.
    context.save_thread_running.wait(true);
}

} // namespace

size_t save_buffer_size(int32_t save_type) {
    if (save_type < 0 || (size_t)save_type >= save_sizes_by_type.size()) {
        return 0;
    }
    return save_sizes_by_type[(size_t)save_type];
}

// A file shorter than the buffer leaves the rest zero rather than keeping the
// previous save's bytes, which would leak into this file at the next write.
void load_save_file(const fs::path& path, std::span<uint8_t> buffer) {
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    if (error) {
        std::fprintf(stderr, "[WARN] Could not create the save folder %s: %s\n",
                     log_text(path.parent_path().string()).c_str(), error.message().c_str());
    }
    std::ifstream file = open_file_for_input(path);
    size_t loaded = 0;
    if (file.good()) {
        file.read(reinterpret_cast<char*>(buffer.data()), (std::streamsize)buffer.size());
        loaded = (size_t)file.gcount();
    }
    std::fill(buffer.begin() + (std::ptrdiff_t)loaded, buffer.end(), 0);
}

// The save thread works on the buffer only, never on guest memory.
void start_save_thread([[maybe_unused]] uint8_t* rdram) {
    SaveContext& context = save_context();
    update_save_file_path("", current_game_id());
    {
        std::lock_guard lock{context.save_buffer_mutex};
        context.save_buffer.resize(save_buffer_size(get_save_type()));
    }
    read_save_file();
    std::lock_guard thread_lock{context.save_thread_mutex};
    if (context.save_thread.joinable()) {
        return;
    }
    set_work_before_an_end(finish_the_save_before_an_end);
    context.save_thread_running = true;
    {
        std::lock_guard lock{context.save_buffer_mutex};
        context.change_taker = SaveContext::Taker::save_thread;
    }
    starting_save_thread = true;
    context.save_thread = start_host_thread("Save Thread", save_thread_main);
    starting_save_thread = false;
}

void join_save_thread() {
    SaveContext& context = save_context();
    HostThread save_thread;
    {
        std::lock_guard lock{context.save_thread_mutex};
        save_thread = std::move(context.save_thread);
    }
    if (save_thread.joinable()) {
        save_thread.join();
    }
}

fs::path get_save_file_path() {
    SaveContext& context = save_context();
    std::lock_guard lock{context.save_buffer_mutex};
    return context.save_file_path;
}

void update_save_file_path(const std::string& subfolder, const std::string& name) {
    SaveContext& context = save_context();
    std::lock_guard lock{context.save_buffer_mutex};
    context.save_file_path = save_path_for(subfolder, name);
}

// The folder is a mod's id and the name comes from the mod's guest memory;
// the save file's path holds both once a mod has switched to it.
bool change_save_file(const std::string& subfolder, const std::string& name) {
    if (!(subfolder.empty() || is_plain_file_name(subfolder)) || !is_plain_file_name(name)) {
        oslayer::report_error("Could not switch to the save file \"" + log_text(subfolder + "/" + name) +
                              "\": the folder and the name must each be a plain file name. The save file stays " +
                              log_text(get_save_file_path().string()) + ".");
        return false;
    }
    SaveContext& context = save_context();
    wait_for_save_thread_pause(context);
    std::lock_guard lock{context.save_buffer_mutex};
    context.save_file_path = save_path_for(subfolder, name);
    load_save_file(context.save_file_path, context.save_buffer);
    return true;
}

void read_save_file() {
    SaveContext& context = save_context();
    std::lock_guard lock{context.save_buffer_mutex};
    load_save_file(context.save_file_path, context.save_buffer);
}

void write_save_file() {
    SaveContext& context = save_context();
    fs::path path;
    std::error_code error;
    bool written = false;
    {
        std::lock_guard lock{context.save_buffer_mutex};
        path = context.save_file_path;
        written = write_output(path, context.save_buffer, error);
    }
    // A temporary file that was not written completely must never replace
    // the save. A save folder that keeps refusing would otherwise raise the
    // same box at every change.
    if ((!written || !finalize_file_output(path, error)) && first_write_failure(path, error)) {
        oslayer::report_error(std::string(write_failed_message) + " (" + log_text(path.string()) + ": " +
                              error.message() + ")");
    }
}

void save_write_rdram(uint8_t* rdram, gpr rdram_address, uint32_t offset, uint32_t count) {
    SaveContext& context = save_context();
    bool write_now;
    {
        std::lock_guard lock{context.save_buffer_mutex};
        std::span<uint8_t> range = buffer_range(context.save_buffer, offset, count);
        guest_read_bytes(rdram, (uint32_t)rdram_address, range.data(), range.size());
        write_now = hand_change_to_save_thread(context);
    }
    if (write_now) {
        write_save_file();
    }
}

void save_read_rdram(uint8_t* rdram, gpr rdram_address, uint32_t offset, uint32_t count) {
    SaveContext& context = save_context();
    std::lock_guard lock{context.save_buffer_mutex};
    std::span<uint8_t> range = buffer_range(context.save_buffer, offset, count);
    guest_write_bytes(rdram, (uint32_t)rdram_address, range.data(), range.size());
    if (range.size() < count) {
        // The guest gets defined bytes instead of whatever its memory held.
        std::fprintf(stderr,
                     "[WARN] SRAM read past the end of the save buffer (0x%zX bytes): 0x%X bytes from offset 0x%08X, "
                     "the missing bytes read as zero\n",
                     context.save_buffer.size(), count, offset);
        for (size_t i = range.size(); i < count; i++) {
            guest_write_u8(rdram, (uint32_t)rdram_address + (uint32_t)i, 0);
        }
    }
}

void save_write_bytes(uint32_t offset, std::span<const uint8_t> bytes) {
    SaveContext& context = save_context();
    bool write_now;
    {
        std::lock_guard lock{context.save_buffer_mutex};
        std::span<uint8_t> range = buffer_range(context.save_buffer, offset, (uint32_t)bytes.size());
        std::copy_n(bytes.begin(), range.size(), range.begin());
        write_now = hand_change_to_save_thread(context);
    }
    if (write_now) {
        write_save_file();
    }
}

void save_read_bytes(uint32_t offset, std::span<uint8_t> bytes) {
    SaveContext& context = save_context();
    std::lock_guard lock{context.save_buffer_mutex};
    std::span<uint8_t> range = buffer_range(context.save_buffer, offset, (uint32_t)bytes.size());
    std::copy(range.begin(), range.end(), bytes.begin());
    std::fill(bytes.begin() + (std::ptrdiff_t)range.size(), bytes.end(), 0);
}

} // namespace recomp
