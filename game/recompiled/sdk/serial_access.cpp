// The serial interface's access lock and the start of a serial transfer: what
// the controller code and the Controller Pak code share.
#include "sdk/access_lock.h"

namespace {

using namespace zbc::game;
using namespace zbc::game::sdk;

constexpr AccessLock si_access_lock{0x800A8100, 0x800E7CC8, 0x800CCB10};

} // namespace

RECOMP_FUNC void func_80069370(uint8_t* rdram, recomp_context* ctx) {
    create_lock(rdram, ctx, si_access_lock);
}

RECOMP_FUNC void func_800693C4(uint8_t* rdram, recomp_context* ctx) {
    acquire_lock(rdram, ctx, si_access_lock, func_80069370);
}

RECOMP_FUNC void func_80069430(uint8_t* rdram, recomp_context* ctx) {
    send_message(rdram, ctx, si_access_lock.queue, 0, os_message_no_block);
}

// Starts a serial transfer of the command buffer; its translation is empty:
// it returns at once and changes nothing, v0 included.
ZBC_EMPTY_ROUTINE(func_800677D0)
