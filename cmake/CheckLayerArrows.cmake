# The layers under lib/ stand below the translated code: no source or header
# of lib/ may include a header of recomp/ or game/, and no CMake file of lib/
# may link their libraries. Run as a script (the tests run it over the tree):
#   cmake -DZBC_ROOT=<tree> -P CheckLayerArrows.cmake
# It prints every arrow it finds and fails when there is one.
if(NOT ZBC_ROOT)
  message(FATAL_ERROR "give -DZBC_ROOT=<source tree>")
endif()

# Include names that resolve into the higher layers: paths relative to their
# include directories (the game's folder itself is one), and the game's
# generated list.
set(higher_include_dirs recomp/rsp/include game/recompiled/include game/recompiled)
set(higher_names)
foreach(dir IN LISTS higher_include_dirs)
  file(GLOB_RECURSE headers RELATIVE "${ZBC_ROOT}/${dir}" "${ZBC_ROOT}/${dir}/*.h" "${ZBC_ROOT}/${dir}/*.inc")
  list(APPEND higher_names ${headers})
endforeach()

# Names that lib/'s own include directories provide resolve there first.
set(lib_names)
file(GLOB_RECURSE lib_include_dirs LIST_DIRECTORIES true "${ZBC_ROOT}/lib/*")
foreach(dir IN LISTS lib_include_dirs)
  if(IS_DIRECTORY "${dir}" AND dir MATCHES "/include$")
    file(GLOB_RECURSE headers RELATIVE "${dir}" "${dir}/*.h" "${dir}/*.inc")
    list(APPEND lib_names ${headers})
  endif()
endforeach()

set(arrows)
file(GLOB_RECURSE lib_sources "${ZBC_ROOT}/lib/*.h" "${ZBC_ROOT}/lib/*.inc" "${ZBC_ROOT}/lib/*.cpp")
foreach(source IN LISTS lib_sources)
  file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  get_filename_component(source_dir "${source}" DIRECTORY)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*$" "\\1" name "${line}")
    if(EXISTS "${source_dir}/${name}")
      continue()
    endif()
    list(FIND lib_names "${name}" in_lib)
    if(NOT in_lib EQUAL -1)
      continue()
    endif()
    list(FIND higher_names "${name}" in_higher)
    if(NOT in_higher EQUAL -1 OR name MATCHES "^zbc/game/")
      file(RELATIVE_PATH shown "${ZBC_ROOT}" "${source}")
      list(APPEND arrows "${shown} includes ${name}")
    endif()
  endforeach()
endforeach()

file(GLOB_RECURSE lib_cmake_files "${ZBC_ROOT}/lib/CMakeLists.txt")
foreach(cmake_file IN LISTS lib_cmake_files)
  file(READ "${cmake_file}" text)
  string(REGEX MATCHALL "zbc_(game|rsp)[a-z_]*" targets "${text}")
  foreach(target IN LISTS targets)
    file(RELATIVE_PATH shown "${ZBC_ROOT}" "${cmake_file}")
    list(APPEND arrows "${shown} links ${target}")
  endforeach()
endforeach()

if(arrows)
  list(REMOVE_DUPLICATES arrows)
  list(JOIN arrows "\n  " listed)
  message(FATAL_ERROR "lib/ reaches up into recomp/ or game/:\n  ${listed}")
endif()
message(STATUS "lib/ has no arrow into recomp/ or game/")
