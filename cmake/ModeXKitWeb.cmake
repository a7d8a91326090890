# Pages of programs on the kit, in emscripten builds:
#   modexkit_web_page(target TITLE "..." [ABOUT "..."] [DIRECTORY dir] [OPENS_FILE]
#                     [KEYS key...] [MORE_KEYS key...])
# links `target` as a page's program (paced by the browser through ASYNCIFY, loaded by the
# page's script) and writes index.html and page.js beside its .js and .wasm: a folder of static
# files that any web server can serve. DIRECTORY defaults to web/ in the build folder.
# OPENS_FILE: the program takes a file as its first argument; the page waits for the user to
# choose one or drop it on the page, and starts the program on it (its output under Keys).
# KEYS are the touch controls under the picture (Up, Down, Left and Right make the d-pad, the
# others buttons), MORE_KEYS those of the panel that More keys opens; both fill the page's list
# of keys. Each is "NAME" or "NAME=LABEL": NAME a key as input scripts name it (F1, Up, Escape,
# Space, KP+, Shift, Ctrl+F3) or one character as a US keyboard types it (a, ^, +).
# Before this file is included, MODEXKIT_WEB_FILES_DIR names the folder with the page's
# template (index.html) and script (page.js), MODEXKIT_WEB_SCRIPT the script that fills it in.
function(modexkit_web_page target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "OPENS_FILE" "TITLE;ABOUT;DIRECTORY" "KEYS;MORE_KEYS")
  if(NOT arg_TITLE)
    set(arg_TITLE ${target})
  endif()
  if(NOT arg_DIRECTORY)
    set(arg_DIRECTORY ${CMAKE_BINARY_DIR}/web)
  endif()
  set(dir ${arg_DIRECTORY})
  set(opens_file "")
  if(arg_OPENS_FILE)
    set(opens_file 1)
  endif()
  # The keys go to the template through files: their text may hold any character.
  set(keys_files)
  set(keys_depends)
  foreach(group KEYS MORE_KEYS)
    set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}_page_${group}.txt)
    string(JOIN "\n" text ${arg_${group}})
    # Written as given (a label may hold an @), and only when changed, so the page is not
    # rebuilt at every configure.
    set(old "")
    if(EXISTS ${file})
      file(READ ${file} old)
    endif()
    if(NOT EXISTS ${file} OR NOT old STREQUAL text)
      file(WRITE ${file} "${text}")
    endif()
    list(APPEND keys_files "-D${group}_FILE=${file}")
    list(APPEND keys_depends ${file})
  endforeach()
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${dir} SUFFIX .js)
  # EXIT_RUNTIME: the page learns every end of the program, one before its first frame too.
  target_link_options(${target} PRIVATE -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536 -sENVIRONMENT=web
    -sINVOKE_RUN=0 -sEXIT_RUNTIME=1 -sMODULARIZE=1 -sEXPORT_NAME=createKitProgram
    "-sEXPORTED_RUNTIME_METHODS=[callMain,FS]" -lidbfs.js)
  # emscripten's JavaScript optimizer needs acorn, which Debian keeps among its node libraries.
  if(NOT DEFINED ENV{NODE_PATH} AND EXISTS /usr/share/nodejs/acorn)
    set_target_properties(${target} PROPERTIES CXX_LINKER_LAUNCHER "${CMAKE_COMMAND};-E;env;NODE_PATH=/usr/share/nodejs")
  endif()
  add_custom_command(OUTPUT ${dir}/index.html ${dir}/page.js
    COMMAND ${CMAKE_COMMAND} -DIN=${MODEXKIT_WEB_FILES_DIR}/index.html -DOUT=${dir}/index.html
            "-DPROGRAM=$<TARGET_FILE_BASE_NAME:${target}>" "-DTITLE=${arg_TITLE}" "-DABOUT=${arg_ABOUT}"
            "-DOPENS_FILE=${opens_file}" ${keys_files} -P ${MODEXKIT_WEB_SCRIPT}
    COMMAND ${CMAKE_COMMAND} -E copy ${MODEXKIT_WEB_FILES_DIR}/page.js ${dir}/page.js
    DEPENDS ${MODEXKIT_WEB_FILES_DIR}/index.html ${MODEXKIT_WEB_FILES_DIR}/page.js ${MODEXKIT_WEB_SCRIPT} ${keys_depends}
    VERBATIM)
  add_custom_target(${target}_page ALL DEPENDS ${dir}/index.html ${dir}/page.js)
endfunction()
