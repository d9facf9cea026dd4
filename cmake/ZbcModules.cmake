# zbc_add_modules(<root>... [COMPILE_OPTIONS <option>...]): add_subdirectory
# for every outermost folder under the roots that holds a CMakeLists.txt. The
# compile options apply to every target of those folders only.
function(zbc_add_modules)
  cmake_parse_arguments(M "" "" "COMPILE_OPTIONS" ${ARGN})
  get_directory_property(outer_options COMPILE_OPTIONS)
  set_property(DIRECTORY APPEND PROPERTY COMPILE_OPTIONS ${M_COMPILE_OPTIONS})
  set(found)
  foreach(root IN LISTS M_UNPARSED_ARGUMENTS)
    if(EXISTS "${CMAKE_SOURCE_DIR}/${root}/CMakeLists.txt")
      list(APPEND found "${root}")
      continue()
    endif()
    file(GLOB_RECURSE lists CONFIGURE_DEPENDS RELATIVE "${CMAKE_SOURCE_DIR}"
         "${CMAKE_SOURCE_DIR}/${root}/*/CMakeLists.txt")
    foreach(list_file IN LISTS lists)
      get_filename_component(dir "${list_file}" DIRECTORY)
      list(APPEND found "${dir}")
    endforeach()
  endforeach()
  list(SORT found)
  set(added)
  foreach(dir IN LISTS found)
    set(nested FALSE)
    foreach(outer IN LISTS added)
      string(FIND "${dir}/" "${outer}/" at)
      if(at EQUAL 0)
        set(nested TRUE)
      endif()
    endforeach()
    if(NOT nested)
      add_subdirectory("${CMAKE_SOURCE_DIR}/${dir}" "${CMAKE_BINARY_DIR}/${dir}")
      list(APPEND added "${dir}")
    endif()
  endforeach()
  set_property(DIRECTORY PROPERTY COMPILE_OPTIONS ${outer_options})
endfunction()

# What some libraries pass on to everything that links them, given to every
# test unit, so that the one precompiled header fits the test executables that
# link them and those that do not: SDL's _REENTRANT, which the C library's
# headers read but which changes nothing beside the _GNU_SOURCE that g++ and
# clang++ define, and the RSP microcode's -mssse3, which the program needs
# anyway.
set(ZBC_TEST_DEFINITIONS _REENTRANT)
set(ZBC_TEST_PASSED_ON_OPTIONS -mssse3)

# zbc_add_test_headers(): the test framework's headers and the standard
# headers the tests share, compiled once into the precompiled header that every
# test executable reads (zbc_test_headers): test units are most of a clean
# build, and parsing these headers was a sixth of each. It is compiled with the
# flags and definitions of test code, which every test executable has; GCC
# passes over a precompiled header that does not fit a unit's flags, and
# -Winvalid-pch says so.
function(zbc_add_test_headers)
  set(source "${CMAKE_BINARY_DIR}/zbc_test_headers.cpp")
  file(CONFIGURE OUTPUT "${source}" CONTENT "")
  add_library(zbc_test_headers OBJECT "${source}")
  target_compile_options(zbc_test_headers PRIVATE ${ZBC_TEST_CODE_OPTIONS} ${ZBC_TEST_PASSED_ON_OPTIONS})
  target_link_libraries(zbc_test_headers PRIVATE GTest::gtest GTest::gmock)
  target_compile_definitions(zbc_test_headers PRIVATE ${ZBC_TEST_DEFINITIONS})
  target_precompile_headers(zbc_test_headers PRIVATE
    <gtest/gtest.h> <gmock/gmock.h>
    <algorithm> <array> <chrono> <cstdint> <cstring> <filesystem> <fstream> <functional> <map> <memory>
    <optional> <span> <sstream> <string> <string_view> <thread> <vector>)
  zbc_let_cache_reuse_headers(zbc_test_headers)
endfunction()

