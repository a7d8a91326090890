# cmake -DPAGE=<page.md> -DSOURCE=<file> -P same_source.cmake: the page shows SOURCE whole, as
# one ```cpp block that is the file line for line, so that the page and the program it shows
# cannot part.
file(READ ${SOURCE} source)
file(READ ${PAGE} page)
string(REGEX REPLACE "\n+$" "" source "${source}")
string(FIND "${page}" "```cpp\n${source}\n```" at)
if(at LESS 0)
  message(FATAL_ERROR "${PAGE} does not show ${SOURCE} whole in a ```cpp block")
endif()
