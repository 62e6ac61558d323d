# qorcheck: the installation check. It reads what the merge program reads, through the same code,
# and tries the run in a temporary folder; it needs nothing beyond the merge engine.
file(GLOB QOR_CHECK_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/check/*.cpp)
list(FILTER QOR_CHECK_SOURCES EXCLUDE REGEX "_test\\.cpp$")
add_library(qorcheck_lib STATIC ${QOR_CHECK_SOURCES} ${PROJECT_SOURCE_DIR}/src/app/check_program.cpp)
target_link_libraries(qorcheck_lib PUBLIC qorrender)
add_executable(qorcheck ${PROJECT_SOURCE_DIR}/src/app/qorcheck_main.cpp)
target_link_libraries(qorcheck PRIVATE qorcheck_lib)

if(QOR_BUILD_TESTS)
  file(GLOB_RECURSE QOR_CHECK_TEST_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*_test.cpp)
  list(FILTER QOR_CHECK_TEST_SOURCES INCLUDE REGEX "/src/check/|/src/app/check_")
  qor_add_tests(qor_check_tests SOURCES ${QOR_CHECK_TEST_SOURCES} LIBRARIES qorcheck_lib qorrender
                PROGRAMS qorcheck)
endif()
