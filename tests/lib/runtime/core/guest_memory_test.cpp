#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <elf.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "address_sanitizer.h"
#include "death.h"
#include "guest_memory_fixture.h"
#include "recomp/gnu_hash.h"
#include "recomp/guest_memory.h"

// Translated functions that follow a bad guest pointer from game data.
RECOMP_FUNC void fault_test_load_word(uint8_t* rdram, recomp_context* ctx) {
    ctx->r2 = MEM_W(0, ctx->r4);
}

RECOMP_FUNC void fault_test_store_word(uint8_t* rdram, recomp_context* ctx) {
    MEM_W(0, ctx->r4) = (int32_t)ctx->r5;
}

namespace {

using zbc::test::GuestTest;

class GuestMemoryLayout : public GuestTest {};

TEST_F(GuestMemoryLayout, ByteLivesAtAddressXor3) {
    uint8_t* rdram = this->rdram();
    MEM_B(0, (gpr)(int64_t)(int32_t)0x80000001) = 0x5A;
    EXPECT_EQ(rdram[2], 0x5A);
    EXPECT_EQ(mem.u32(0x80000000), 0x005A0000u);
}

TEST_F(GuestMemoryLayout, HalfwordLivesAtAddressXor2) {
    uint8_t* rdram = this->rdram();
    MEM_H(0, (gpr)(int64_t)(int32_t)0x80000002) = 0x1234;
    uint16_t host;
    std::memcpy(&host, rdram, 2);
    EXPECT_EQ(host, 0x1234);
    EXPECT_EQ(mem.u32(0x80000000), 0x00001234u);
}

TEST_F(GuestMemoryLayout, DoublewordKeepsHighWordAtLowerAddress) {
    uint8_t* rdram = this->rdram();
    gpr base = (gpr)(int64_t)(int32_t)0x80000100;
    SD(0x1122334455667788ull, 0, base);
    EXPECT_EQ(mem.u32(0x80000100), 0x11223344u);
    EXPECT_EQ(mem.u32(0x80000104), 0x55667788u);
    EXPECT_EQ(LD(base, 0), 0x1122334455667788ull);
}

TEST_F(GuestMemoryLayout, BigEndianBytesReadBackInOrder) {
    mem.write_be_bytes(0x80000201, {0xDE, 0xAD, 0xBE, 0xEF, 0x01});
    EXPECT_EQ(mem.u32(0x80000204), 0xEF010000u);
    EXPECT_EQ(mem.read_be_bytes(0x80000201, 5), (std::vector<uint8_t>{0xDE, 0xAD, 0xBE, 0xEF, 0x01}));
}

TEST_F(GuestMemoryLayout, UnalignedWordLoadsAssembleTheValue) {
    uint8_t* rdram = this->rdram();
    const std::vector<uint8_t> image = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90, 0xA0, 0xB0, 0xC0};
    mem.write_be_bytes(0x80000300, image);
    gpr base = (gpr)(int64_t)(int32_t)0x80000300;
    for (uint32_t k = 0; k < 4; k++) {
        uint32_t expected = (uint32_t)image[k] << 24 | (uint32_t)image[k + 1] << 16 |
                            (uint32_t)image[k + 2] << 8 | image[k + 3];
        gpr left_first = do_lwr(rdram, do_lwl(rdram, 0, base, k), base, k + 3);
        gpr right_first = do_lwl(rdram, do_lwr(rdram, 0, base, k + 3), base, k);
        EXPECT_EQ(left_first, (gpr)(int64_t)(int32_t)expected) << "offset " << k;
        EXPECT_EQ(right_first, (gpr)(int64_t)(int32_t)expected) << "offset " << k;
    }
    // A single lwr at offset 3 loads the whole word, sign-extended.
    EXPECT_EQ(do_lwr(rdram, 0x1234, base + 4, 3), (gpr)(int64_t)(int32_t)0x50607080);
    EXPECT_EQ(do_lwr(rdram, 0, base + 8, 3), 0xFFFFFFFF90A0B0C0ull);
}

