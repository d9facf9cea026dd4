# Turns one .spv file into a C++ source that holds its words.
file(READ "${INPUT}" bytes HEX)
string(LENGTH "${bytes}" hex_length)
math(EXPR byte_count "${hex_length} / 2")
math(EXPR remainder "${byte_count} % 4")
if(NOT remainder EQUAL 0 OR byte_count EQUAL 0)
  message(FATAL_ERROR "${INPUT} is not a SPIR-V module")
endif()
# SPIR-V is a stream of little-endian words on this host.
string(REGEX REPLACE "(..)(..)(..)(..)" "0x\\4\\3\\2\\1u," words "${bytes}")
string(REGEX REPLACE "((0x[0-9a-f]+u,){8})" "\\1\n    " words "${words}")
file(WRITE "${OUTPUT}" "// Generated from ${INPUT}.
#include <cstdint>
#include <span>

namespace ${NAMESPACE} {
namespace {
const uint32_t ${SYMBOL}Words[] = {
    ${words}
};
}
extern const std::span<const uint32_t> ${SYMBOL}{${SYMBOL}Words};
}
")
