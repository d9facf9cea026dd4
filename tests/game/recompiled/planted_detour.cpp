// Built only by the detour check's test, which expects the build to stop at
// the planted by-address call of a linked routine, and nowhere else: the
// detour to a routine this build does not have must still compile.
#include "zbc/game/functions.h"

void planted_detours(uint8_t* rdram, recomp_context* ctx) {
    ZBC_CALL_BY_ADDRESS(0x80123450, routine_not_in_this_build);
    ZBC_CALL_BY_ADDRESS(0x80016FCC, player_rumble);
}
