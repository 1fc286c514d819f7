# Every test is in a group, and which trees run which groups is written
# once, in CMakePresets.json: a test preset for each tree and group, its label
# filter naming the group (filter.include.label "^<group>$"). A test folder
# names its group with test_group(<group>).
#
# Included at the top of the project, before its test folders: it gives them
# test_group(), and once the project is read, configuring stops at a test in
# no folder's group. Run as a script, the one reader of the groups:
#   cmake -P tests/groups.cmake   (tools/test)
#     a line "<tree> <test preset>..." for each Linux configure preset, those
#     with test presets first, in the order of their test presets;
#   cmake -DPRINT=groups [-DSOURCE=<source>] -P tests/groups.cmake
#     "folder tests/<folder>/ <group>" for each test folder that names its
#     group, then "preset <tree> <test preset> <group>" for each test preset
#     of a group, in the order above (tests/groups.py reads them);
#   cmake -DTREE=<tree> -DLISTING=<file> -P tests/groups.cmake
#     the tree's labels as ctest prints them (--print-labels) against its
#     test presets: a label no preset runs, a preset's group that no test
#     has, or a preset not named and shown as <tree>-<group>, fails, naming it.

if(NOT CMAKE_SCRIPT_MODE_FILE)
  # test_group(<group>): the calling folder's tests are in <group>. Each test
  # gets the label itself once the folder is read, as ctest (3.25) gives a test
  # with a WORKING_DIRECTORY none of its folder's LABELS; the folder's LABELS
  # reach the tests a test include file (GoogleTest's) adds when it is built.
  function(test_group group)
    set_property(DIRECTORY PROPERTY LABELS ${group})
    set_property(DIRECTORY PROPERTY TEST_GROUP ${group})
    cmake_language(DEFER CALL label_folder_tests)
  endfunction()
  function(label_folder_tests)
    get_property(group DIRECTORY PROPERTY TEST_GROUP)
    get_property(tests DIRECTORY PROPERTY TESTS)
    if(tests)
      set_property(TEST ${tests} APPEND PROPERTY LABELS ${group})
    endif()
  endfunction()

  # check_test_groups(<dir> <inherited group>): tools/test runs the tests one
  # group at a time, so a test outside every group would never run.
  function(check_test_groups dir inherited)
    get_property(group DIRECTORY ${dir} PROPERTY TEST_GROUP)
    if(group)
      set(inherited ${group})
    endif()
    get_property(tests DIRECTORY ${dir} PROPERTY TESTS)
    get_property(discovered DIRECTORY ${dir} PROPERTY TEST_INCLUDE_FILES)
    if(NOT inherited AND (tests OR discovered))
      set(test "the tests that ${discovered} adds")
      if(tests)
        list(SORT tests)
        list(GET tests 0 test)
        set(test "test ${test}")
      endif()
      message(FATAL_ERROR "${dir}: ${test}, in no group, so tools/test would never run it: name "
        "the folder's group with test_group(<group>), as the other test folders do")
    endif()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub IN LISTS subdirs)
      check_test_groups(${sub} "${inherited}")
    endforeach()
  endfunction()
  function(check_project_test_groups)
    check_test_groups(${PROJECT_SOURCE_DIR} "")
  endfunction()
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL check_project_test_groups)
  return()
endif()

cmake_minimum_required(VERSION 3.25)
if(NOT DEFINED SOURCE)
  set(SOURCE ${CMAKE_CURRENT_LIST_DIR}/..)
endif()
file(READ ${SOURCE}/CMakePresets.json presets_json)

# say(<line>): a line on standard output, where message() writes to standard error.
function(say line)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${line}")
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/json.cmake)

# preset_get(<out> <kind> <name> <key>...): a field, the preset's own or else
# its first parent's that has one, as inheritance resolves it; "" if none.
function(preset_get out kind name)
  set(value "")
  set(preset "${preset_${kind}_${name}}")
  string(JSON own ERROR_VARIABLE missing GET "${preset}" ${ARGN})
  if(NOT missing)
    set(value "${own}")
  else()
    string(JSON type ERROR_VARIABLE none TYPE "${preset}" inherits)
    set(parents)
    if(type STREQUAL "STRING")
      string(JSON parents GET "${preset}" inherits)
    elseif(type STREQUAL "ARRAY")
      json_indices(indices "${preset}" inherits)
      foreach(i IN LISTS indices)
        string(JSON parent GET "${preset}" inherits ${i})
        list(APPEND parents ${parent})
      endforeach()
    endif()
    foreach(parent IN LISTS parents)
      preset_get(value ${kind} ${parent} ${ARGN})
      if(NOT value STREQUAL "")
        break()
      endif()
    endforeach()
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# preset_here(<out> <kind> <name>): whether a user can name the preset on this
# host: not hidden (which is never inherited), and its condition holds.
function(preset_here out kind name)
  set(${out} FALSE PARENT_SCOPE)
  string(JSON hidden ERROR_VARIABLE none GET "${preset_${kind}_${name}}" hidden)
  if(hidden)
    return()
  endif()
  preset_get(condition ${kind} ${name} condition)
  if(NOT condition STREQUAL "")
    string(JSON type ERROR_VARIABLE none GET "${condition}" type)
    string(JSON lhs ERROR_VARIABLE none GET "${condition}" lhs)
    string(JSON rhs ERROR_VARIABLE none GET "${condition}" rhs)
    if(NOT type STREQUAL "equals" OR NOT lhs STREQUAL "\${hostSystemName}")
      message(FATAL_ERROR "CMakePresets.json: the condition of ${kind} ${name} is not one "
        "tests/groups.cmake reads (equals, with lhs \${hostSystemName})")
    endif()
    if(NOT rhs STREQUAL CMAKE_HOST_SYSTEM_NAME)
      return()
    endif()
  endif()
  set(${out} TRUE PARENT_SCOPE)
