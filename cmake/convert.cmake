# qorimport: spreadsheet CSV into data sources and back (libcsv), templates into UTF-8 text and
# back (iconv from the C library).
find_library(CSV_LIBRARY csv REQUIRED)
find_path(CSV_INCLUDE_DIR csv.h REQUIRED)

file(GLOB QOR_CONVERT_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/convert/*.cpp)
list(FILTER QOR_CONVERT_SOURCES EXCLUDE REGEX "_test\\.cpp$")
add_library(qorconvert STATIC ${QOR_CONVERT_SOURCES})
target_include_directories(qorconvert PUBLIC ${CSV_INCLUDE_DIR})
target_link_libraries(qorconvert PUBLIC qorrender ${CSV_LIBRARY})

add_library(qorimport_lib STATIC ${PROJECT_SOURCE_DIR}/src/app/import_program.cpp)
target_link_libraries(qorimport_lib PUBLIC qorconvert)
add_executable(qorimport ${PROJECT_SOURCE_DIR}/src/app/qorimport_main.cpp)
target_link_libraries(qorimport PRIVATE qorimport_lib)

if(QOR_BUILD_TESTS)
  file(GLOB_RECURSE QOR_CONVERT_TEST_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*_test.cpp)
  list(FILTER QOR_CONVERT_TEST_SOURCES INCLUDE REGEX "/src/convert/|/src/app/import_")
  qor_add_tests(qor_convert_tests SOURCES ${QOR_CONVERT_TEST_SOURCES} LIBRARIES qorimport_lib
                PROGRAMS qorimport)
endif()
