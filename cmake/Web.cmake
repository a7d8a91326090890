# The web build (emcmake cmake -DQ7_WEB=ON): q7 as a page, a folder of static files in web/
# of the build folder (index.html, page.js, q7.js, q7.wasm) that any web server can serve, and
# as a node program (q7-node.js) for headless runs and benchmarks; modexkit-view likewise (web/view/,
# modexkit-view-node.js).

# emscripten's JavaScript optimizer needs acorn, which Debian keeps among its node libraries.
if(NOT DEFINED ENV{NODE_PATH} AND EXISTS /usr/share/nodejs/acorn)
  set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
endif()

# A program on the kit ends by a throw (Halt): exceptions in every object and at the link, or
# every end aborts. The kit's targets carry this to programs linked against it.
target_compile_options(q7_platform PUBLIC -fexceptions)
target_link_options(q7_platform PUBLIC -fexceptions -sALLOW_MEMORY_GROWTH=1)

set(MODEXKIT_WEB_FILES_DIR ${PROJECT_SOURCE_DIR}/web)
set(MODEXKIT_WEB_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/WebPage.cmake)
include(${PROJECT_SOURCE_DIR}/cmake/ModeXKitWeb.cmake)

q7_program(q7)
# Its touch controls: the d-pad, the modes, help and quit; the panel has every other key of
# its help screen, and the modifiers that pick a plane while a finger taps the level.
modexkit_web_page(q7 TITLE "q7, the engine kit's test program"
  ABOUT "Watch the demo, or play with it: the cursor keys steer the level, F1..F10 try the video modes, ^ (Shift+6 on a US keyboard) lists every key, Escape ends it. On a phone the buttons under the picture press these keys and a finger on the picture is the mouse. The test program of a DOS-era arcade engine kit, on an emulated VGA PC in WebAssembly."
  KEYS Up Down Left Right F1 F2 F3 F4 F5 F6 F7 F8 F9 F10 "^=Help ^" "Escape=Quit"
  MORE_KEYS "m=M random mode" "0=0 smallest" "9=9 biggest" "x=X mirror" "y=Y mirror" "s=S smooth" "f=F fix sprite"
    ",=, spin" ".=. spin" "g=G size" "h=H size" "Backspace=Sprites on/off" a=A b=B c=C d=D "PageUp=Page Up size"
    "PageDown=Page Down size" "Home=Home stop" "End=End stop" "v=V retrace" "+=+ block" "-=- block" Shift Ctrl Alt)

# Headless runs under node, files through the machine's own file system.
q7_program(q7_node)
set_target_properties(q7_node PROPERTIES OUTPUT_NAME q7-node SUFFIX .js)
target_link_options(q7_node PRIVATE -sENVIRONMENT=node -sNODERAWFS=1 -sEXIT_RUNTIME=1)

# modexkit-view, the kit's viewer of image files, as a page and as a node program.
add_subdirectory(${PROJECT_SOURCE_DIR}/tools/view ${PROJECT_BINARY_DIR}/tools/view)

# The unit tests under node (cmake --build <dir> --target q7_web_tests, then ctest).
if(Q7_TESTS)
  include(${PROJECT_SOURCE_DIR}/cmake/WebTests.cmake)
endif()
