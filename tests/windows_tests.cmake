# Tests of the built DLL itself: checked as a binary, and loaded under Wine by
# the stand-in host from a game folder whose Data folder is the release zip
# unpacked. The tools are looked up here, so only a tree with its tests on
# needs them.

set(plugin_dll $<TARGET_FILE:Merrowdyne>)
# The name the README promises, written out rather than taken from the
# packaging rules that make it.
set(promised_zip ${CMAKE_BINARY_DIR}/package/Merrowdyne-${PROJECT_VERSION}.zip)

# --- The DLL as a binary, read from its headers by our own script; objdump
# only disassembles the library entry.
find_program(PYTHON3 NAMES python3 REQUIRED)
find_program(OBJDUMP NAMES i686-w64-mingw32-objdump objdump REQUIRED)
if(MINGW)
  set(linker mingw)
else()
  set(linker lld-link)
endif()
add_test(NAME contract COMMAND ${PYTHON3} ${CMAKE_SOURCE_DIR}/tests/contract/check_dll.py
  --contract ${linker} --objdump ${OBJDUMP} ${plugin_dll})

# Two clean builds elsewhere must give the very bytes under test.
add_test(NAME reproducible COMMAND ${CMAKE_SOURCE_DIR}/tests/contract/reproducible.sh
  ${CMAKE_SOURCE_DIR} ${CMAKE_TOOLCHAIN_FILE} ${CMAKE_GENERATOR} ${CMAKE_BINARY_DIR}/reproducible ${plugin_dll})
set_tests_properties(reproducible PROPERTIES TIMEOUT 300)

if(NOT MINGW)
  # Calling conventions where cl.exe takes them, read from the MSVC target's
  # own expansion of the plugin's sources and headers.
  # clang-cl reads an absolute path as an option unless "--" comes first.
  add_test(NAME conventions COMMAND ${PYTHON3} ${CMAKE_SOURCE_DIR}/tests/contract/conventions.py
    ${CMAKE_SOURCE_DIR} ${plugin_sources} ${CMAKE_SOURCE_DIR}/host/dll_entry.cpp
    -- ${CMAKE_CXX_COMPILER} --target=${CMAKE_CXX_COMPILER_TARGET} /nologo /TP /E
    /DWIN32 /D_WINDOWS -I${CMAKE_SOURCE_DIR} -I${generated_dir} --)
  # Every configuration Visual Studio offers, with the flag sets it gets.
  add_test(NAME configs COMMAND ${CMAKE_SOURCE_DIR}/tests/contract/configs.sh
    ${CMAKE_SOURCE_DIR} ${CMAKE_TOOLCHAIN_FILE} ${CMAKE_BINARY_DIR}/configs)
  set_tests_properties(configs PROPERTIES TIMEOUT 300)
endif()

add_test(NAME package COMMAND ${CMAKE_SOURCE_DIR}/tests/contract/package.sh
  ${promised_zip} ${plugin_dll} ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_BINARY_DIR}/package-test
  ${CMAKE_CPACK_COMMAND} ${CMAKE_BINARY_DIR}/CPackConfig.cmake $<CONFIG>)

# Installing into a game's Data folder, as a developer does to try a build.
add_test(NAME install COMMAND ${CMAKE_SOURCE_DIR}/tests/contract/install.sh
  ${CMAKE_BINARY_DIR} $<CONFIG> ${plugin_dll} ${CMAKE_BINARY_DIR}/install-test)

# --- The DLL loaded by the stand-in host, under Wine.
find_program(WINE NAMES wine)
if(NOT WINE)
  message(WARNING "Wine not found: the DLL is not run; tools/deps test installs it")
  return()
endif()
if(STAND_IN_DIR)
  # Another tree's stand-in host, game and other plugins (they build with mingw-w64 only).
  set(stand_in_host ${STAND_IN_DIR}/stand_in_host.dll)
  set(game ${STAND_IN_DIR}/game.exe)
  foreach(other Almsivi Clockwork Zenithar)
    set(${other} ${STAND_IN_DIR}/${other}.dll)
  endforeach()
else()
  set(stand_in_host $<TARGET_FILE:stand_in_host>)
  set(game $<TARGET_FILE:game>)
  foreach(other Almsivi Clockwork Zenithar)
    set(${other} $<TARGET_FILE:${other}>)
  endforeach()
endif()
set(run_game ${CMAKE_SOURCE_DIR}/tests/harness/run_game.sh)
# A scenario passes only when the game says "ok" and exits 0.
set(said_ok ${CMAKE_SOURCE_DIR}/tests/harness/said_ok.sh)

# The shared prefix's Wine server is ended once the last test is done.
add_test(NAME wine_stop COMMAND ${run_game} --stop)
set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine)

# game_test(<name> <command...>): one scenario in a game folder of its own.
function(game_test name)
  add_test(NAME game_${name} COMMAND ${said_ok} ${ARGN})
  set_tests_properties(game_${name} PROPERTIES FIXTURES_REQUIRED wine SKIP_RETURN_CODE 77
    TIMEOUT 120)
endfunction()

# scenario(<scenario> [run_game.sh options]): --moves for those that move the
# process between processors.
function(scenario name)
  game_test(${name} ${run_game} ${ARGN} ${CMAKE_BINARY_DIR}/games/${name} ${promised_zip}
    ${stand_in_host} ${game} ${name})
endfunction()

scenario(identity)
scenario(load-cycle --moves)
scenario(nested-load --moves)
scenario(read-fails --moves)
scenario(odd-masks)
scenario(release-1.7.0)
scenario(version)
scenario(bad-input --moves)
# A player's folder with other plugins: one before ours, a DLL that is no
# plugin, one that declines.
scenario(many-plugins --moves --plugin ${Almsivi} --plugin ${Clockwork} --plugin ${Zenithar})
# An old copy left beside the plugin by a second install.
scenario(two-copies --moves --copy "Merrowdyne - Copy.dll")

game_test(linux_view ${CMAKE_SOURCE_DIR}/tests/harness/linux_view.sh
  ${run_game} --moves ${CMAKE_BINARY_DIR}/games/linux-view ${promised_zip} ${stand_in_host} ${game}
  load-cycle)
