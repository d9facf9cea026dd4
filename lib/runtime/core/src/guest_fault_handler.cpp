#include <cxxabi.h>
#include <dlfcn.h>
#include <signal.h>
#include <ucontext.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "oslayer/errors.h"
#include "recomp/guest_memory.h"

namespace recomp {

namespace {

std::atomic<uint8_t*> watched_rdram{nullptr};
struct sigaction previous_segv_action;
struct sigaction previous_bus_action;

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

// The name of the host function holding the faulting instruction, when the
// executable exports it; empty otherwise.
std::string function_at(const void* instruction) {
    Dl_info symbol{};
    if (dladdr(instruction, &symbol) == 0 || symbol.dli_sname == nullptr) {
        return {};
    }
    int status = 0;
    char* readable = abi::__cxa_demangle(symbol.dli_sname, nullptr, nullptr, &status);
    std::string name = status == 0 && readable != nullptr ? readable : symbol.dli_sname;
    std::free(readable);
    return name;
}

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
    const std::string function = function_at((const void*)registers->gregs[REG_RIP]);
    char text[160];
    std::snprintf(text, sizeof(text), "Guest memory fault: %s guest address 0x%08X%s%s", write ? "write to" : "read of",
                  vram, function.empty() ? "" : " in ", function.c_str());
    oslayer::fatal_error(text, __FILE__, __LINE__, __func__);
}

} // namespace

void install_guest_fault_handler(uint8_t* rdram) {
    static std::once_flag installed;
    watched_rdram.store(rdram, std::memory_order_release);
    std::call_once(installed, [] {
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