TEST_F(GuestMemoryLayout, UnalignedDoublewordLoadsAndStoresRoundTrip) {
    uint8_t* rdram = this->rdram();
    mem.write_be_bytes(0x80000400, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
    gpr base = (gpr)(int64_t)(int32_t)0x80000400;
    for (uint32_t k = 0; k < 8; k++) {
        uint64_t expected = 0;
        for (uint32_t i = 0; i < 8; i++) {
            expected = expected << 8 | (k + i);
        }
        EXPECT_EQ(do_ldr(rdram, do_ldl(rdram, 0, base, k), base, k + 7), expected) << "offset " << k;
        EXPECT_EQ(do_ldl(rdram, do_ldr(rdram, 0, base, k + 7), base, k), expected) << "offset " << k;

        gpr target = (gpr)(int64_t)(int32_t)0x80000500;
        mem.fill(0x80000500, 16, 0xEE);
        do_sdl(rdram, k, target, 0x8877665544332211ull);
        do_sdr(rdram, k + 7, target, 0x8877665544332211ull);
        std::vector<uint8_t> bytes = mem.read_be_bytes(0x80000500, 16);
        for (uint32_t i = 0; i < 16; i++) {
            uint8_t want = (i >= k && i < k + 8) ? (uint8_t)(0x88 - 0x11 * (i - k)) : 0xEE;
            EXPECT_EQ(bytes[i], want) << "offset " << k << " byte " << i;
        }
    }
}

TEST_F(GuestMemoryLayout, UnalignedWordStoresTouchOnlyTheirBytes) {
    uint8_t* rdram = this->rdram();
    gpr target = (gpr)(int64_t)(int32_t)0x80000600;
    for (uint32_t k = 0; k < 4; k++) {
        mem.fill(0x80000600, 8, 0xEE);
        do_swl(rdram, k, target, 0xA1B2C3D4);
        do_swr(rdram, k + 3, target, 0xA1B2C3D4);
        std::vector<uint8_t> bytes = mem.read_be_bytes(0x80000600, 8);
        const uint8_t value[4] = {0xA1, 0xB2, 0xC3, 0xD4};
        for (uint32_t i = 0; i < 8; i++) {
            uint8_t want = (i >= k && i < k + 4) ? value[i - k] : 0xEE;
            EXPECT_EQ(bytes[i], want) << "offset " << k << " byte " << i;
        }
    }
}

using GuestMemoryFaultDeathTest = GuestMemoryLayout;

// Truncation keeps what fits and gives the lowest value for what does not:
// out of range, infinite or not a number.
TEST(TruncatingConversions, OutOfRangeValuesGiveTheLowestInteger) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        int32_t word;
        int64_t doubleword;
    };
    for (Case c : {
             Case{1.9, 1, 1},
             Case{-1.9, -1, -1},
             Case{2147483647.9, INT32_MAX, 2147483647},
             Case{-2147483648.9, INT32_MIN, -2147483648ll},
             Case{2147483648.0, INT32_MIN, 2147483648ll},
             Case{-2147483649.0, INT32_MIN, -2147483649ll},
             Case{9223372036854775808.0, INT32_MIN, INT64_MIN},
             Case{-9223372036854775808.0, INT32_MIN, INT64_MIN},
             Case{inf, INT32_MIN, INT64_MIN},
             Case{-inf, INT32_MIN, INT64_MIN},
             Case{nan, INT32_MIN, INT64_MIN},
         }) {
        EXPECT_EQ(TRUNC_W_D(c.value), c.word) << c.value;
        EXPECT_EQ(TRUNC_L_D(c.value), c.doubleword) << c.value;
    }
    EXPECT_EQ(TRUNC_W_S(3.75f), 3);
    EXPECT_EQ(TRUNC_W_S(3e9f), INT32_MIN);
    EXPECT_EQ(TRUNC_L_S(-3e9f), -3000000000ll);
    EXPECT_EQ(TRUNC_L_S(std::numeric_limits<float>::infinity()), INT64_MIN);
}

TEST_F(GuestMemoryFaultDeathTest, AddressesOutsideTheMappedRangeFault) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    uint8_t* rdram = this->rdram();
    for (uint32_t address : {0x7FFFFFFCu, 0xA0000000u, 0x00000000u, 0xFFFFFFF0u}) {
        EXPECT_DEATH({ volatile int32_t v = MEM_W(0, (gpr)(int64_t)(int32_t)address); (void)v; }, "")
            << std::hex << address;
    }
    // The last words of the range are accessible.
    MEM_W(0, (gpr)(int64_t)(int32_t)0x9FFFFFFC) = 7;
    EXPECT_EQ(mem.u32(0x9FFFFFFC), 7u);
}

