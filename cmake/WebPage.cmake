# Writes a program's index.html from the page's template (cmake -P, at build time): @PROGRAM@,
# @TITLE@, @ABOUT@ and @OPENS_FILE@ (1 or empty) take the values given with -D.
cmake_minimum_required(VERSION 3.20)
configure_file(${IN} ${OUT} @ONLY)
