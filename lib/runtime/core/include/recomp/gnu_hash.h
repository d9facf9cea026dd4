// The length of a dynamic symbol table: the dynamic section gives where the
// table starts but not how many entries it has, which only the hash tables
// tell.
#pragma once

#include <cstddef>
#include <cstdint>

namespace recomp {

// The number of entries of the dynamic symbol table that the GNU hash table
// at `table` indexes: past the highest bucket's chain there are no more
// symbols. The table's words are in host order, as the loader maps them.
size_t gnu_hash_symbol_count(const uint32_t* table);

} // namespace recomp
