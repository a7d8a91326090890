# Reference documentation of the kit's public headers and its pages (docs/*.md): `--target docs`
# writes HTML to docs/html in the build folder, and `cmake --install` builds it and installs it
# under share/doc/modexkit/html. Offered only when doxygen is installed; nothing else needs it.
find_package(Doxygen QUIET)
if(DOXYGEN_FOUND)
  configure_file(${PROJECT_SOURCE_DIR}/docs/Doxyfile.in ${CMAKE_CURRENT_BINARY_DIR}/Doxyfile @ONLY)
  # A build that holds the kit among others keeps the plain name for its own.
  if(PROJECT_IS_TOP_LEVEL)
    set(modexkit_docs_target docs)
  else()
    set(modexkit_docs_target modexkit_docs)
  endif()
  add_custom_target(${modexkit_docs_target}
    COMMAND Doxygen::doxygen ${CMAKE_CURRENT_BINARY_DIR}/Doxyfile
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    COMMENT "Writing the kit's reference documentation to ${CMAKE_CURRENT_BINARY_DIR}/docs/html"
    VERBATIM)
endif()
