# A tree configured without the tests (-DZBC_BUILD_TESTS=OFF) must build:
# nothing in it may link a library of the tests or read a header from tests/.
# Run as a script (the tests run it over the tree):
#   cmake -DZBC_ROOT=<tree> -DZBC_WORK_DIR=<empty folder> -DZBC_C_COMPILER=<cc>
#         -DZBC_CXX_COMPILER=<c++> -P CheckBuildWithoutTests.cmake
# It configures the tree into the work folder, checks the build graph that
# results and prints every reference into the tests it finds.
foreach(variable ZBC_ROOT ZBC_WORK_DIR ZBC_C_COMPILER ZBC_CXX_COMPILER)
  if(NOT ${variable})
    message(FATAL_ERROR "give -D${variable}=...")
  endif()
endforeach()

find_program(ZBC_NINJA ninja REQUIRED)
file(REMOVE_RECURSE "${ZBC_WORK_DIR}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -S "${ZBC_ROOT}" -B "${ZBC_WORK_DIR}" -G Ninja -DCMAKE_MAKE_PROGRAM=${ZBC_NINJA} -DCMAKE_BUILD_TYPE=RelWithDebInfo
          -DZBC_BUILD_TESTS=OFF -DCMAKE_SUPPRESS_REGENERATION=ON -DCMAKE_C_COMPILER=${ZBC_C_COMPILER} -DCMAKE_CXX_COMPILER=${ZBC_CXX_COMPILER}
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configuring without the tests failed:\n${output}")
endif()

# Every input of every step is a file of the tree or made by a step: a dry
# run of the whole build stops at the first one that is neither. (Without
# the regeneration step, which a dry run would take for the whole build.)
execute_process(COMMAND ${ZBC_NINJA} -C "${ZBC_WORK_DIR}" -n
                RESULT_VARIABLE status OUTPUT_VARIABLE ninja_output ERROR_VARIABLE ninja_output)
if(NOT status EQUAL 0 OR NOT ninja_output MATCHES "Linking CXX executable src/frontend/zbc")
  string(REGEX MATCH "ninja: error:[^\n]*" error "${ninja_output}")
  message(FATAL_ERROR "the build graph without the tests is broken: ${error}")
endif()

# A library named only by target name is no input of any step: it ends up as
# -l<name> on a link line and fails only at link time.
set(references)
set(tests_dir "${ZBC_ROOT}/tests/")
file(GLOB_RECURSE ninja_files "${ZBC_WORK_DIR}/*.ninja")
foreach(ninja_file IN LISTS ninja_files)
  file(STRINGS "${ninja_file}" lines REGEX "zbc_test_|zbc_allocation_counter|/tests/")
  foreach(line IN LISTS lines)
    # The files CMake reads to configure the tree are named, not built.
    if(line MATCHES "RERUN_CMAKE" OR line MATCHES "^#")
      continue()
    endif()
    string(REGEX MATCH "zbc_test_[a-z_]+|zbc_allocation_counter" reference "${line}")
    string(FIND "${line}" "${tests_dir}" at)
    if(at GREATER_EQUAL 0)
      string(SUBSTRING "${line}" ${at} -1 path)
      string(REGEX REPLACE " .*" "" reference "${path}")
    endif()
    if(reference)
      list(APPEND references "${reference}")
    endif()
  endforeach()
endforeach()
if(references)
  list(REMOVE_DUPLICATES references)
  list(JOIN references "\n  " listed)
  message(FATAL_ERROR "the build without the tests refers to the tests:\n  ${listed}")
endif()

file(REMOVE_RECURSE "${ZBC_WORK_DIR}")
message(STATUS "The tree configures without the tests and refers to none of them")
