# The fuzz targets' seed corpora (and the findings kept beside them), replayed without libFuzzer
# as ordinary tests of every build, the sanitizer pass included.
function(q7_fuzz_replay name)
  set(exe q7_replay_${name})
  add_executable(${exe} ${PROJECT_SOURCE_DIR}/fuzz/${name}_fuzz.cpp ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
  target_link_libraries(${exe} PRIVATE ${ARGN} q7_test_includes)
  target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz)
  add_test(NAME fuzz_corpus_${name} COMMAND ${exe} ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
endfunction()

q7_fuzz_replay(script q7_host)
q7_fuzz_replay(keys q7_host SDL2::SDL2)
target_include_directories(q7_replay_keys PRIVATE ${PROJECT_SOURCE_DIR}/tests/host)
q7_fuzz_replay(stored q7_files)
q7_fuzz_replay(bare q7_files)
q7_fuzz_replay(pack q7_files)
q7_fuzz_replay(images q7_engine)
q7_fuzz_replay(import modexkit_import_core)
