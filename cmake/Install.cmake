# `cmake --install`: the kit as a library of its own, "modexkit": one static library per module
# with the emulated PC and the host layer they need, the public headers, a CMake package with
# ModeXKit:: targets, a pkg-config file, the README and q7 itself.
include(CMakePackageConfigHelpers)

set(kit_modules platform cpu memory files video engine input host)
set(kit_targets q7_modexkit)
set_target_properties(q7_modexkit PROPERTIES EXPORT_NAME modexkit)
foreach(m IN LISTS kit_modules)
  set_target_properties(q7_${m} PROPERTIES EXPORT_NAME ${m} OUTPUT_NAME modexkit_${m})
  list(APPEND kit_targets q7_${m})
endforeach()

install(TARGETS ${kit_targets} EXPORT ModeXKitTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY include/modexkit DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The reference documentation, written at install time when doxygen is there; without it the
# install goes on without the HTML.
if(TARGET docs)
  install(CODE "
    execute_process(COMMAND \"${CMAKE_COMMAND}\" --build \"${CMAKE_BINARY_DIR}\" --target docs RESULT_VARIABLE docs_result)
    if(NOT docs_result EQUAL 0)
      message(FATAL_ERROR \"the reference documentation could not be written\")
    endif()")
  install(DIRECTORY ${CMAKE_BINARY_DIR}/docs/html/ DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/modexkit/html)
endif()
# The web build installs the page's template and script and the function that makes a program a
# page (cmake/ModeXKitWeb.cmake) in place of q7.
set(kit_web_dir ${CMAKE_INSTALL_DATADIR}/modexkit/web)
if(Q7_WEB)
  install(FILES web/index.html web/page.js DESTINATION ${kit_web_dir})
else()
  install(TARGETS q7 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

set(kit_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/ModeXKit)
install(EXPORT ModeXKitTargets NAMESPACE ModeXKit:: DESTINATION ${kit_cmake_dir})
configure_package_config_file(cmake/ModeXKitConfig.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/ModeXKitConfig.cmake
                              INSTALL_DESTINATION ${kit_cmake_dir} PATH_VARS kit_web_dir)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/ModeXKitConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/ModeXKitConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/ModeXKitConfigVersion.cmake
        DESTINATION ${kit_cmake_dir})
if(Q7_WEB)
  install(FILES cmake/ModeXKitWeb.cmake cmake/WebPage.cmake DESTINATION ${kit_cmake_dir})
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
configure_file(cmake/modexkit.pc.in ${CMAKE_CURRENT_BINARY_DIR}/modexkit.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/modexkit.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# modexkit-import goes to bin/ beside q7 and is exported as the imported executable
# ModeXKit::import, so that a game's build can run it on its PNG art.
if(NOT Q7_WEB)
  set_target_properties(modexkit-import PROPERTIES EXPORT_NAME import)
  install(TARGETS modexkit-import EXPORT ModeXKitTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
