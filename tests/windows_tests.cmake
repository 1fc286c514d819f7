# Tests of the built DLL itself: run under Wine through the harness, and
# checked as a binary with the toolchain's own inspectors.

set(plugin_dll $<TARGET_FILE:Merrowdyne>)

# --- The DLL as a binary.
find_program(OBJDUMP NAMES i686-w64-mingw32-objdump objdump REQUIRED)
find_program(LLVM_READOBJ NAMES llvm-readobj llvm-readobj-14 REQUIRED)
add_test(NAME contract COMMAND ${CMAKE_SOURCE_DIR}/tests/contract/check_dll.sh
  ${OBJDUMP} ${LLVM_READOBJ} ${plugin_dll})

# Two clean builds elsewhere must give the very bytes under test.
add_test(NAME reproducible COMMAND ${CMAKE_SOURCE_DIR}/tests/contract/reproducible.sh
  ${CMAKE_SOURCE_DIR} ${CMAKE_TOOLCHAIN_FILE} ${CMAKE_BINARY_DIR}/reproducible ${plugin_dll})
set_tests_properties(reproducible PROPERTIES TIMEOUT 300)

add_test(NAME package COMMAND ${CMAKE_SOURCE_DIR}/tests/contract/package.sh
  ${CMAKE_CPACK_COMMAND} ${CMAKE_BINARY_DIR}/CPackConfig.cmake ${CMAKE_BINARY_DIR}/package-test
  ${package_name}.zip ${plugin_dll})

# --- The DLL loaded by a host of ours, under Wine.
find_program(WINE NAMES wine)
find_program(WINEBOOT NAMES wineboot)
find_program(WINESERVER NAMES wineserver)
if(NOT WINE OR NOT WINEBOOT OR NOT WINESERVER)
  message(WARNING "Wine not found: the DLL is not run; tools/deps test installs it")
  return()
endif()
if(NOT HARNESS_EXE)
  set(HARNESS_EXE $<TARGET_FILE:harness>)
endif()

# One prefix for the whole run, made fresh by the first test and stopped by the last.
set(wine_prefix ${CMAKE_BINARY_DIR}/wineprefix)
set(wine_env WINEPREFIX=${wine_prefix} WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml=")
add_test(NAME wine_prefix_start COMMAND ${CMAKE_COMMAND} -E env ${wine_env}
  sh -c "rm -rf '${wine_prefix}' && '${WINEBOOT}' -i")
add_test(NAME wine_prefix_stop COMMAND ${CMAKE_COMMAND} -E env ${wine_env}
  sh -c "'${WINESERVER}' -k; exit 0")
set_tests_properties(wine_prefix_start PROPERTIES FIXTURES_SETUP wine TIMEOUT 180)
set_tests_properties(wine_prefix_stop PROPERTIES FIXTURES_CLEANUP wine)

foreach(scenario identity load-cycle repeated-preload read-fails no-messaging refused bad-messages
    version)
  add_test(NAME harness_${scenario} COMMAND ${WINE} ${HARNESS_EXE} ${plugin_dll} ${scenario})
  set_tests_properties(harness_${scenario} PROPERTIES ENVIRONMENT "${wine_env}"
    FIXTURES_REQUIRED wine SKIP_RETURN_CODE 77 TIMEOUT 60)
endforeach()

add_test(NAME harness_linux_view COMMAND ${CMAKE_SOURCE_DIR}/tests/harness/linux_view.sh
  ${WINE} ${HARNESS_EXE} ${plugin_dll})
set_tests_properties(harness_linux_view PROPERTIES ENVIRONMENT "${wine_env}"
  FIXTURES_REQUIRED wine SKIP_RETURN_CODE 77 TIMEOUT 120)
