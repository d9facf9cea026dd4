// Processes that keep every core of the machine busy while they live, as
// other builds and tests do on a shared machine.
#pragma once

#include <sys/types.h>

#include <vector>

namespace zbc::test {

// So many spinning processes to a core, at the priority of the process that
// makes this, from its making to its end.
class BusyMachine {
public:
    explicit BusyMachine(unsigned per_core);
    ~BusyMachine();
    BusyMachine(const BusyMachine&) = delete;
    BusyMachine& operator=(const BusyMachine&) = delete;

private:
    std::vector<pid_t> spinners_;
};

} // namespace zbc::test