// A bad guest pointer ends the program through the fatal error, naming the
// guest address, the access and the translated function.
TEST_F(GuestMemoryFaultDeathTest, AGuestFaultIsAFatalErrorNamingTheAddressAndFunction) {
    recomp::install_guest_fault_handler(rdram());
    const struct {
        recomp_func_t* function;
        uint32_t address;
        const char* text;
        const char* name;
    } cases[] = {
        {fault_test_load_word, 0x00000008, "read of guest address 0x00000008", "fault_test_load_word"},
        {fault_test_store_word, 0xA0000000, "write to guest address 0xA0000000", "fault_test_store_word"},
        {fault_test_load_word, 0x7FFFFFF0, "read of guest address 0x7FFFFFF0", "fault_test_load_word"},
    };
    for (const auto& c : cases) {
        recomp_context ctx{};
        ctx.r4 = (gpr)(int64_t)(int32_t)c.address;
        ctx.r5 = 0x1234;
        EXPECT_EXIT(c.function(rdram(), &ctx), ::testing::ExitedWithCode(1),
                    zbc::test::fatal_error_pattern(std::string("Guest memory fault: ") + c.text + " in " + c.name,
                                                   "on_fault", "guest_fault_handler.cpp"));
    }
}

// The handler runs on a thread that may hold any lock; here another thread
// holds standard error's stream lock for good, as a thread stopped in the
// middle of a print would. The fault still ends the program; a handler that
// printed through the stream would wait forever, which the alarm turns into a
// failure.
TEST_F(GuestMemoryFaultDeathTest, AFaultEndsTheProgramWhileAnotherThreadHoldsAStreamLock) {
    recomp::install_guest_fault_handler(rdram());
    EXPECT_EXIT(
        {
            alarm(60);
            std::atomic<bool> locked{false};
            std::thread holder{[&locked] {
                flockfile(stderr);
                locked = true;
                for (;;) {
                    pause();
                }
            }};
            holder.detach();
            while (!locked) {
                std::this_thread::yield();
            }
            recomp_context ctx{};
            ctx.r4 = 8;
            fault_test_load_word(rdram(), &ctx);
        },
        ::testing::ExitedWithCode(1),
        zbc::test::fatal_error_pattern("Guest memory fault: read of guest address 0x00000008 in fault_test_load_word",
                                       "on_fault", "guest_fault_handler.cpp"));
}

// Host code running past the end of the reservation meets its guard, and
// that is still a bad guest pointer; the guest address wraps.
TEST_F(GuestMemoryFaultDeathTest, AFaultInTheGuardAfterTheReservationIsAGuestFault) {
    recomp::install_guest_fault_handler(rdram());
    for (uint64_t past : {uint64_t{0}, recomp::guest_guard_size - 1}) {
        volatile uint8_t* at = rdram() + recomp::guest_reservation_size + past;
        char text[80];
        std::snprintf(text, sizeof(text), "Guest memory fault: read of guest address 0x%08X",
                      (uint32_t)(0x80000000u + past));
        EXPECT_EXIT({ volatile uint8_t v = *at; (void)v; }, ::testing::ExitedWithCode(1), text);
    }
}

// A fault outside guest memory is not the guest's: it keeps the action it
// had, a sanitizer's report or the default signal.
TEST_F(GuestMemoryFaultDeathTest, AFaultOutsideTheReservationKeepsItsOwnAction) {
    recomp::install_guest_fault_handler(rdram());
    static volatile uintptr_t low_page = 0x10;
#if ZBC_TEST_ADDRESS_SANITIZER
    EXPECT_EXIT({ *(volatile int*)low_page = 1; }, ::testing::ExitedWithCode(1), "AddressSanitizer: SEGV");
#else
    EXPECT_EXIT({ *(volatile int*)low_page = 1; }, ::testing::KilledBySignal(SIGSEGV), "");
#endif
}

// A field of /proc/self/status in bytes ("VmSize", "VmData"); 0 when missing.
uint64_t process_status_bytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::stoull(line.substr(field.size() + 1)) * 1024;
        }
    }
    return 0;
}

// A limit of this process lowered to what it uses now plus some room, for
// the object's life: the room holds the test's own needs, not the game's
// memory.
class LoweredLimit {
public:
    LoweredLimit(int resource, uint64_t in_use, uint64_t room) : resource_(resource) {
        EXPECT_EQ(getrlimit(resource_, &previous_), 0);
        rlimit lowered = previous_;
        lowered.rlim_cur = in_use + room;
        EXPECT_EQ(setrlimit(resource_, &lowered), 0);
    }
    ~LoweredLimit() { setrlimit(resource_, &previous_); }
    LoweredLimit(const LoweredLimit&) = delete;
    LoweredLimit& operator=(const LoweredLimit&) = delete;

private:
    int resource_;
    rlimit previous_{};
};

