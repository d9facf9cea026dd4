# Turns the cartridge's hash file into the header that gives the program
# its accepted ROM hash:
#   cmake -DHASH_FILE=<hash.txt> -DHEADER=<header.h> -P rom_hash_header.cmake
# The header is rewritten only when the hash changed, so an unchanged
# cartridge rebuilds nothing.
file(READ "${HASH_FILE}" hash)
string(STRIP "${hash}" hash)
if(NOT hash MATCHES "^0[xX][0-9A-Fa-f]+$")
  message(FATAL_ERROR "${HASH_FILE} holds '${hash}', not 0x and hex digits")
endif()
set(text "// Generated from ${HASH_FILE}: the synthetic cartridge's hash.\n#define ZBC_EXPECTED_ROM_HASH ${hash}ull\n")
if(EXISTS "${HEADER}")
  file(READ "${HEADER}" previous)
  if(previous STREQUAL text)
    return()
  endif()
endif()
file(WRITE "${HEADER}" "${text}")
