# zbc_add_shader_library(<target> NAMESPACE <ns> SHADERS <file>... [INCLUDE_DIRS <dir>...])
#
# Compiles GLSL sources to SPIR-V with glslc at build time (with a depfile, so
# edits to #included files rebuild them), or assembles SPIR-V assembly
# (".spvasm", numeric ids kept) with spirv-as, and embeds the words in a static
# library. For a shader "blit.frag" the generated header
# "<target>_shaders.h" declares
#     namespace <ns> { extern const std::span<const uint32_t> blit_frag; }
find_program(ZBC_GLSLC glslc REQUIRED)
find_program(ZBC_SPIRV_AS spirv-as REQUIRED)

set(ZBC_EMBED_SPIRV_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/EmbedSpirv.cmake")

# Every shader output of the build, for the check that a built tree has none
# left to build (zbc_add_shaders_stay_built_test).
function(zbc_record_shader_output output)
  set_property(GLOBAL APPEND PROPERTY ZBC_SHADER_OUTPUTS "${output}")
endfunction()

# A test that asks Ninja to bring every shader of the built tree up to date:
# in a built tree there is nothing to do. A depfile that Ninja cannot match to
# its command's output makes that command run at every build, and the test
# fails. (A dry run cannot tell: it stops at the check of the source globs.)
# Call it once every shader is known (deferred to the end of the top
# directory).
function(zbc_add_shaders_stay_built_test)
  if(NOT CMAKE_GENERATOR MATCHES "Ninja")
    return()
  endif()
  get_property(outputs GLOBAL PROPERTY ZBC_SHADER_OUTPUTS)
  add_test(NAME shaders_stay_built COMMAND ${CMAKE_MAKE_PROGRAM} -C ${CMAKE_BINARY_DIR} ${outputs})
  set_tests_properties(shaders_stay_built PROPERTIES PASS_REGULAR_EXPRESSION "ninja: no work to do")
endfunction()

function(zbc_add_shader_library target)
  cmake_parse_arguments(S "" "NAMESPACE" "SHADERS;INCLUDE_DIRS" ${ARGN})
  set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_spirv")
  file(MAKE_DIRECTORY "${out_dir}")

  set(include_flags)
  foreach(dir IN LISTS S_INCLUDE_DIRS)
    list(APPEND include_flags "-I${dir}")
  endforeach()

  set(sources)
  set(declarations)
  foreach(shader IN LISTS S_SHADERS)
    get_filename_component(shader_path "${shader}" ABSOLUTE)
    get_filename_component(shader_name "${shader}" NAME)
    string(MAKE_C_IDENTIFIER "${shader_name}" symbol)
    set(spv "${out_dir}/${shader_name}.spv")
    set(cpp "${out_dir}/${shader_name}.cpp")
    if(shader_name MATCHES "\\.spvasm$")
      add_custom_command(
        OUTPUT "${spv}"
        COMMAND ${ZBC_SPIRV_AS} --target-env vulkan1.2 --preserve-numeric-ids -o "${spv}" "${shader_path}"
        DEPENDS "${shader_path}"
        COMMENT "Assembling shader ${shader_name}"
        VERBATIM)
    else()
      add_custom_command(
        OUTPUT "${spv}"
        COMMAND ${ZBC_GLSLC} --target-env=vulkan1.2 -O ${include_flags} -MD -MF "${spv}.d" -o "${spv}" "${shader_path}"
        DEPENDS "${shader_path}"
        DEPFILE "${spv}.d"
        COMMENT "Compiling shader ${shader_name}"
        VERBATIM)
    endif()
    add_custom_command(
      OUTPUT "${cpp}"
      COMMAND ${CMAKE_COMMAND} -DINPUT=${spv} -DOUTPUT=${cpp} -DSYMBOL=${symbol} -DNAMESPACE=${S_NAMESPACE}
              -P "${ZBC_EMBED_SPIRV_SCRIPT}"
      DEPENDS "${spv}" "${ZBC_EMBED_SPIRV_SCRIPT}"
      VERBATIM)
    zbc_record_shader_output("${spv}")
    list(APPEND sources "${cpp}")
    string(APPEND declarations "extern const std::span<const uint32_t> ${symbol};\n")
  endforeach()

  file(CONFIGURE OUTPUT "${out_dir}/${target}_shaders.h" CONTENT
"// Generated: SPIR-V of the shaders of ${target}.
#pragma once

#include <cstdint>
#include <span>

namespace ${S_NAMESPACE} {
${declarations}}
")
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC "${out_dir}")
endfunction()
