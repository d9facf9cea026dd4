// Table rows print as their names in failure messages. A test file brings
// PrintTo into the namespace of its rows, where the test framework looks.
#pragma once

#include <ostream>

namespace frame_test {

template <typename Case>
    requires requires(const Case& row) { row.name; }
void PrintTo(const Case& row, std::ostream* out) {
    *out << row.name;
}

} // namespace frame_test
