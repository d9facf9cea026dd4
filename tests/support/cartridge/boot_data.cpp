#include "cartridge.h"

namespace zbc::cartridge {

void plant_boot(Cartridge&) {}

} // namespace zbc::cartridge
