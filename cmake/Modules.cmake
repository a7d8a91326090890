# The kit's modules, their libraries and who may include whose internal header (docs/layout.md,
# checked against docs/include-graph.txt by the includes test).
q7_module(q7_platform platform)
# A program's code needs C++20 or later for the public headers; its own later standard stands.
target_compile_features(q7_platform PUBLIC cxx_std_20)
# The processor's vector paths, below the engine and the driver: the standard library alone.
q7_module(q7_cpu cpu)
q7_module(q7_memory memory DEPENDS q7_platform USES q7_platform_internal)
q7_module(q7_files files DEPENDS q7_platform USES q7_platform_internal)
q7_module(q7_video video DEPENDS q7_cpu q7_platform USES q7_cpu_internal q7_platform_internal)
# The engine's image loader puts imported images into memory blocks and reads image files.
q7_module(q7_engine engine DEPENDS q7_video q7_memory q7_files q7_cpu q7_platform
          USES q7_cpu_internal q7_platform_internal q7_video_internal)
# Each instruction set's vector loops built for it alone.
q7_vector_sources()
q7_module(q7_input input DEPENDS q7_platform USES q7_platform_internal)
# The layer for games, on the units' public headers only.
q7_module(q7_game game DEPENDS q7_engine q7_video q7_input q7_memory q7_platform)
q7_module(q7_messages messages)
q7_module(q7_host_core host/core DEPENDS q7_messages q7_platform USES q7_platform_internal q7_messages_internal)
q7_internal_uses(q7_host_core q7_platform_internal q7_messages_internal)
target_compile_definitions(q7_host_core PRIVATE MODEXKIT_VERSION="${PROJECT_VERSION}")
# The build's display backend; it defines modexkit::Run. SDL, libpng and giflib are the SDL
# backend's own business: a program on the kit links them (the kit's libraries are static) but
# never sees their headers, so they are private. CMake exports them as link-only dependencies.
if(Q7_WEB)
  q7_module(q7_host_web host/web DEPENDS q7_host_core USES q7_host_core_internal q7_messages_internal)
  set(q7_backend q7_host_web)
else()
  find_package(SDL2 REQUIRED)
  find_package(PNG REQUIRED)
  find_package(GIF REQUIRED)
  q7_module(q7_host_sdl host/sdl DEPENDS q7_host_core USES q7_host_core_internal q7_messages_internal)
  set(host_libs SDL2::SDL2 PNG::PNG GIF::GIF)
  target_link_libraries(q7_host_sdl PRIVATE ${host_libs})
  set(q7_backend q7_host_sdl)

  # q7's own backend (q7/window_loader.h): libpng and the GIF capture in the executable, SDL's
  # window and sound in a module loaded the first time a run needs them, so that the runs that
  # open no window never load SDL and its libraries. The module takes everything else from the
  # executable that loads it (ENABLE_EXPORTS): one copy of the host's state. Not in the fuzz
  # build, which has no q7.
