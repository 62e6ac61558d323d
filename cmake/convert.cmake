# qorimport: spreadsheet CSV into data sources and back (libcsv), templates into UTF-8 text and
# back (iconv from the C library).
find_library(CSV_LIBRARY csv REQUIRED)
find_path(CSV_INCLUDE_DIR csv.h REQUIRED)

qor_add_folder_library(convert LIBRARIES qor_merge ${CSV_LIBRARY})
target_include_directories(qor_convert PUBLIC ${CSV_INCLUDE_DIR})
qor_add_program(import SOURCES import_program.cpp LIBRARIES qor_convert)

if(QOR_BUILD_TESTS)
  qor_add_folder_tests(convert)
  qor_add_tests(qor_app_import_tests SOURCES ${PROJECT_SOURCE_DIR}/src/app/import_program_test.cpp
                LIBRARIES qorimport_program PROGRAMS qorimport)
endif()

# The importer needs the code page's table from base/, never the renderer's cairo.
if(QOR_BUILD_TESTS)
  add_test(NAME qorimport_links_no_cairo
           COMMAND bash -c "ldd \"$1\" && ! ldd \"$1\" | grep cairo" ldd $<TARGET_FILE:qorimport>)
endif()
