# `cpack -G DEB` in a native build folder: two Debian packages, "q7" (the program and its manual
# page) and "libmodexkit-dev" (what a program on the kit is built with: headers, static
# libraries, the CMake and pkg-config files, modexkit-import and the documentation).
if(NOT Q7_INSTALL OR Q7_WEB)
  return()
endif()

set(MODEXKIT_PACKAGE_MAINTAINER "The ModeXKit developers <developers@modexkit.invalid>"
    CACHE STRING "The Maintainer field of the Debian packages")

set(CPACK_PACKAGE_NAME modexkit)
set(CPACK_PACKAGE_VENDOR "The ModeXKit developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${MODEXKIT_PACKAGE_MAINTAINER}")
# Each package's first description line is its own summary: CPack prepends a shared summary
# unless it is CPack's own default.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_COMPONENTS_ALL q7 dev)
set(CPACK_DEB_COMPONENT_INSTALL ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends of the program from what its binaries link, by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_Q7_PACKAGE_NAME q7)
set(CPACK_DEBIAN_Q7_PACKAGE_SECTION games)
set(CPACK_DEBIAN_Q7_DESCRIPTION "DOS-era arcade game engine kit's test program
q7 runs the kit's Mode X VGA driver, parallax tile planes and rotating,
zooming, shading sprites on an emulated VGA PC, in a window or headless,
with scripted input, screenshots, GIF capture and recordings.")

# The kit's libraries are static: a program built on them links SDL2, libpng and giflib itself,
# so their -dev packages come along (the libraries' runtime packages with them).
set(CPACK_DEBIAN_DEV_PACKAGE_NAME libmodexkit-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libsdl2-dev, libpng-dev, libgif-dev")
set(CPACK_DEBIAN_DEV_DESCRIPTION "DOS-era arcade game engine kit (development files)
A Mode X VGA driver, a parallax tile-plane renderer and a rotating, zooming,
shading sprite engine on an emulated VGA PC, as static C++20 libraries.

This package holds the headers, the static libraries, the CMake package
(find_package(ModeXKit)) and pkg-config file, the modexkit-import tool that
turns PNG pictures into the kit's image layouts, and the documentation.")

include(CPack)
