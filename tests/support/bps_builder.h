// BPS patches for tests: the header, any actions (also ones a patcher must
// refuse) and the footer with checksums that can be tampered with.
#pragma once

#include <cstdint>
#include <vector>

namespace zbc::test {

class BpsBuilder {
public:
    BpsBuilder(uint64_t source_size, uint64_t target_size, uint64_t metadata_size = 0);

    BpsBuilder& source_read(uint64_t length);
    BpsBuilder& target_read(const std::vector<uint8_t>& bytes);
    BpsBuilder& source_copy(uint64_t length, int64_t offset_step);
    BpsBuilder& target_copy(uint64_t length, int64_t offset_step);

    // The patch with its footer: the CRC-32 of source and target, then of
    // the patch itself. target_crc_xor flips bits of the target checksum.
    std::vector<uint8_t> bytes(const std::vector<uint8_t>& source, const std::vector<uint8_t>& target,
                               uint32_t target_crc_xor = 0) const;

private:
    void number(uint64_t value);
    void action(uint64_t kind, uint64_t length);

    std::vector<uint8_t> body_;
};

uint32_t crc32_of(const std::vector<uint8_t>& bytes);

} // namespace zbc::test
