# The release job's own lines, run on this tree's release zip: only the mingw
# tree makes the zip the release ships. Included by the tree's DLL checks, so
# the test is in their group.
if(MINGW)
  add_test(NAME release_job COMMAND ${PYTHON3} ${PROJECT_SOURCE_DIR}/tests/tools/release_job.py
    ${PROJECT_SOURCE_DIR} ${release_zip} ${PROJECT_BINARY_DIR}/release-job-test)
  # The job's steps run several times over: about 1 s warm, 4 s on two loaded cores.
  set_tests_properties(release_job PROPERTIES TIMEOUT 30)
endif()
