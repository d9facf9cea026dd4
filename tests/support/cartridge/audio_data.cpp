#include "cartridge.h"

namespace zbc::cartridge {

void plant_audio(Cartridge&) {}

} // namespace zbc::cartridge