struct ReservationLimitCase {
    const char* name;
    int resource;
    const char* status_field;
    const char* step;
    const char* limit;
};

// A limit the user set refuses one of the two steps: the reservation says
// which, with the system's reason and the limit that can cause it, and
// leaves nothing behind.
TEST(GuestMemoryReservation, ALimitThatRefusesAStepNamesThatStepAndItsReason) {
    const ReservationLimitCase cases[] = {
        {"address space", RLIMIT_AS, "VmSize", "reserve 4 GiB of address space for the game's memory",
         "A limit on the program's address space (ulimit -v)"},
        {"data size", RLIMIT_DATA, "VmData", "make the first 512 MiB of the game's memory readable and writable",
         "A limit on the program's data size (ulimit -d) or on the memory the system commits"},
    };
    for (const ReservationLimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t before = process_status_bytes("VmSize");
        recomp::GuestMemoryFailure failure;
        uint8_t* rdram = nullptr;
        {
            LoweredLimit limit{c.resource, process_status_bytes(c.status_field), 64ull << 20};
            rdram = recomp::reserve_guest_memory(&failure);
        }
        EXPECT_EQ(rdram, nullptr);
        if (rdram != nullptr) {
            recomp::release_guest_memory(rdram);
            continue;
        }
        EXPECT_STREQ(failure.step, c.step);
        EXPECT_STREQ(failure.limit, c.limit);
        EXPECT_EQ(failure.error, ENOMEM) << std::strerror(failure.error);
        // No reservation stays mapped (other allocations may move the figure a little).
        EXPECT_LT(process_status_bytes("VmSize"), before + recomp::guest_reservation_size);
    }
}

// The section of the given type in an ELF file's bytes; null when there is none.
const Elf64_Shdr* section_of_type(const std::vector<char>& file, uint32_t type) {
    Elf64_Ehdr header;
    std::memcpy(&header, file.data(), sizeof(header));
    for (uint32_t i = 0; i < header.e_shnum; i++) {
        const auto* section = reinterpret_cast<const Elf64_Shdr*>(file.data() + header.e_shoff + i * header.e_shentsize);
        if (section->sh_type == type) {
            return section;
        }
    }
    return nullptr;
}

// The fault handler looks for a faulting function among as many dynamic
// symbols as the GNU hash table counts: every entry of this executable's
// .dynsym section, the last one included.
TEST(GnuHashSymbolCount, CountsEveryEntryOfTheExecutablesDynamicSymbolTable) {
    std::ifstream stream("/proc/self/exe", std::ios::binary | std::ios::ate);
    std::vector<char> file(static_cast<size_t>(stream.tellg()));
    stream.seekg(0);
    stream.read(file.data(), static_cast<std::streamsize>(file.size()));
    ASSERT_GT(file.size(), sizeof(Elf64_Ehdr));
    const Elf64_Shdr* symbols = section_of_type(file, SHT_DYNSYM);
    const Elf64_Shdr* hash = section_of_type(file, SHT_GNU_HASH);
    ASSERT_NE(symbols, nullptr);
    ASSERT_NE(hash, nullptr);
    // Copied into words, as the loader maps the table word-aligned.
    std::vector<uint32_t> table(hash->sh_size / 4);
    std::memcpy(table.data(), file.data() + hash->sh_offset, table.size() * 4);
    const size_t entries = symbols->sh_size / symbols->sh_entsize;
    // Exported for the handler: far more than the few a program imports.
    EXPECT_GT(entries, 100u);
    EXPECT_EQ(recomp::gnu_hash_symbol_count(table.data()), entries);
}

// Small tables: the highest bucket's chain runs on to its end marker, and a
// table that hashes no symbol counts only the ones before the hashed part.
TEST(GnuHashSymbolCount, CountsToTheEndOfTheHighestBucketsChain) {
    struct Case {
        const char* name;
        std::vector<uint32_t> table;
        size_t count;
    };
    const Case cases[] = {
        // Two buckets starting at symbols 3 and 5; the chain from 5 ends at 8.
        {"ChainPastTheHighestBucket", {2, 3, 1, 6, 0, 0, 3, 5, 10, 11, 20, 22, 30, 41}, 9},
        {"HighestBucketAloneInItsChain", {2, 3, 1, 6, 0, 0, 5, 3, 10, 11, 21}, 6},
        {"NothingHashed", {2, 4, 1, 6, 0, 0, 0, 0}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(recomp::gnu_hash_symbol_count(c.table.data()), c.count);
    }
}

} // namespace
