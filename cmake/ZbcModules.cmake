# zbc_add_modules(<root>...): add_subdirectory for every outermost folder under
# the roots that holds a CMakeLists.txt.
function(zbc_add_modules)
  set(found)
  foreach(root IN LISTS ARGN)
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
endfunction()

# zbc_add_test(<name> SOURCES ... LIBS ... [LABELS label] [ENVIRONMENT VAR=value]):
# one GoogleTest executable; CTest runs every discovered test in a process of its
# own, so tests that change process-wide state never see each other.
function(zbc_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE zbc_test_support ${T_LIBS} GTest::gtest_main GTest::gmock)
  # The test framework's headers cost seconds in every test source: each test
  # executable compiles them once, with the standard headers the tests share,
  # into a precompiled header.
  target_precompile_headers(${name} PRIVATE
    <gtest/gtest.h> <gmock/gmock.h>
    <algorithm> <chrono> <filesystem> <fstream> <functional> <memory> <random> <string> <thread> <vector>)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # A timestamp in the precompiled header would make every cached copy stale.
    target_compile_options(${name} PRIVATE -Xclang -fno-pch-timestamp)
  endif()
  # ccache hits precompiled headers only when told to overlook the macros and
  # timestamps they record.
  if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
    set_property(TARGET ${name} PROPERTY CXX_COMPILER_LAUNCHER
      "${CMAKE_COMMAND}" -E env CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${CMAKE_CXX_COMPILER_LAUNCHER})
  endif()
  set(props)
  if(T_LABELS OR T_ENVIRONMENT)
    set(props PROPERTIES)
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

# zbc_add_benchmark(<name> SOURCES ... LIBS ...)
function(zbc_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
