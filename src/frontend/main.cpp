#include "frontend/game_record.h"
#include "frontend/program_entry.h"
#include "oslayer/errors.h"
#include "recomp/configuration.h"

int main(int argc, char** argv) {
    oslayer::end_program(
        zbc::run_program(argc, argv, {ZBC_EXPECTED_ROM_HASH, zbc::game_entry_function(), recomp::start}));
}
