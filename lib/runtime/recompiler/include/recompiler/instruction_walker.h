// Translates one function of a Context into operations on a code generator.
// Delay slots are translated twice: inside the jump or call, before the
// transfer, and again in their own place, where only code branching to them
// (or the fall-through of a branch not taken) reaches them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

#include "recompiler/context.h"
#include "recompiler/generator.h"

namespace Recompiler {

// Written once over the generator type and built for each generator. Besides
// the generator's operations it writes the layout of C text (indentation,
// trace lines, inserted text) to output; a caller without C text passes a
// scratch stream. Addresses of static functions it calls are appended to the
// list of the function's section in static_funcs, when there is one. With
// tag_reference_symbols, relocations that still name a reference symbol are
// marked in the instruction context. False after printing why it failed.
template <typename GeneratorType>
bool walk_function(GeneratorType& generator, const Context& context, size_t function_index, std::ostream& output,
                   std::vector<std::vector<uint32_t>>& static_funcs, bool tag_reference_symbols);

extern template bool walk_function<Generator>(Generator&, const Context&, size_t, std::ostream&,
                                              std::vector<std::vector<uint32_t>>&, bool);

class LiveGenerator;
// walk_function with the live generator.
bool walk_function_live(LiveGenerator& generator, const Context& context, size_t function_index, std::ostream& output,
                        std::vector<std::vector<uint32_t>>& static_funcs, bool tag_reference_symbols);

} // namespace Recompiler
