# Makes the release zip during the build; quiet unless CPack fails. Zips of
# earlier builds go first, so none can pass for this one.
#   cmake -DCPACK=<cpack> -DCONFIG=<CPackConfig.cmake> -DBUILD_CONFIG=<config>
#         -DPACKAGE_DIR=<dir> -P pack.cmake
file(GLOB earlier ${PACKAGE_DIR}/*.zip)
if(earlier)
  file(REMOVE ${earlier})
endif()
execute_process(COMMAND ${CPACK} --config ${CONFIG} -C ${BUILD_CONFIG} -B ${PACKAGE_DIR}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cpack failed:\n${output}")
endif()
