// What the fuzz targets share: guest memory in which every 32-bit guest
// address is readable and writable, and a reader that takes arguments off the
// front of a fuzz input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "guest_memory_fixture.h"

namespace zbc::test {

// Guest memory for one fuzz process, zeroed between inputs. Translated code
// trusts the guest pointers it is handed, as the console does, so a wild
// pointer in fuzz-chosen data must not end the run: the whole 4 GiB
// reservation is opened (pages cost memory only once touched). What the
// targets hunt is misuse of host memory and undefined behaviour, which the
// sanitizers see wherever the guest pointers go.
class FuzzGuestMemory {
public:
    FuzzGuestMemory();
    uint8_t* rdram() const { return memory_.rdram(); }
    GuestMemory& memory() { return memory_; }
    // Drops every page written so far: the next input starts from zeros.
    void clear();

private:
    GuestMemory memory_;
};

// The one guest memory of a target that runs the game's own code: made on
// first use, with the game's code section registered.
FuzzGuestMemory& game_guest_memory();

// Reads fixed-size fields off the front of the input; past its end every
// field is zero.
class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : bytes_(data, size) {}

    uint8_t byte();
    uint32_t word();
    // The next count bytes (fewer at the end of the input).
    std::span<const uint8_t> bytes(size_t count);
    // Everything not read yet.
    std::span<const uint8_t> rest();

private:
    std::span<const uint8_t> bytes_;
};

// A broken invariant: says which, then aborts so that libFuzzer keeps the input.
[[noreturn]] inline void fuzz_failure(const char* what) {
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
    std::abort();
}

// Writes one seed file; fails loudly, since a missing seed weakens the run.
void write_seed(const std::string& path, std::span<const uint8_t> bytes);

} // namespace zbc::test
