# `cmake --install`: the kit as a library of its own, "modexkit": one static library per module
# with the emulated PC and the host layer they need, the public headers, a CMake package with
# ModeXKit:: targets, a pkg-config file, the README and q7 itself.
include(CMakePackageConfigHelpers)

# host: the host core with the build's display backend (sdl or web).
if(Q7_WEB)
  set(kit_backend host_web)
else()
  set(kit_backend host_sdl)
endif()
set(kit_modules platform cpu memory files video engine input game messages host_core ${kit_backend})
set(kit_targets q7_modexkit q7_host)
set_target_properties(q7_modexkit PROPERTIES EXPORT_NAME modexkit)
set_target_properties(q7_host PROPERTIES EXPORT_NAME host)
add_library(ModeXKit::host ALIAS q7_host)
foreach(m IN LISTS kit_modules)
  set_target_properties(q7_${m} PROPERTIES EXPORT_NAME ${m} OUTPUT_NAME modexkit_${m})
  list(APPEND kit_targets q7_${m})
  # The same names a program gets from find_package, for add_subdirectory and FetchContent.
  add_library(ModeXKit::${m} ALIAS q7_${m})
endforeach()
if(NOT Q7_WEB)
  set_target_properties(modexkit-import PROPERTIES EXPORT_NAME import)
  add_executable(ModeXKit::import ALIAS modexkit-import)
  set_target_properties(modexkit-view PROPERTIES EXPORT_NAME view)
  add_executable(ModeXKit::view ALIAS modexkit-view)
endif()
# Inside another project's build the kit installs nothing of its own unless asked (Q7_INSTALL).
if(NOT Q7_INSTALL)
  return()
endif()

install(TARGETS ${kit_targets} EXPORT ModeXKitTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/modexkit DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT dev)
# The reference documentation, written at install time when doxygen is there; without it the
# install goes on without the HTML.
if(DEFINED modexkit_docs_target)
  install(CODE "
    execute_process(COMMAND \"${CMAKE_COMMAND}\" --build \"${PROJECT_BINARY_DIR}\" --target ${modexkit_docs_target} RESULT_VARIABLE docs_result)
    if(NOT docs_result EQUAL 0)
      message(FATAL_ERROR \"the reference documentation could not be written\")
    endif()" COMPONENT dev)
  install(DIRECTORY ${PROJECT_BINARY_DIR}/docs/html/ DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/modexkit/html COMPONENT dev)
endif()
# The web build installs the page's template and script and the function that makes a program a
# page (cmake/ModeXKitWeb.cmake) in place of q7.
set(kit_web_dir ${CMAKE_INSTALL_DATADIR}/modexkit/web)
if(Q7_WEB)
  install(FILES ${PROJECT_SOURCE_DIR}/web/index.html ${PROJECT_SOURCE_DIR}/web/page.js DESTINATION ${kit_web_dir} COMPONENT dev)
  # modexkit-view as the web has it: its page, a folder to serve, and the node program in bin/.
  install(DIRECTORY ${PROJECT_BINARY_DIR}/web/view/ DESTINATION ${CMAKE_INSTALL_DATADIR}/modexkit/view COMPONENT dev)
  install(TARGETS modexkit-view-node RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT dev)
  install(FILES $<TARGET_FILE_DIR:modexkit-view-node>/modexkit-view-node.wasm DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT dev)
else()
  install(TARGETS q7 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT q7)
  # q7's window, which it loads from here by a path relative to its own (cmake/Modules.cmake).
  install(TARGETS q7_window LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/q7 COMPONENT q7)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/q7 COMPONENT q7)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/q7.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT q7)
endif()

set(kit_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/ModeXKit)
install(EXPORT ModeXKitTargets NAMESPACE ModeXKit:: DESTINATION ${kit_cmake_dir} COMPONENT dev)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/ModeXKitConfig.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/ModeXKitConfig.cmake
                              INSTALL_DESTINATION ${kit_cmake_dir} PATH_VARS kit_web_dir)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/ModeXKitConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/ModeXKitConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/ModeXKitConfigVersion.cmake
        DESTINATION ${kit_cmake_dir} COMPONENT dev)
if(Q7_WEB)
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/ModeXKitWeb.cmake ${PROJECT_SOURCE_DIR}/cmake/WebPage.cmake DESTINATION ${kit_cmake_dir}
          COMPONENT dev)
  return()  # pkg-config is for native compilers
endif()

# Static libraries: a program links them all, users first, the emulated PC last. The prefix is
# found from the file's own place, so that `cmake --install --prefix` anywhere works.
file(RELATIVE_PATH kit_pc_to_prefix /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
# The host's libraries: a program links them, since the kit's libraries are static, but must not
# compile against their headers. pkg-config adds the Cflags of Requires and of Requires.private
# alike, so they are not named there: their libraries stand in Libs, and in Libs.private what a
# fully static link (--static) needs besides, as their own .pc files say.
set(kit_pc_libs "-lSDL2 -lpng16 -lgif")
set(kit_pc_libs_private "")
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(kit_pc_host QUIET sdl2 libpng)
  if(kit_pc_host_FOUND)
    list(TRANSFORM kit_pc_host_LIBRARIES PREPEND "-l")
    list(JOIN kit_pc_host_LIBRARIES " " kit_pc_libs)
    string(APPEND kit_pc_libs " -lgif")
    list(JOIN kit_pc_host_STATIC_LDFLAGS " " kit_pc_libs_private)
  endif()
endif()
set(kit_pc_backend sdl)
configure_file(${PROJECT_SOURCE_DIR}/cmake/modexkit.pc.in ${CMAKE_CURRENT_BINARY_DIR}/modexkit.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/modexkit.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

# modexkit-import goes to bin/ beside q7 and is exported as the imported executable
# ModeXKit::import, so that a game's build can run it on its PNG art; modexkit-view beside it
# as ModeXKit::view, so that a game's tests can look at the imported level.
if(NOT Q7_WEB)
  install(TARGETS modexkit-import modexkit-view EXPORT ModeXKitTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
          COMPONENT dev)
endif()
