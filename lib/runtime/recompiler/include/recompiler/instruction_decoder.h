#pragma once

namespace Recompiler {

// Sets the MIPS decoder up the way the recompiler reads code: beqz, bnez,
// move, not and bal decode as the instructions they stand for (beq, bne, or,
// addu or daddu, nor, bgezal), while b and negu stay as they were. Called once,
// before any recompilation.
void configure_instruction_decoder();

} // namespace Recompiler
