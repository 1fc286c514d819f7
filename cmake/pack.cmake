# Makes the release zip during the build: what the install rules lay out, with
# entries in a fixed order, of fixed modes and of one time, so two builds of
# one commit give the same bytes wherever and whenever they run. Quiet unless
# it stops, and then it says why. Zips of earlier builds go, so none can pass
# for this one.
#   cmake -DTREE=<build tree> -DBUILD_CONFIG=<config> -DSOURCE=<source dir>
#         -DZIP=<zip> -P pack.cmake
#
# The entries' time: SOURCE_DATE_EPOCH when set, which must then be a count
# of seconds, digits alone (anything else stops the pack, as
# reproducible-builds.org asks, rather than stamp another time); else the time
# of the commit the source is checked out at; else (no git, or a source that
# is not the top of a checkout, as a source archive is, even unpacked inside
# another project's) 1980-01-01 00:00:00 UTC, the earliest time a zip can hold.
cmake_minimum_required(VERSION 3.25)

# First of all, so that no zip of an earlier build is left to pass for this
# one's, even when this one stops.
get_filename_component(package_dir ${ZIP} DIRECTORY)
file(GLOB earlier ${package_dir}/*.zip)
if(earlier)
  file(REMOVE ${earlier})
endif()

set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(NOT epoch STREQUAL "" AND NOT epoch MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is \"${epoch}\": not a count of seconds since "
    "1970-01-01 00:00 UTC, digits alone (as date +%s prints it)")
endif()
if(epoch STREQUAL "")
  find_program(GIT NAMES git)
  if(GIT)
    # An empty prefix: the source is the top of its own checkout.
    execute_process(COMMAND ${GIT} -C ${SOURCE} rev-parse --show-prefix
      RESULT_VARIABLE result OUTPUT_VARIABLE prefix ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(result EQUAL 0 AND prefix STREQUAL "")
      execute_process(COMMAND ${GIT} -C ${SOURCE} log -1 --format=%ct
        RESULT_VARIABLE result OUTPUT_VARIABLE epoch ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    endif()
  endif()
endif()
if(NOT epoch MATCHES "^[0-9]+$")
  set(epoch 315532800)
endif()

set(stage ${package_dir}/_stage)
# What a pack that failed or was stopped left there must not reach the zip.
file(REMOVE_RECURSE ${stage})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${TREE} --config ${BUILD_CONFIG} --prefix ${stage}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "installing into the zip's folder failed:\n${output}")
endif()

# Files only, their folders come with them when unpacked; in name order, as
# CMake's glob gives them, whatever order the install wrote them in. Modes are
# the zip's own, not what the file system or the builder's umask left.
file(GLOB_RECURSE entries LIST_DIRECTORIES false RELATIVE ${stage} ${stage}/*)
if(NOT entries)
  message(FATAL_ERROR "the install rules put nothing into the zip")
endif()
list(TRANSFORM entries PREPEND ${stage}/ OUTPUT_VARIABLE files)
file(CHMOD ${files} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# cmake -E tar takes every time of an entry from SOURCE_DATE_EPOCH and writes
# owner 0; a zip holds local time, so the zone is UTC wherever the build runs.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${epoch} TZ=UTC0
          ${CMAKE_COMMAND} -E tar cf ${ZIP} --format=zip -- ${entries}
  WORKING_DIRECTORY ${stage} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  file(REMOVE ${ZIP})
  message(FATAL_ERROR "zipping failed:\n${output}")
endif()
file(REMOVE_RECURSE ${stage})
