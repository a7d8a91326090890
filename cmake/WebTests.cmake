# The unit test programs of the web build, run by ctest under node: the same sources as the
# native test folders, minus the ones that need the native host (an SDL window, libpng, giflib,
# an X server). GoogleTest is compiled from its sources with the rest, for WebAssembly.

set(Q7_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest's sources, compiled into the web build's tests")
if(NOT EXISTS ${Q7_GTEST_SOURCE_DIR}/CMakeLists.txt)
  message(STATUS "No GoogleTest sources in ${Q7_GTEST_SOURCE_DIR}: the web build has no tests")
  return()
endif()
find_program(Q7_NODE NAMES node nodejs REQUIRED)

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
# Single-threaded WebAssembly: no pthreads.
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
add_subdirectory(${Q7_GTEST_SOURCE_DIR} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# Its code, not ours: its warnings are not the kit's to fix.
foreach(t gtest gtest_main)
  target_compile_options(${t} PRIVATE -Wno-error)
endforeach()

enable_testing()

# One test program per folder, as natively, linked to LIBS. EXCLUDE: the folder's source files
# left out, by name; FILTER: GoogleTest's filter of the tests run; HOST_FILES: files through the machine's own
# file system rather than the program's in-memory one.
function(q7_web_test_folder dir)
  cmake_parse_arguments(arg "HOST_FILES" "FILTER" "EXCLUDE;LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${dir}/*.cpp)
  foreach(name IN LISTS arg_EXCLUDE)
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/tests/${dir}/${name})
      message(FATAL_ERROR "tests/${dir}/${name}, left out of the web build's tests, does not exist")
    endif()
    list(REMOVE_ITEM sources ${PROJECT_SOURCE_DIR}/tests/${dir}/${name})
  endforeach()
  set(exe q7_test_${dir})
  add_executable(${exe} ${sources})
  target_link_libraries(${exe} PRIVATE ${arg_LIBS} gtest gtest_main)
  target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR}/tests/common ${PROJECT_SOURCE_DIR}/${dir})
  target_link_libraries(${exe} PRIVATE q7_test_includes)
  set_target_properties(${exe} PROPERTIES SUFFIX .js EXCLUDE_FROM_ALL ON)
  # The exit code out to ctest.
  target_link_options(${exe} PRIVATE -sENVIRONMENT=node -sEXIT_RUNTIME=1)
  if(arg_HOST_FILES)
    target_link_options(${exe} PRIVATE -sNODERAWFS=1)
  endif()
  set(run ${Q7_NODE} --no-experimental-fetch $<TARGET_FILE:${exe}>)
  if(arg_FILTER)
    list(APPEND run "--gtest_filter=${arg_FILTER}")
  endif()
  add_test(NAME ${dir} COMMAND ${run})
  list(APPEND Q7_WEB_TEST_TARGETS ${exe})
  set(Q7_WEB_TEST_TARGETS ${Q7_WEB_TEST_TARGETS} PARENT_SCOPE)
endfunction()

add_subdirectory(${PROJECT_SOURCE_DIR}/tests/support ${PROJECT_BINARY_DIR}/tests/support)

set(Q7_WEB_TEST_TARGETS)
# Openings against every kind of name need FIFOs, sockets and device nodes, which neither node's
# file system nor a page's has.
q7_web_test_folder(platform LIBS q7_platform FILTER "-TypedFile.EveryOpeningOnEveryKindOfNameOpensOrRefusesAtOnce")
q7_web_test_folder(cpu LIBS q7_cpu)
# gtest's CaptureStdout redirects descriptor 1 into a file, which node's own file system cannot.
q7_web_test_folder(memory LIBS q7_memory)
# Full disks are the machine's /dev/full, and one by a forked child under a file size limit,
# which WebAssembly cannot fork.
# A signal sent to a program of the kit's while it opens a FIFO needs a process to start.
q7_web_test_folder(files LIBS q7_files HOST_FILES EXCLUDE signal_while_opening_test.cpp
  FILTER "-FailedOpening.AFullDiskLeavesPackAndStoredFilesAsTheyWere:FileKinds.*")
q7_web_test_folder(video LIBS q7_video q7_host q7_test_support)
q7_web_test_folder(engine LIBS q7_engine q7_test_support FILTER "-ImageFile.EveryKindOfName")
# The mouse and host key tests feed SDL events to the window's input translation, which only
# the native build has.
q7_web_test_folder(input EXCLUDE mouse_test.cpp host_keys_test.cpp LIBS q7_input q7_host)

# Which path the kit must pick here: a wrong guard would otherwise only skip the vector twins.
if(Q7_WEB_SIMD)
  target_compile_definitions(q7_test_cpu PRIVATE Q7_WEB_SIMD_PATH="sse2")
else()
  target_compile_definitions(q7_test_cpu PRIVATE Q7_WEB_SIMD_PATH="plain")
endif()

# `cmake --build <dir> --target q7_web_tests` builds the test programs alone, not the page.
add_custom_target(q7_web_tests)
add_dependencies(q7_web_tests ${Q7_WEB_TEST_TARGETS})

# The page script's parts that need no browser: web/page.js under node's test runner.
add_test(NAME page COMMAND ${Q7_NODE} --test ${PROJECT_SOURCE_DIR}/tests/web/page_unit_test.mjs)