# A precompiled header records a timestamp (clang) and the macros it was made
# with: ccache hits the units that read it only when told to overlook both.
function(zbc_let_cache_reuse_headers target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(${target} PRIVATE -Xclang -fno-pch-timestamp)
  endif()
  if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
    set_property(TARGET ${target} PROPERTY CXX_COMPILER_LAUNCHER
      "${CMAKE_COMMAND}" -E env CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${CMAKE_CXX_COMPILER_LAUNCHER})
  endif()
endfunction()

set(ZBC_TEST_UNITY_BATCH 16 CACHE STRING
    "Test sources compiled together as one unit (1: each on its own)")

# zbc_compile_test_sources_as_units(<target>): compiles the target's sources
# ZBC_TEST_UNITY_BATCH at a time as one unit, as every test executable is (see
# below); for the libraries of the tests' harness as well.
function(zbc_compile_test_sources_as_units target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ZBC_TEST_UNITY_BATCH})
endfunction()

# zbc_add_test(<name> SOURCES ... LIBS ... [LABELS label] [ENVIRONMENT VAR=value]
#              [TIMEOUT seconds] [PROCESSORS count]):
# one GoogleTest executable; CTest runs every discovered test in a process of its
# own, so tests that change process-wide state never see each other. TIMEOUT
# gives each of its tests a limit of its own, for tests whose fault would be a
# hang rather than a wrong answer. PROCESSORS is the number of cores each of
# its tests keeps busy, which CTest counts against its -j.
function(zbc_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT;PROCESSORS" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE zbc_test_support ${T_LIBS} GTest::gtest_main GTest::gmock)
  # The headers a test source reads (the framework's, the tree's it tests) are
  # most of its compile time, so the sources of one test executable are
  # compiled together, up to ZBC_TEST_UNITY_BATCH of them as one unit (with
  # 16, all but the six largest executables are one unit). Names at file scope
  # (anonymous namespaces included) must then be unique within the executable,
  # and a using-directive at file scope reaches the sources after it: a source
  # that relies on one puts its own code in a namespace of its own.
  zbc_compile_test_sources_as_units(${name})
  target_compile_definitions(${name} PRIVATE ${ZBC_TEST_DEFINITIONS})
  target_compile_options(${name} PRIVATE ${ZBC_TEST_PASSED_ON_OPTIONS})
  target_precompile_headers(${name} REUSE_FROM zbc_test_headers)
  zbc_let_cache_reuse_headers(${name})
  set(props)
  if(T_LABELS OR T_ENVIRONMENT OR T_TIMEOUT OR T_PROCESSORS)
    set(props PROPERTIES)
  endif()
  if(T_TIMEOUT)
    list(APPEND props TIMEOUT ${T_TIMEOUT})
  endif()
  if(T_PROCESSORS)
    list(APPEND props PROCESSORS ${T_PROCESSORS})
  endif()
  # Test discovery splits list values, so a test executable carries one label.
  list(LENGTH T_LABELS label_count)
  if(label_count GREATER 1)
    message(FATAL_ERROR "zbc_add_test(${name}): give one label, not ${T_LABELS}")
  endif()
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  # Test discovery splits list values: one variable per test executable.
  if(T_ENVIRONMENT)
    list(APPEND props ENVIRONMENT "${T_ENVIRONMENT}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 ${props})
endfunction()

# zbc_add_benchmark(<name> SOURCES ... LIBS ...): one Google Benchmark
# executable, also registered as a CTest test (label bench) that runs every
# benchmark once with a tiny minimum time, so one that stops working fails the
# tests. Its figures mean nothing there; real ones come from Release builds.
function(zbc_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
  if(ZBC_BUILD_TESTS)
    # Seconds as a plain number: the form Google Benchmark 1.7 takes.
    add_test(NAME ${name} COMMAND ${name} --benchmark_min_time=0.001)
    # A benchmark that stops on a failed check of its own (SkipWithError)
    # still exits with 0: its report is what fails the test.
    set_tests_properties(${name} PROPERTIES LABELS bench TIMEOUT 300 FAIL_REGULAR_EXPRESSION "ERROR OCCURRED")
  endif()
endfunction()
