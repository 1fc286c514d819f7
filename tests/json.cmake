# Reading JSON text in CMake, for the scripts that read ctest's and the presets' JSON.

# json_indices(<out> <json> <key>...): the indices of an array, none if it
# is empty or missing. Elements are read by index, never kept as list items,
# which would split JSON text at its semicolons.
function(json_indices out json)
  set(indices)
  string(JSON n ERROR_VARIABLE none LENGTH "${json}" ${ARGN})
  if(n GREATER 0)
    math(EXPR last "${n} - 1")
    foreach(i RANGE ${last})
      list(APPEND indices ${i})
    endforeach()
  endif()
  set(${out} "${indices}" PARENT_SCOPE)
endfunction()
