// The end of the program in play, for a fault that leaves it no way on: a
// thread the system will not start, device memory the file-size limit
// refuses. The game's save gets what a quit gives it before the process goes.
#pragma once

#include <string_view>

namespace recomp {

// The work an end in play finishes first (the runtime's: the save thread's
// last write), set by its owner once there is such work. It runs on the
// thread that ends the program, and on every thread that ends it meanwhile.
void set_work_before_an_end(void (*work)());

// Writes the line on standard error after what standard output holds, runs
// the work set above and ends the process with status 1. Of several threads
// that end the program at once only the first one's line is written. No exit
// handler and no destructor runs: the other threads are left as they are,
// and running those under them could crash the end. Writes from a fixed
// place, so that it needs no memory.
[[noreturn]] void end_program_after_the_save(std::string_view line);

} // namespace recomp
