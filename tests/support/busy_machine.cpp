#include "busy_machine.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <thread>

namespace zbc::test {

BusyMachine::BusyMachine(unsigned per_core) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < cores * per_core; i++) {
        const pid_t child = fork();
        if (child == 0) {
            // A test that dies without its destructor leaves no spinner behind.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            for (volatile uint64_t steps = 0;;) {
                steps = steps + 1;
            }
        }
        if (child > 0) {
            spinners_.push_back(child);
        }
    }
}

BusyMachine::~BusyMachine() {
    for (const pid_t spinner : spinners_) {
        kill(spinner, SIGKILL);
        waitpid(spinner, nullptr, 0);
    }
}

} // namespace zbc::test
