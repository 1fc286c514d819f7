# Makes the release zip during the build; quiet unless CPack fails.
#   cmake -DCPACK=<cpack> -DCONFIG=<CPackConfig.cmake> -DBUILD_CONFIG=<config> -P pack.cmake
execute_process(COMMAND ${CPACK} --config ${CONFIG} -C ${BUILD_CONFIG}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cpack failed:\n${output}")
endif()
