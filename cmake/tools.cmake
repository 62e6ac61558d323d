# The programs people run beside the merge program. Unlike qormerge they use system libraries:
# cairo for PDF pages, iconv from the C library for UTF-8.
if(NOT QOR_BUILD_TOOLS)
  return()
endif()

find_package(PkgConfig REQUIRED)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)

# render: spool pages as PDF and as text.
file(GLOB QOR_RENDER_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/render/*.cpp)
list(FILTER QOR_RENDER_SOURCES EXCLUDE REGEX "_test\\.cpp$")
add_library(qorrender STATIC ${QOR_RENDER_SOURCES})
target_link_libraries(qorrender PUBLIC qorcore PkgConfig::CAIRO)

add_library(qorpreview_lib STATIC ${PROJECT_SOURCE_DIR}/src/app/preview_program.cpp)
target_link_libraries(qorpreview_lib PUBLIC qorrender)
add_executable(qorpreview ${PROJECT_SOURCE_DIR}/src/app/qorpreview_main.cpp)
target_link_libraries(qorpreview PRIVATE qorpreview_lib)

if(QOR_BUILD_TESTS)
  find_program(QOR_PDFINFO pdfinfo)
  find_program(QOR_PDFTOTEXT pdftotext)
  find_program(QOR_PDFFONTS pdffonts)
  file(GLOB_RECURSE QOR_TOOL_TEST_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*_test.cpp)
  list(FILTER QOR_TOOL_TEST_SOURCES INCLUDE REGEX "/src/render/|/src/app/preview_")
  add_executable(qor_tool_tests ${QOR_TOOL_TEST_SOURCES})
  target_link_libraries(qor_tool_tests PRIVATE qorpreview_lib qortesting GTest::gtest GTest::gtest_main)
  target_compile_definitions(qor_tool_tests PRIVATE
    QORMERGE_PATH="$<TARGET_FILE:qormerge>"
    QORPREVIEW_PATH="$<TARGET_FILE:qorpreview>"
    QOR_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QOR_PDFINFO="${QOR_PDFINFO}"
    QOR_PDFTOTEXT="${QOR_PDFTOTEXT}"
    QOR_PDFFONTS="${QOR_PDFFONTS}")
  add_dependencies(qor_tool_tests qormerge qorpreview)
  set(QOR_TOOL_TEST_ENVIRONMENT "")
  if(QOR_SANITIZE)
    set(QOR_TOOL_TEST_ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/src/render/lsan.supp")
  endif()
  if(QOR_SANITIZE_THREADS)
    set(QOR_TOOL_TEST_ENVIRONMENT "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/src/render/tsan.supp")
  endif()
  gtest_discover_tests(qor_tool_tests DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "${QOR_TOOL_TEST_ENVIRONMENT}")
endif()

# Each further program keeps its libraries, executable and tests in a file of its own.
foreach(program print mail check convert)
  if(EXISTS ${PROJECT_SOURCE_DIR}/cmake/${program}.cmake)
    include(${PROJECT_SOURCE_DIR}/cmake/${program}.cmake)
  endif()
endforeach()
