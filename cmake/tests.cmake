# qor_add_tests(NAME SOURCES files... LIBRARIES libs... DEFINITIONS defs... PROGRAMS targets...)
# One GoogleTest binary: it links the test support and its LIBRARIES, knows where the source tree
# and the built qormerge are (and each of PROGRAMS as <TARGET>_PATH, upper case), is built after
# them, and runs with the sanitizers' suppressions for the system libraries the tools use (not
# listed at exit, so a test that reads a program's standard error sees only the program's own).
set(QOR_TEST_ENVIRONMENT "")
if(QOR_SANITIZE)
  set(QOR_TEST_ENVIRONMENT
      "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/src/render/lsan.supp:print_suppressions=0")
endif()
if(QOR_SANITIZE_THREADS)
  set(QOR_TEST_ENVIRONMENT "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/src/render/tsan.supp")
endif()

function(qor_add_tests name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "SOURCES;LIBRARIES;DEFINITIONS;PROGRAMS")
  add_executable(${name} ${ARG_SOURCES})
  qor_note_sources(${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} qor_testing GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    QORMERGE_PATH="$<TARGET_FILE:qormerge>"
    QOR_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ${ARG_DEFINITIONS})
  add_dependencies(${name} qormerge)
  foreach(program IN LISTS ARG_PROGRAMS)
    string(TOUPPER ${program} upper)
    target_compile_definitions(${name} PRIVATE ${upper}_PATH="$<TARGET_FILE:${program}>")
    add_dependencies(${name} ${program})
  endforeach()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "${QOR_TEST_ENVIRONMENT}")
endfunction()
