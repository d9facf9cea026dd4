#include "frontend/game_record.h"
#include "frontend/program_entry.h"
#include "recomp/configuration.h"

namespace {

#if ZBC_RUNTIME_START
void start_runtime(const recomp::Configuration& config) {
    recomp::start(config);
}
#else
// INTEGRATION: recomp::start is not part of this build yet (configure with
// -DZBC_RUNTIME_START=ON once it is); until then the program ends after its
// start-up checks.
void start_runtime(const recomp::Configuration&) {}
#endif

} // namespace

int main(int argc, char** argv) {
    return zbc::run_program(argc, argv, {ZBC_EXPECTED_ROM_HASH, zbc::game_entry_function(), start_runtime});
}
