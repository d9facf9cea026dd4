// Any bytes as a mod's mod.json: the manifest and its configuration schema
// must be refused with a code or accepted, without a fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "recomp/config.h"
#include "recomp/mod_manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    recomp::mods::ModManifest manifest;
    recomp::config::Config config;
    std::string error_param;
    (void)recomp::mods::parse_manifest(manifest, {reinterpret_cast<const char*>(data), size}, error_param, config);
    return 0;
}
