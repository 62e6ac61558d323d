# The programs people run beside the merge program. Unlike qormerge they use system libraries:
# cairo for PDF pages (FreeType faces of its own for each writer, found through fontconfig),
# iconv from the C library for UTF-8.
if(NOT QOR_BUILD_TOOLS)
  return()
endif()

find_package(PkgConfig REQUIRED)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)

# render: spool pages as PDF and as text.
file(GLOB QOR_RENDER_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/render/*.cpp)
list(FILTER QOR_RENDER_SOURCES EXCLUDE REGEX "_test\\.cpp$")
add_library(qorrender STATIC ${QOR_RENDER_SOURCES})
target_link_libraries(qorrender PUBLIC qorcore PkgConfig::CAIRO PkgConfig::FREETYPE
                      PkgConfig::FONTCONFIG)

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
  qor_add_tests(qor_tool_tests SOURCES ${QOR_TOOL_TEST_SOURCES} LIBRARIES qorpreview_lib
                PROGRAMS qorpreview
                DEFINITIONS QOR_PDFINFO="${QOR_PDFINFO}" QOR_PDFTOTEXT="${QOR_PDFTOTEXT}"
                            QOR_PDFFONTS="${QOR_PDFFONTS}")
endif()

# Each further program keeps its libraries, executable and tests in a file of its own.
foreach(program print mail check convert)
  if(EXISTS ${PROJECT_SOURCE_DIR}/cmake/${program}.cmake)
    include(${PROJECT_SOURCE_DIR}/cmake/${program}.cmake)
  endif()
endforeach()
