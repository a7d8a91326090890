# q7_module(<target> <folder> [DEPENDS <targets>...] [USES <internal targets>...]): one static
# library of every .cpp under the folder. The folder is on its own private include path only; a
# folder's internal/ header becomes the INTERFACE target <target>_internal, the one way in for the
# modules that USE it (docs/layout.md). The kit's public headers live under include/.
function(q7_module name dir)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "DEPENDS;USES")
  set(root ${PROJECT_SOURCE_DIR}/${dir})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${root}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
                                            $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>
                                     PRIVATE ${root})
  target_link_libraries(${name} PUBLIC ${arg_DEPENDS})
  # The kit's own sources never ask for the mistake notes: a program's build does.
  target_compile_definitions(${name} PRIVATE MODEXKIT_CHECKS=0)
  if(EXISTS ${root}/internal)
    add_library(${name}_internal INTERFACE)
    target_include_directories(${name}_internal INTERFACE ${root}/internal)
    list(APPEND arg_USES ${name}_internal)
  endif()
  # Build-only: the internal targets are never installed, and nothing of them reaches a program.
  foreach(use IN LISTS arg_USES)
    target_link_libraries(${name} PRIVATE $<BUILD_INTERFACE:${use}>)
  endforeach()
endfunction()

# An internal header that includes another module's internal header passes that one on.
function(q7_internal_uses name)
  target_link_libraries(${name}_internal INTERFACE ${ARGN})
endfunction()

# One test program per folder under tests/.
include(GoogleTest)
function(q7_test_folder dir)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
  if(NOT sources)
    return()
  endif()
  set(exe q7_test_${dir})
  add_executable(${exe} ${sources})
  target_link_libraries(${exe} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main)
  target_include_directories(${exe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/common)
  # Tests see every module's headers by their path from the source root, and tests/M module M's
  # private folder as the module itself does.
  target_link_libraries(${exe} PRIVATE q7_test_includes)
  if(EXISTS ${PROJECT_SOURCE_DIR}/${dir})
    target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR}/${dir})
  endif()
  target_compile_definitions(${exe} PRIVATE Q7_EXE_PATH="$<TARGET_FILE:q7>"
                                            Q7_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  add_dependencies(${exe} q7)
  # The sanitizers' options go on the command line of every run, the listing's included.
  set(launcher)
  if(q7_sanitize STREQUAL "thread")
    # Every process's reports, the q7 runs of a test included, go into one folder of the build
    # (tools/run-tests fails on any). Windows are drawn by SDL's software renderer without a GL
    # framebuffer: the GL drivers' threads are not instrumented.
    file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/tsan-reports)
    set(launcher ${CMAKE_COMMAND} -E env
      "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tools/tsan.supp:log_path=${PROJECT_BINARY_DIR}/tsan-reports/report"
      SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0)
  elseif(Q7_SANITIZE)
    set(launcher ${CMAKE_COMMAND} -E env
      "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tools/lsan.supp:print_suppressions=0")
  endif()
  if(launcher)
    set_target_properties(${exe} PROPERTIES CROSSCOMPILING_EMULATOR "${launcher}")
  endif()
  # Every test a ctest test of its own, "<dir>.<Suite>.<Test>", listed when ctest starts. The
  # ones that keep real time in a window (Q7_TIMED_TESTS_<dir>, a GoogleTest filter) run one at a
  # time across programs, as when each program ran whole.
  set(discover ${exe} TEST_PREFIX ${dir}. DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120)
  if(Q7_TIMED_TESTS_${dir})
    gtest_discover_tests(${discover} TEST_FILTER "${Q7_TIMED_TESTS_${dir}}"
                         PROPERTIES RESOURCE_LOCK q7_timed_window)
    gtest_discover_tests(${discover} TEST_FILTER "-${Q7_TIMED_TESTS_${dir}}")
  else()
    gtest_discover_tests(${discover})
  endif()
endfunction()

# The engine's and the driver's vector loops: each instruction set's file alone is built for it,
# and the code picks at run time what the processor has. Source properties hold in the calling
# folder only, so each folder that compiles these files calls it.
function(q7_vector_sources)
  if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|i.86" OR EMSCRIPTEN)
    return()
  endif()
  file(GLOB sse41 ${PROJECT_SOURCE_DIR}/engine/*_sse41.cpp ${PROJECT_SOURCE_DIR}/video/*_sse41.cpp)
  file(GLOB avx2 ${PROJECT_SOURCE_DIR}/engine/*_avx2.cpp ${PROJECT_SOURCE_DIR}/video/*_avx2.cpp)
  file(GLOB avx512 ${PROJECT_SOURCE_DIR}/engine/*_avx512.cpp ${PROJECT_SOURCE_DIR}/video/*_avx512.cpp)
  set_source_files_properties(${sse41} PROPERTIES COMPILE_OPTIONS "-msse4.1;-mssse3")
  set_source_files_properties(${avx2} PROPERTIES COMPILE_OPTIONS "-mavx2;-mbmi;-mbmi2")
  set_source_files_properties(${avx512} PROPERTIES COMPILE_OPTIONS
    "-mavx512f;-mavx512bw;-mavx512vl;-mavx512vbmi;-mbmi;-mbmi2")
endfunction()