endif()
if(NOT Q7_WEB AND NOT Q7_FUZZ)
  set(sdl_dir ${PROJECT_SOURCE_DIR}/host/sdl)
  set(codec_sources ${sdl_dir}/png_libpng.cpp ${sdl_dir}/gif_capture.cpp ${sdl_dir}/capture.cpp)
  file(GLOB window_sources CONFIGURE_DEPENDS ${sdl_dir}/*.cpp)
  list(REMOVE_ITEM window_sources ${codec_sources} ${sdl_dir}/sdl_backend.cpp)
  add_library(q7_host_codecs STATIC ${codec_sources})
  add_library(q7_window MODULE ${window_sources} ${PROJECT_SOURCE_DIR}/q7/window_module.cpp)
  foreach(t q7_host_codecs q7_window)
    target_include_directories(${t} PRIVATE ${PROJECT_SOURCE_DIR}/include ${sdl_dir})
    target_link_libraries(${t} PRIVATE q7_host_core_internal q7_messages_internal q7_platform_internal)
    target_compile_definitions(${t} PRIVATE MODEXKIT_CHECKS=0 MODEXKIT_VERSION="${PROJECT_VERSION}")
  endforeach()
  target_link_libraries(q7_host_codecs PUBLIC PNG::PNG GIF::GIF)
  # SDL alone: linking any of the kit's libraries here would give the module a second host.
  target_link_libraries(q7_window PRIVATE SDL2::SDL2)
  # Beside q7, also where a surrounding project chose the folder of its programs.
  if(CMAKE_RUNTIME_OUTPUT_DIRECTORY)
    set(q7_window_output ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
  else()
    set(q7_window_output ${PROJECT_BINARY_DIR})
  endif()
  set_target_properties(q7_window PROPERTIES PREFIX "" OUTPUT_NAME q7-window
                        LIBRARY_OUTPUT_DIRECTORY ${q7_window_output})
  # The module takes the executable's layouts as they are, so it must come from the same build,
  # not merely the same version: an identity of the version, the compiler, the build's options
  # and the headers' text as configured, which q7 and the module both carry.
  file(GLOB_RECURSE q7_layout_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/host/*.h
       ${PROJECT_SOURCE_DIR}/platform/*.h ${PROJECT_SOURCE_DIR}/include/*.h)
  list(SORT q7_layout_headers)
  set(q7_layout "${PROJECT_VERSION} ${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION} ${CMAKE_BUILD_TYPE} ${Q7_SANITIZE}")
  foreach(h IN LISTS q7_layout_headers)
    file(SHA256 ${h} sum)
    string(APPEND q7_layout " ${sum}")
  endforeach()
  string(SHA256 q7_window_build "${q7_layout}")
  target_compile_definitions(q7_window PRIVATE Q7_WINDOW_BUILD="${q7_window_build}")
  # Where the installed q7 finds it: the install's lib folder, relative to bin/.
  file(RELATIVE_PATH q7_window_dir ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR}/q7)
endif()
# ModeXKit::host: the core with the build's backend.
add_library(q7_host INTERFACE)
target_link_libraries(q7_host INTERFACE ${q7_backend} q7_host_core)
# The app runs on the core; the program that links it chooses the backend.
q7_module(q7_app app DEPENDS q7_engine q7_video q7_input q7_memory q7_files q7_platform q7_host_core
          USES q7_host_core_internal q7_platform_internal)
# The whole kit in one target, ModeXKit::modexkit, as programs of one's own link it.
add_library(q7_modexkit INTERFACE)
target_link_libraries(q7_modexkit INTERFACE q7_game q7_engine q7_video q7_input q7_memory q7_files q7_host q7_cpu q7_platform)
add_library(ModeXKit::modexkit ALIAS q7_modexkit)

# Tests, benchmarks and fuzz targets: every module's headers by their path from the source root
# and every internal header by its name.
add_library(q7_test_includes INTERFACE)
target_include_directories(q7_test_includes INTERFACE ${PROJECT_SOURCE_DIR})
foreach(m platform cpu video input files messages host_core)
  target_link_libraries(q7_test_includes INTERFACE q7_${m}_internal)
endforeach()

# q7 itself: its main (q7/) on the app, whose headers it includes.
function(q7_program name)
  add_executable(${name} ${PROJECT_SOURCE_DIR}/q7/main.cpp)
  target_link_libraries(${name} PRIVATE q7_app $<BUILD_INTERFACE:q7_host_core_internal> $<BUILD_INTERFACE:q7_platform_internal>)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/app)
  target_compile_definitions(${name} PRIVATE MODEXKIT_VERSION="${PROJECT_VERSION}")
  if(Q7_WEB)
    target_link_libraries(${name} PRIVATE q7_host)
  else()
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/q7/window_loader.cpp)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/host/sdl)
    target_compile_definitions(${name} PRIVATE Q7_WINDOW_MODULE_DIR="${q7_window_dir}" Q7_WINDOW_BUILD="${q7_window_build}")
    # Every object of the libraries the module calls into, whether q7 calls it or not.
    foreach(lib q7_host_core q7_messages q7_platform)
      target_sources(${name} PRIVATE $<TARGET_OBJECTS:${lib}>)
    endforeach()
    target_link_libraries(${name} PRIVATE q7_host_codecs $<BUILD_INTERFACE:q7_messages_internal> ${CMAKE_DL_LIBS})
    set_target_properties(${name} PROPERTIES ENABLE_EXPORTS ON)
    add_dependencies(${name} q7_window)
  endif()
  # q7 says the kit's mistake notes as the MODEXKIT_CHECKS option chooses, whatever NDEBUG is.
  if(MODEXKIT_CHECKS)
    target_compile_definitions(${name} PRIVATE MODEXKIT_CHECKS=1)
  else()
    target_compile_definitions(${name} PRIVATE MODEXKIT_CHECKS=0)
  endif()
endfunction()