endfunction()


# Each preset's own text, by kind and name; the names in the file's order.
foreach(kind configurePresets testPresets)
  set(${kind})
  json_indices(indices "${presets_json}" ${kind})
  foreach(i IN LISTS indices)
    string(JSON preset GET "${presets_json}" ${kind} ${i})
    string(JSON name GET "${preset}" name)
    set(preset_${kind}_${name} "${preset}")
    list(APPEND ${kind} ${name})
  endforeach()
endforeach()

# group_<test preset>: its group; tests_<tree>: the tree's test presets of
# a group; trees: the trees with any, in the order of their test presets.
set(trees)
foreach(name IN LISTS testPresets)
  preset_here(here testPresets ${name})
  preset_get(label testPresets ${name} filter include label)
  if(NOT here OR label STREQUAL "")
    continue()
  endif()
  if(NOT label MATCHES "^\\^([a-z_]+)\\$$")
    message(FATAL_ERROR "CMakePresets.json: test preset ${name} runs the tests labelled "
      "${label}, not one group: its filter.include.label must be ^<group>$")
  endif()
  set(group_${name} ${CMAKE_MATCH_1})
  preset_get(tree testPresets ${name} configurePreset)
  list(APPEND tests_${tree} ${name})
  list(APPEND trees ${tree})
endforeach()
list(REMOVE_DUPLICATES trees)

if(PRINT STREQUAL "groups")
  file(GLOB lists RELATIVE ${SOURCE} ${SOURCE}/tests/*/CMakeLists.txt)
  list(SORT lists)
  foreach(path IN LISTS lists)
    file(STRINGS ${SOURCE}/${path} calls REGEX "^[ \t]*test_group\\([A-Za-z0-9_]+\\)")
    if(calls)
      list(GET calls 0 call)
      string(REGEX MATCH "\\(([A-Za-z0-9_]+)\\)" group "${call}")
      get_filename_component(folder ${path} DIRECTORY)
      say("folder ${folder}/ ${CMAKE_MATCH_1}")
    endif()
  endforeach()
  foreach(tree IN LISTS trees)
    foreach(name IN LISTS tests_${tree})
      say("preset ${tree} ${name} ${group_${name}}")
    endforeach()
  endforeach()
  return()
endif()

if(NOT DEFINED LISTING)
  set(rest)
  foreach(name IN LISTS configurePresets)
    preset_here(here configurePresets ${name})
    if(here AND NOT name IN_LIST trees)
      list(APPEND rest ${name})
    endif()
  endforeach()
  foreach(tree IN LISTS trees rest)
    list(JOIN tests_${tree} " " line)
    string(STRIP "${tree} ${line}" line)
    say("${line}")
  endforeach()
  return()
endif()

# The tree's labels, as ctest prints them under "All Labels:" (it prints "No
# Labels Exist" instead when there are none), against its presets' groups.
set(groups)
foreach(name IN LISTS tests_${TREE})
  list(APPEND groups ${group_${name}})
endforeach()
set(listed)
set(in_list FALSE)
file(STRINGS ${LISTING} lines)
foreach(line IN LISTS lines)
  if(line STREQUAL "All Labels:")
    set(in_list TRUE)
  elseif(in_list AND line MATCHES "^[ \t]+([^ \t]+)$")
    list(APPEND listed ${CMAKE_MATCH_1})
  else()
    set(in_list FALSE)
  endif()
endforeach()

set(dropped)
foreach(label IN LISTS listed)
  if(NOT label IN_LIST groups)
    string(APPEND dropped "the ${TREE} tree's tests labelled ${label}, which no test preset of "
      "CMakePresets.json runs\n")
  endif()
endforeach()
foreach(name IN LISTS tests_${TREE})
  if(NOT group_${name} IN_LIST listed)
    string(APPEND dropped "test preset ${name} runs the ${group_${name}} group, of which the "
      "${TREE} tree has no test\n")
  endif()
endforeach()
if(dropped)
  message(FATAL_ERROR "The tree's labels and its test presets disagree, so tools/test would not "
    "run what it must; a test preset for each group, its filter.include.label ^<group>$:\n"
    "${dropped}")
endif()

# The name and the display name say the group and the tree, so a renamed
# group's preset cannot keep its old ones.
foreach(name IN LISTS tests_${TREE})
  set(own "${TREE}-${group_${name}}")
  preset_get(shown testPresets ${name} displayName)
  set(told "The ${group_${name}} group of the ${TREE} tree")
  if(NOT name STREQUAL own OR NOT (shown STREQUAL "" OR shown STREQUAL told))
    message(FATAL_ERROR "CMakePresets.json: test preset ${name} (\"${shown}\") runs the "
      "${group_${name}} group of the ${TREE} tree: name it ${own}, its displayName \"${told}\"")
  endif()
endforeach()
