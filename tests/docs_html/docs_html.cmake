# cmake -DDOXYGEN=<doxygen> -DDOXYFILE=<build>/Doxyfile -DOUT=<folder> -DROOT=<source folder>
#       [-DVIEW=1] -P docs_html.cmake
# Writes the reference documentation as the docs target does, into OUT (so that it races no
# one's docs target), and fails, naming each, unless its HTML mentions every public header (by
# its include path), every function of the aids (modexkit/input.h, tone.h,
# file_methods.h), modexkit-import, MODEXKIT_CHECKS,
# modexkit_web_page and, with VIEW=1 (the build has the viewer), modexkit-view.
# With only -DHTML=<folder> -DROOT=<source folder> it checks HTML written already.
cmake_minimum_required(VERSION 3.20)
if(NOT ROOT OR NOT (HTML OR (DOXYGEN AND DOXYFILE AND OUT)))
  message(FATAL_ERROR "usage: cmake -DDOXYGEN=... -DDOXYFILE=... -DOUT=... -DROOT=... -P docs_html.cmake")
endif()

if(NOT HTML)
  file(REMOVE_RECURSE ${OUT})
  file(MAKE_DIRECTORY ${OUT})
  file(READ ${DOXYFILE} config)
  file(WRITE ${OUT}/Doxyfile "${config}\nOUTPUT_DIRECTORY = ${OUT}\n")
  execute_process(COMMAND ${DOXYGEN} ${OUT}/Doxyfile WORKING_DIRECTORY ${ROOT}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE said ERROR_VARIABLE said)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "doxygen failed (${rc}):\n${said}")
  endif()
  set(HTML ${OUT}/html)
endif()

file(GLOB pages ${HTML}/*.html)
if(NOT pages)
  message(FATAL_ERROR "no HTML in ${HTML}")
endif()
set(all "")
foreach(page IN LISTS pages)
  file(READ ${page} text)
  string(APPEND all "${text}\n")
endforeach()

# What must be named: the headers by the path a program includes them by.
set(wanted modexkit-import MODEXKIT_CHECKS modexkit_web_page)
if(VIEW)
  list(APPEND wanted modexkit-view)
endif()
file(GLOB_RECURSE headers RELATIVE ${ROOT}/include ${ROOT}/include/modexkit/*.h)
list(SORT headers)
list(APPEND wanted ${headers})
# The aids: each function declared at namespace level in their headers (a name before its
# parameters).
set(aids "")
foreach(aid input tone file_methods)
  file(STRINGS ${ROOT}/include/modexkit/${aid}.h declarations
       REGEX "^[A-Za-z_][A-Za-z0-9_:<>]*[ *&]+[A-Za-z_][A-Za-z0-9_]*\\(")
  set(found "")
  foreach(line IN LISTS declarations)
    string(REGEX MATCH "([A-Za-z_][A-Za-z0-9_]*)\\(" name "${line}")
    list(APPEND found ${CMAKE_MATCH_1})
  endforeach()
  if(NOT found)
    message(FATAL_ERROR "no function found in modexkit/${aid}.h")
  endif()
  list(APPEND aids ${found})
endforeach()
list(APPEND wanted ${aids})

set(missing "")
foreach(word IN LISTS wanted)
  # A whole word: not a part of a longer name (NoTone is no mention of Tone).
  string(REGEX REPLACE "([.+*?])" "\\\\\\1" pattern "${word}")
  if(NOT all MATCHES "(^|[^A-Za-z0-9_])${pattern}([^A-Za-z0-9_]|$)")
    list(APPEND missing ${word})
  endif()
endforeach()
if(missing)
  list(JOIN missing "\n  " lines)
  message(FATAL_ERROR "the HTML in ${HTML} never mentions:\n  ${lines}")
endif()
list(LENGTH wanted n)
message(STATUS "the HTML names all ${n}: ${wanted}")
