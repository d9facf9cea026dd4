// Any bytes as a texture pack's database file: read and written back, the
// reader must accept the document or refuse it with a JSON type error.
#include <cstddef>
#include <cstdint>

#include "textures/replacement_database.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const nlohmann::json document = nlohmann::json::parse(data, data + size, nullptr, false);
    if (document.is_discarded()) {
        return 0;
    }
    try {
        const Prism::ReplacementDatabase database = document.get<Prism::ReplacementDatabase>();
        (void)nlohmann::json(database).dump(4);
    } catch (const nlohmann::json::type_error&) {
    }
    return 0;
}
