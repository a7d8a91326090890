# Writes a program's index.html from the page's template (cmake -P, at build time): @PROGRAM@,
# @TITLE@, @ABOUT@ and @OPENS_FILE@ (1 or empty) take the values given with -D; @KEYS@ and
# @MORE_KEYS@ the touch controls' keys, one a line, read from the files KEYS_FILE and
# MORE_KEYS_FILE. Every value is plain text, escaped for the HTML it goes into.
cmake_minimum_required(VERSION 3.20)
# Text in an element or in a double-quoted attribute: it keeps no markup of its own.
function(escape_html out text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "\"" "&quot;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  string(REPLACE "\n" "&#10;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
function(read_keys file out)
  set(text "")
  if(file AND EXISTS "${file}")
    file(READ "${file}" text)
  endif()
  escape_html(text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
read_keys("${KEYS_FILE}" KEYS)
read_keys("${MORE_KEYS_FILE}" MORE_KEYS)
escape_html(TITLE "${TITLE}")
escape_html(ABOUT "${ABOUT}")
configure_file(${IN} ${OUT} @ONLY)
