#include "recomp/game.h"

#include <atomic>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "oslayer/errors.h"
#include "recomp/mods.h"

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
    // Changed with sequentially consistent operations and waited on with an
    // atomic wait; every change wakes all waiters.
    std::atomic<int32_t> game_start_state{(int32_t)GameStartState::idle};
    std::atomic<bool> exit_requested{false};
    std::atomic<int32_t> current_save_type{0};
};

Games& games() {
    static Games instance;
    return instance;
}

// Outside Games: a signal handler may read it before anything made Games.
std::atomic<bool> start_preparations{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read by signal handlers");

} // namespace

void register_game(const GameRecord& record) {
    if (record.display_name.empty()) {
        oslayer::report_error("Game display name was not set.");
        oslayer::exit_with_status(1, __FILE__, __LINE__, "register_game");
    }
    {
        std::lock_guard lock{games().games_mutex};
        games().registry.emplace(record.game_id, record);
    }
    if (!record.mod_game_id.empty()) {
        std::lock_guard lock{mods::mod_context_mutex()};
        mods::mod_context().register_game(record.mod_game_id);
    }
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

std::optional<GameRecord> find_selected_game() {
    std::optional<std::string> game_id;
    {
        std::lock_guard lock{games().game_mutex};
        game_id = games().selected_game_id;
    }
    if (!game_id) {
        return std::nullopt;
    }
    return find_game(*game_id);
}

std::string selected_game_mode() {
    std::lock_guard lock{games().game_mutex};
    return games().selected_game_mode;
}

std::string get_current_mod_game_id() {
    return selected_game_record().mod_game_id;
}

void start_game(const std::string& game_id, const std::string& game_mode) {
    std::lock_guard lock{games().game_mutex};
    games().selected_game_mode = game_mode;
    games().selected_game_id = game_id;
    games().game_start_state.store((int32_t)GameStartState::start);
    games().game_start_state.notify_all();
    std::lock_guard mods_lock{mods::mod_context_mutex()};
    mods::mod_context().set_latest_game_mode(game_mode);
}

bool is_game_started() {
    return games().game_start_state.load() != (int32_t)GameStartState::idle;
}

GameStartState wait_for_game_start() {
    games().game_start_state.wait((int32_t)GameStartState::idle);
    return (GameStartState)games().game_start_state.load();
}

void return_to_idle() {
    games().game_start_state.store((int32_t)GameStartState::idle);
    // An exit requested while the attempt ran found the state at start and
    // left it; waiting for a game now would keep the program from ending.
    if (games().exit_requested) {
        int32_t idle = (int32_t)GameStartState::idle;
        games().game_start_state.compare_exchange_strong(idle, (int32_t)GameStartState::exit);
    }
    games().game_start_state.notify_all();
}

void request_exit() {
    games().exit_requested = true;
    // A game that is starting or running keeps its state: only a Game Start
    // Thread still waiting for a game is told to end.
    int32_t idle = (int32_t)GameStartState::idle;
    games().game_start_state.compare_exchange_strong(idle, (int32_t)GameStartState::exit);
    games().game_start_state.notify_all();
    std::lock_guard lock{games().game_mutex};
    games().selected_game_id.reset();
}

bool is_exit_requested() {
    return games().exit_requested;
}

void begin_start_preparations() {
    start_preparations = true;
}

void end_start_preparations() {
    start_preparations = false;
}

bool start_preparations_running() {
    return start_preparations;
}

int32_t get_save_type() {
    return games().current_save_type;
}

void set_save_type(int32_t save_type) {
    games().current_save_type = save_type;
}

bool eeprom_allowed() {
    int32_t type = get_save_type();
    return type == 1 || type == 2 || type == 5;
}

bool sram_allowed() {
    int32_t type = get_save_type();
    return type == 3 || type == 5;
}

bool flashram_allowed() {
    int32_t type = get_save_type();
    return type == 4 || type == 5;
}

void reset_games() {
    std::scoped_lock lock{games().games_mutex, games().game_mutex, games().config_path_mutex};
    games().registry.clear();
    games().valid_stored_roms.clear();
    games().config_path.clear();
    games().selected_game_id.reset();
    games().selected_game_mode.clear();
    games().game_start_state = (int32_t)GameStartState::idle;
    games().exit_requested = false;
    games().current_save_type = 0;
}

} // namespace recomp
