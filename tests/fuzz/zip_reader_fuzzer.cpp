// Any bytes as a zip archive, read from memory and through a standard I/O
// file: opening, lookup and check of every entry and extraction of the small ones must
// refuse or succeed without a fault. The first bytes of every entry decode
// alone, and agree with the whole entry where both decode.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "zip/zip_reader.h"

namespace {

// Entries are extracted only up to this size, so a claimed size cannot make
// the target itself allocate without bound.
constexpr uint64_t max_extracted_size = 1 << 20;
// As much as a texture pack reads of an image file before its header is judged.
constexpr uint64_t prefix_size = 148;

void read_every_entry(const zip::Reader& reader) {
    std::vector<uint8_t> destination;
    std::vector<uint8_t> prefix;
    for (size_t i = 0; i < reader.entries().size(); ++i) {
        const zip::Entry& entry = reader.entries()[i];
        (void)reader.find(entry.name);
        (void)reader.check(i);
        prefix.assign(std::min(entry.uncompressed_size, prefix_size), 0);
        const bool prefix_decoded = reader.extract_prefix(i, prefix) == zip::ExtractResult::Good;
        if (entry.uncompressed_size > max_extracted_size) {
            continue;
        }
        destination.assign(entry.uncompressed_size, 0);
        const zip::ExtractResult whole = reader.extract(i, destination);
        if (whole == zip::ExtractResult::Good &&
            (!prefix_decoded || !std::equal(prefix.begin(), prefix.end(), destination.begin()))) {
            abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (auto reader = zip::Reader::open_memory({data, size})) {
        read_every_entry(*reader);
    }
    if (size == 0) {
        return 0;
    }
    std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (file != nullptr) {
        if (auto reader = zip::Reader::open_file(file)) {
            read_every_entry(*reader);
        }
        std::fclose(file);
    }
    return 0;
}
