# The web build (emcmake cmake -DQ7_WEB=ON): q7 as a page, a folder of static files in web/
# of the build folder (index.html, page.js, q7.js, q7.wasm) that any web server can serve, and
# as a node program (q7-node.js) for headless runs and benchmarks.

# emscripten's JavaScript optimizer needs acorn, which Debian installs as a node library of its own.
if(EXISTS /usr/share/nodejs/acorn)
  set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
endif()

# The page: the unchanged program, paced by the browser's clock through ASYNCIFY.
set(Q7_WEB_PAGE_OPTIONS -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536 -sENVIRONMENT=web -sINVOKE_RUN=0
    -sEXIT_RUNTIME=0 -sMODULARIZE=1 -sEXPORT_NAME=createKitProgram
    "-sEXPORTED_RUNTIME_METHODS=[callMain,FS]")
set(Q7_WEB_PAGE_FILES ${CMAKE_SOURCE_DIR}/web/index.html ${CMAKE_SOURCE_DIR}/web/page.js)

# Makes `target` a page in `dir`: its .js and .wasm beside the page's own files, with the page
# naming the program.
function(q7_web_page target dir title about)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${dir} OUTPUT_NAME ${target} SUFFIX .js)
  target_link_options(${target} PRIVATE ${Q7_WEB_PAGE_OPTIONS})
  add_custom_command(OUTPUT ${dir}/index.html ${dir}/page.js
    COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_SOURCE_DIR}/web/index.html -DOUT=${dir}/index.html
            "-DPROGRAM=${target}" "-DTITLE=${title}" "-DABOUT=${about}" -P ${CMAKE_SOURCE_DIR}/cmake/WebPage.cmake
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/web/page.js ${dir}/page.js
    DEPENDS ${CMAKE_SOURCE_DIR}/web/index.html ${CMAKE_SOURCE_DIR}/web/page.js ${CMAKE_SOURCE_DIR}/cmake/WebPage.cmake
    VERBATIM)
  add_custom_target(${target}_page ALL DEPENDS ${dir}/index.html ${dir}/page.js)
endfunction()

add_executable(q7 app/main.cpp)
target_link_libraries(q7 PRIVATE q7_app)
q7_web_page(q7 ${CMAKE_BINARY_DIR}/web "q7, the engine kit's test program"
  "q7 is the test program of a DOS-era arcade game engine kit (a Mode X VGA driver, a parallax tile-plane renderer, a rotating, zooming, shading sprite engine) on an emulated VGA PC, compiled to WebAssembly: the same code, frame for frame, as the native build.")

# Headless runs under node, files through the machine's own file system.
add_executable(q7_node app/main.cpp)
target_link_libraries(q7_node PRIVATE q7_app)
set_target_properties(q7_node PROPERTIES OUTPUT_NAME q7-node SUFFIX .js)
target_link_options(q7_node PRIVATE -sENVIRONMENT=node -sNODERAWFS=1 -sEXIT_RUNTIME=1)

# The unit tests under node (cmake --build <dir> --target q7_web_tests, then ctest).
if(Q7_TESTS)
  include(cmake/WebTests.cmake)
endif()
