# Each test's limits, held when tools/test has configured a tree:
#   cmake -DTREE=<tree> -DLISTING=<file> -P tests/limits.cmake
# LISTING is the tree's tests as ctest lists them (--show-only=json-v1).
# Every test has a TIMEOUT of its own: CTest's default lets a hung test run
# for 1,500 s. One that fits is about five times a run of it in a warm tree
# under tools/test, ten seconds at the least, and more than twice a run of it
# on two loaded processors (CI's smallest machine has two). A test that runs a tool of ours
# that rebuilds and repacks the presets' trees (tools/bench, build, preset,
# test) is RUN_SERIAL, as other tests read those trees' files while they run.
# A test whose script can exit 77, the skip code, where the machine cannot run
# it, has SKIP_RETURN_CODE 77: without it ctest counts the skip a failure. A
# standard GitHub Linux runner is such a machine for load_picture, with 4
# processors, 2 for a private repository
# (https://docs.github.com/en/actions/reference/runners/github-hosted-runners).
cmake_minimum_required(VERSION 3.25)
file(READ ${LISTING} listing)
get_filename_component(source ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
set(trees ${source}/build)
# A skip: sh's exit 77 as a command of its own, or Python's sys.exit(77).
set(sh_skip "(^|[;&|{]|then|else|do)[ \t]*exit[ \t]+77[ \t]*($|[;#}])")
set(python_skip "(sys\\.exit|SystemExit)\\([ \t]*77[ \t]*\\)")

include(${CMAKE_CURRENT_LIST_DIR}/json.cmake)

set(faults)
json_indices(tests "${listing}" tests)
foreach(t IN LISTS tests)
  string(JSON name GET "${listing}" tests ${t} name)
  set(timeout FALSE)
  set(serial FALSE)
  set(skip_code)
  json_indices(properties "${listing}" tests ${t} properties)
  foreach(p IN LISTS properties)
    string(JSON property GET "${listing}" tests ${t} properties ${p} name)
    string(JSON value GET "${listing}" tests ${t} properties ${p} value)
    if(property STREQUAL "TIMEOUT" AND value GREATER 0)
      set(timeout TRUE)
    elseif(property STREQUAL "RUN_SERIAL" AND value)
      set(serial TRUE)
    elseif(property STREQUAL "SKIP_RETURN_CODE")
      set(skip_code ${value})
    endif()
  endforeach()
  set(tool)
  # The script the test runs: its program, or the first file an interpreter or a
  # launcher (env, cmake -E env, taskset, timeout, nice) is given, past their
  # options and arguments.
  set(script)
  json_indices(words "${listing}" tests ${t} command)
  foreach(w IN LISTS words)
    string(JSON word GET "${listing}" tests ${t} command ${w})
    if(word MATCHES "(^|/)tools/(bench|build|preset|test)$")
      set(tool tools/${CMAKE_MATCH_2})
    endif()
    if(NOT script AND NOT word MATCHES "^-" AND EXISTS "${word}" AND NOT IS_DIRECTORY "${word}")
      get_filename_component(program "${word}" NAME)
      if(NOT program MATCHES "^((ba|da)?sh|python3?(\\.[0-9]+)?|env|cmake|taskset|timeout|nice)$")
        set(script ${word})
      endif()
    endif()
  endforeach()
  # Only the source's own scripts: not the trees' programs under build/.
  set(skips)
  set(ours FALSE)
  set(built TRUE)
  if(script)
    cmake_path(IS_PREFIX source "${script}" NORMALIZE ours)
    cmake_path(IS_PREFIX trees "${script}" NORMALIZE built)
  endif()
  if(ours AND NOT built AND EXISTS "${script}" AND NOT IS_DIRECTORY "${script}")
    file(STRINGS ${script} skips REGEX "${sh_skip}|${python_skip}")
  endif()
  if(NOT timeout)
    string(APPEND faults "test ${name} has no TIMEOUT of its own: set one that fits it, or "
      "a hung test waits CTest's default of 1,500 s\n")
  endif()
  if(skips AND NOT skip_code EQUAL 77)
    file(RELATIVE_PATH shown ${source} ${script})
    string(APPEND faults "test ${name} runs ${shown}, which can skip (exit 77), without "
      "SKIP_RETURN_CODE 77: ctest counts its skip a failure\n")
  endif()
  if(tool AND NOT serial)
    string(APPEND faults "test ${name} runs ${tool}, which rebuilds and repacks the presets' "
      "trees, without RUN_SERIAL: other tests read those trees' files\n")
  endif()
endforeach()
if(faults)
  message(FATAL_ERROR "The ${TREE} tree's tests want properties of their own:\n${faults}")
endif()
