# cmake -DROOT=<source folder> -DOUT=<folder> -P page_template.cmake: the page's template takes a
# program's title, its about text and its keys as plain text, whatever characters they hold: no
# markup of theirs reaches the page, and no @NAME@ in them is filled in.
cmake_minimum_required(VERSION 3.20)
file(MAKE_DIRECTORY ${OUT})
file(WRITE ${OUT}/keys.txt "a=@TITLE@ <b>\n\"q\"=&")
execute_process(COMMAND ${CMAKE_COMMAND} -DIN=${ROOT}/web/index.html -DOUT=${OUT}/index.html -DPROGRAM=game
                        "-DTITLE=Tom & Jerry <b>; \"two\"" "-DABOUT=<script>x</script> @PROGRAM@"
                        -DOPENS_FILE= -DKEYS_FILE=${OUT}/keys.txt -P ${ROOT}/cmake/WebPage.cmake
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "WebPage.cmake failed (${rc})")
endif()
file(READ ${OUT}/index.html html)
set(missing "")
foreach(want "<title>Tom &amp; Jerry &lt;b&gt;; &quot;two&quot;</title>"
             "<h1>Tom &amp; Jerry &lt;b&gt;; &quot;two&quot;</h1>"
             "<p id=\"about\">&lt;script&gt;x&lt;/script&gt; @PROGRAM@</p>"
             "data-keys=\"a=@TITLE@ &lt;b&gt;&#10;&quot;q&quot;=&amp;\""
             "data-program=\"game\"")
  string(FIND "${html}" "${want}" at)
  if(at LESS 0)
    list(APPEND missing "${want}")
  endif()
endforeach()
foreach(unwanted "<b>" "<script>x")
  string(FIND "${html}" "${unwanted}" at)
  if(NOT at LESS 0)
    list(APPEND missing "no ${unwanted}")
  endif()
endforeach()
if(missing)
  list(JOIN missing "\n  " text)
  message(FATAL_ERROR "the page from the template lacks:\n  ${text}")
endif()
