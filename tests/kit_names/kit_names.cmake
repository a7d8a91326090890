# cmake -DNM=nm -DLIBS="a.a;b.a" -P kit_names.cmake: fails when a library of the kit defines a
# C++ name outside the kit's own namespaces. A program links these libraries beside its own code,
# so a name of ours at the top level (a `host::` or `q7::`, say) could meet one of the program's.
# It fails too on a slow twin of a fast routine (a name in a `reference` namespace, or one with
# `Reference` in it): those belong to the tests' support library, not to what a program links.
cmake_minimum_required(VERSION 3.16)
# __gnu_cxx: the standard library's own helpers (its iterators), which an unoptimised build
# emits as weak copies where it did not inline them.
set(allowed zfmx2 torvel09 zfbios zfmem1 fsys modexkit __gnu_cxx)
set(bad "")
set(twins "")
foreach(lib IN LISTS LIBS)
  execute_process(COMMAND ${NM} -g --defined-only ${lib} OUTPUT_VARIABLE out RESULT_VARIABLE rc ERROR_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NM} could not read ${lib}")
  endif()
  # The twins are looked for in the demangled names, whose scopes stand apart (a mangled
  # `torvel09::reference` runs the digits of two lengths together).
  execute_process(COMMAND ${NM} -g --defined-only -C ${lib} OUTPUT_VARIABLE demangled ERROR_QUIET)
  string(REGEX MATCHALL "[^\n]*(reference::|Reference)[^\n]*" found "${demangled}")
  list(APPEND twins ${found})
  string(REPLACE "\n" ";" lines "${out}")
  foreach(line IN LISTS lines)
    # Only mangled C++ names: "<address> <type> _Z...".
    if(NOT line MATCHES " [A-Za-z] (_Z[^ ]*)$")
      continue()
    endif()
    set(symbol ${CMAKE_MATCH_1})
    # The global operators new and delete (placement new from <new> among them, emitted where
    # not inlined) are the language's, not names of ours.
    if(symbol MATCHES "^_Z(nw|na|dl|da)")
      continue()
    endif()
    # Past the special prefixes (vtable, typeinfo and its name, guard variable, TLS helpers), a
    # function's local entity (Z) and a nested name (N with its qualifiers) the outermost scope
    # follows: St or S<letter> for std, else <length><identifier>.
    string(REGEX REPLACE "^_Z(T[VISTHW]|GV)?Z?N?[rVKRO]*" "" rest "${symbol}")
    if(rest MATCHES "^S[a-z]")
      continue()
    endif()
    if(rest MATCHES "^([0-9]+)")
      set(length ${CMAKE_MATCH_1})
      string(LENGTH "${length}" digits)
      string(SUBSTRING "${rest}" ${digits} ${length} scope)
      if(scope IN_LIST allowed)
        continue()
      endif()
    endif()
    list(APPEND bad "${symbol}")
  endforeach()
endforeach()
if(twins)
  list(REMOVE_DUPLICATES twins)
  list(JOIN twins "\n  " text)
  message(FATAL_ERROR "slow twins in the kit's libraries (they belong to q7_test_support):\n  ${text}")
endif()
if(bad)
  list(REMOVE_DUPLICATES bad)
  list(JOIN bad "\n  " text)
  message(FATAL_ERROR "names outside the kit's namespaces (c++filt shows them):\n  ${text}")
endif()
message(STATUS "every C++ name of the kit's libraries is in ${allowed}, and none is a slow twin")
