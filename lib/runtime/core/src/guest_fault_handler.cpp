#include <elf.h>
#include <link.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "recomp/gnu_hash.h"
#include "recomp/guest_memory.h"

namespace recomp {

size_t gnu_hash_symbol_count(const uint32_t* table) {
    const uint32_t bucket_count = table[0];
    const uint32_t first_hashed = table[1];
    const uint32_t bloom_words = table[2];
    const uint32_t* buckets = table + 4 + bloom_words * (sizeof(ElfW(Addr)) / 4);
    const uint32_t* chains = buckets + bucket_count;
    uint32_t last = 0;
    for (uint32_t i = 0; i < bucket_count; i++) {
        last = buckets[i] > last ? buckets[i] : last;
    }
    if (last < first_hashed) {
        return first_hashed;
    }
    while ((chains[last - first_hashed] & 1) == 0) {
        last++;
    }
    return last + 1;
}

namespace {

std::atomic<uint8_t*> watched_rdram{nullptr};
struct sigaction previous_segv_action;
struct sigaction previous_bus_action;

// The executable's dynamic symbols, found once at installation: the handler
// may run while the faulting thread holds the allocator's or the loader's
// lock, so it can call neither dladdr nor anything that allocates.
struct ExportedSymbols {
    uintptr_t load_base = 0;
    const ElfW(Sym)* symbols = nullptr;
    const char* names = nullptr;
    size_t count = 0;
};
ExportedSymbols program_symbols;

int find_program_symbols(dl_phdr_info* info, size_t, void*) {
    // The first object listed is the executable itself.
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; i++) {
        if (info->dlpi_phdr[i].p_type != PT_DYNAMIC) {
            continue;
        }
        const auto* dynamic = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
        const uint32_t* sysv_hash = nullptr;
        const uint32_t* gnu_hash = nullptr;
        for (; dynamic->d_tag != DT_NULL; dynamic++) {
            // The loader usually makes these entries absolute addresses;
            // where it leaves them as offsets, the load base is added.
            uintptr_t address = dynamic->d_un.d_ptr;
            if (address < info->dlpi_addr) {
                address += info->dlpi_addr;
            }
            const auto* pointer = reinterpret_cast<const void*>(address);
            switch (dynamic->d_tag) {
            case DT_SYMTAB: program_symbols.symbols = static_cast<const ElfW(Sym)*>(pointer); break;
            case DT_STRTAB: program_symbols.names = static_cast<const char*>(pointer); break;
            case DT_HASH: sysv_hash = static_cast<const uint32_t*>(pointer); break;
            case DT_GNU_HASH: gnu_hash = static_cast<const uint32_t*>(pointer); break;
            default: break;
            }
        }
        if (sysv_hash != nullptr) {
            program_symbols.count = sysv_hash[1];
        } else if (gnu_hash != nullptr) {
            program_symbols.count = gnu_hash_symbol_count(gnu_hash);
        }
        program_symbols.load_base = info->dlpi_addr;
    }
    return 1;
}

// The exported function of the executable holding the instruction; null when
// none does.
const char* function_at(uintptr_t instruction) {
    const ExportedSymbols& table = program_symbols;
    if (table.symbols == nullptr || table.names == nullptr) {
        return nullptr;
    }
    for (size_t i = 0; i < table.count; i++) {
        const ElfW(Sym)& symbol = table.symbols[i];
        if (ELF64_ST_TYPE(symbol.st_info) != STT_FUNC || symbol.st_shndx == SHN_UNDEF || symbol.st_size == 0) {
            continue;
        }
        const uintptr_t start = table.load_base + symbol.st_value;
        if (instruction >= start && instruction - start < symbol.st_size) {
            return table.names + symbol.st_name;
        }
    }
    return nullptr;
}

// A line built in a fixed buffer with nothing but stores: the handler's
// formatting.
class SignalSafeLine {
public:
    void text(const char* piece) {
        while (*piece != '\0' && length_ < sizeof(buffer_)) {
            buffer_[length_++] = *piece++;
        }
    }
    void hex8(uint32_t value) {
        for (int shift = 28; shift >= 0; shift -= 4) {
            char digit[2] = {"0123456789ABCDEF"[(value >> shift) & 0xF], '\0'};
            text(digit);
        }
    }
    void decimal(unsigned value) {
        char digits[12];
        size_t count = 0;
        do {
            digits[count++] = (char)('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (count > 0) {
            char digit[2] = {digits[--count], '\0'};
            text(digit);
        }
    }
    void write_to(int fd) const {
        size_t written = 0;
        while (written < length_) {
            const ssize_t count = ::write(fd, buffer_ + written, length_ - written);
            if (count <= 0) {
                return;
            }
            written += (size_t)count;
        }
    }

private:
    char buffer_[512];
    size_t length_ = 0;
};

// Hands a fault that is not ours to whoever handled it before: a sanitizer's
// handler, or the default action, which the repeated access then meets.
void pass_on(int signal_number, siginfo_t* info, void* context) {
    const struct sigaction& previous = signal_number == SIGBUS ? previous_bus_action : previous_segv_action;
    if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
        previous.sa_sigaction(signal_number, info, context);
        return;
    }
    if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(signal_number);
        return;
    }
    // An ignored fault would repeat forever: both end the process.
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(signal_number, &default_action, nullptr);
}

// Only async-signal-safe work: the faulting thread may hold any lock. The
// error box is out of reach from here (it takes X's locks and forks), so the
// fault ends the process with its line on standard error alone.
void on_fault(int signal_number, siginfo_t* info, void* context) {
    const uintptr_t base = (uintptr_t)watched_rdram.load(std::memory_order_acquire);
    const int64_t offset = (int64_t)((uintptr_t)info->si_addr - base);
    if (base == 0 || offset < 0 || offset >= (int64_t)(guest_reservation_size + guest_guard_size)) {
        pass_on(signal_number, info, context);
        return;
    }
    // Host offset 0 is guest 0x80000000; in the guard the address wraps as
    // the guest's own arithmetic would.
    const uint32_t vram = (uint32_t)((uint64_t)offset + 0x80000000u);
    const auto* registers = &static_cast<ucontext_t*>(context)->uc_mcontext;
    const bool write = (registers->gregs[REG_ERR] & 2) != 0;
    const char* function = function_at((uintptr_t)registers->gregs[REG_RIP]);

    SignalSafeLine line;
    line.text("Guest memory fault: ");
    line.text(write ? "write to" : "read of");
    line.text(" guest address 0x");
    line.hex8(vram);
    if (function != nullptr) {
        line.text(" in ");
        line.text(function);
    }
    line.text("\nExiting with exit status '1'. Function ");
    line.text(__func__);
    line.text(", at file " __FILE__ ":");
    line.decimal(__LINE__);
    line.text("\n");
    line.write_to(STDERR_FILENO);
    _exit(1);
}

} // namespace

void install_guest_fault_handler(uint8_t* rdram) {
    static std::once_flag installed;
    watched_rdram.store(rdram, std::memory_order_release);
    std::call_once(installed, [] {
        dl_iterate_phdr(find_program_symbols, nullptr);
        struct sigaction action {};
        action.sa_sigaction = on_fault;
        // SA_ONSTACK: a sanitizer's alternate signal stack, when there is one,
        // serves this handler too.
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        sigaction(SIGSEGV, &action, &previous_segv_action);
        sigaction(SIGBUS, &action, &previous_bus_action);
    });
}

} // namespace recomp
