# Each test's limits, held when tools/test has configured a tree:
#   cmake -DTREE=<tree> -DLISTING=<file> -P tests/limits.cmake
# LISTING is the tree's tests as ctest lists them (--show-only=json-v1).
# Every test has a TIMEOUT of its own: CTest's default lets a hung test run
# for 1,500 s. One that fits is about five times a run of it in a warm tree
# under tools/test, ten seconds at the least, and more than twice a run of it
# on two loaded processors (CI's smallest machine has two). A test that runs a tool of ours
# that rebuilds and repacks the presets' trees (tools/bench, build, preset,
# test) is RUN_SERIAL, as other tests read those trees' files while they run.
cmake_minimum_required(VERSION 3.25)
file(READ ${LISTING} listing)

include(${CMAKE_CURRENT_LIST_DIR}/json.cmake)

set(faults)
json_indices(tests "${listing}" tests)
foreach(t IN LISTS tests)
  string(JSON name GET "${listing}" tests ${t} name)
  set(timeout FALSE)
  set(serial FALSE)
  json_indices(properties "${listing}" tests ${t} properties)
  foreach(p IN LISTS properties)
    string(JSON property GET "${listing}" tests ${t} properties ${p} name)
    string(JSON value GET "${listing}" tests ${t} properties ${p} value)
    if(property STREQUAL "TIMEOUT" AND value GREATER 0)
      set(timeout TRUE)
    elseif(property STREQUAL "RUN_SERIAL" AND value)
      set(serial TRUE)
    endif()
  endforeach()
  set(tool)
  json_indices(words "${listing}" tests ${t} command)
  foreach(w IN LISTS words)
    string(JSON word GET "${listing}" tests ${t} command ${w})
    if(word MATCHES "(^|/)tools/(bench|build|preset|test)$")
      set(tool tools/${CMAKE_MATCH_2})
    endif()
  endforeach()
  if(NOT timeout)
    string(APPEND faults "test ${name} has no TIMEOUT of its own: set one that fits it\n")
  endif()
  if(tool AND NOT serial)
    string(APPEND faults "test ${name} runs ${tool}, which rebuilds and repacks the presets' "
      "trees, without RUN_SERIAL\n")
  endif()
endforeach()
if(faults)
  message(FATAL_ERROR "The ${TREE} tree's tests want limits of their own, or a hung test waits "
    "CTest's default of 1,500 s and a rebuild changes the files other tests read:\n${faults}")
endif()
