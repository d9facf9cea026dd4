#include "recomp/game.h"

#include <atomic>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "oslayer/errors.h"

// The semaphore header needs the queue header before it.
#include <concurrentqueue/blockingconcurrentqueue.h>

namespace recomp {

namespace {

struct Games {
    std::mutex games_mutex;
    std::unordered_map<std::string, GameRecord> registry;
    std::unordered_set<std::string> valid_stored_roms;
    std::mutex config_path_mutex;
    std::filesystem::path config_path;
    std::mutex game_mutex;
    std::optional<std::string> selected_game_id;
    std::string selected_game_mode;
    std::atomic<bool> exit_requested{false};
    std::atomic<int32_t> current_save_type{0};
    std::atomic<int32_t> game_start_state{0};
    moodycamel::LightweightSemaphore renderer_shutdown{0, 10000};
};

Games& games() {
    static Games instance;
    return instance;
}

} // namespace

void register_game(const GameRecord& record) {
    if (record.display_name.empty()) {
        oslayer::report_error("Game display name was not set.");
        oslayer::exit_with_status(1, __FILE__, __LINE__, "register_game");
    }
    std::lock_guard lock{games().games_mutex};
    games().registry.emplace(record.game_id, record);
}

std::optional<GameRecord> find_game(const std::string& game_id) {
    std::lock_guard lock{games().games_mutex};
    auto found = games().registry.find(game_id);
    if (found == games().registry.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::vector<GameRecord> registered_games() {
    std::lock_guard lock{games().games_mutex};
    std::vector<GameRecord> records;
    records.reserve(games().registry.size());
    for (const auto& [game_id, record] : games().registry) {
        records.push_back(record);
    }
    return records;
}

void add_valid_stored_rom(const std::string& game_id) {
    std::lock_guard lock{games().games_mutex};
    games().valid_stored_roms.insert(game_id);
}

bool has_valid_stored_rom(const std::string& game_id) {
    std::lock_guard lock{games().games_mutex};
    return games().valid_stored_roms.contains(game_id);
}

void set_config_path(const std::filesystem::path& path) {
    std::lock_guard lock{games().config_path_mutex};
    games().config_path = path;
}

std::filesystem::path get_config_path() {
    std::lock_guard lock{games().config_path_mutex};
    return games().config_path;
}

std::filesystem::path get_mods_directory() {
    return get_config_path() / "mods";
}

void select_game(const std::string& game_id, const std::string& game_mode) {
    std::lock_guard lock{games().game_mutex};
    games().selected_game_id = game_id;
    games().selected_game_mode = game_mode;
}

std::string current_game_id() {
    std::lock_guard lock{games().game_mutex};
    return games().selected_game_id.value();
}

GameRecord selected_game_record() {
    return find_game(current_game_id()).value();
}

void request_exit() {
    games().exit_requested = true;
    std::lock_guard lock{games().game_mutex};
    games().selected_game_id.reset();
}

bool is_exit_requested() {
    return games().exit_requested;
}

int32_t get_game_start_state() {
    return games().game_start_state;
}

void set_game_start_state(int32_t state) {
    games().game_start_state = state;
    games().game_start_state.notify_all();
}

bool is_game_started() {
    return games().game_start_state != 0;
}

void signal_renderer_shutdown() {
    games().renderer_shutdown.signal();
}

void wait_renderer_shutdown() {
    games().renderer_shutdown.wait();
}

int32_t get_save_type() {
    return games().current_save_type;
}

void set_save_type(int32_t save_type) {
    games().current_save_type = save_type;
}

void reset_games() {
    std::scoped_lock lock{games().games_mutex, games().game_mutex, games().config_path_mutex};
    games().registry.clear();
    games().valid_stored_roms.clear();
    games().config_path.clear();
    games().selected_game_id.reset();
    games().selected_game_mode.clear();
    games().exit_requested = false;
    games().current_save_type = 0;
    games().game_start_state = 0;
}

} // namespace recomp
