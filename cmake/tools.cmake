# The programs people run beside the merge program that use system libraries: cairo for PDF
# pages (drawn with FreeType faces of each writer's own, found through fontconfig), libcurl for
# mail, libcups for printing, libcsv and iconv for the conversions.
if(NOT QOR_BUILD_TOOLS)
  # Left out on purpose, so the check that every source is built does not count them.
  qor_note_sources(${PROJECT_SOURCE_DIR}/src/render/* ${PROJECT_SOURCE_DIR}/src/mail/*
                   ${PROJECT_SOURCE_DIR}/src/print/* ${PROJECT_SOURCE_DIR}/src/convert/*
                   ${PROJECT_SOURCE_DIR}/src/check/*_test.cpp
                   ${PROJECT_SOURCE_DIR}/src/app/*preview* ${PROJECT_SOURCE_DIR}/src/app/*print*
                   ${PROJECT_SOURCE_DIR}/src/app/*import* ${PROJECT_SOURCE_DIR}/src/app/check_*_test.cpp)
  return()
endif()

find_package(PkgConfig REQUIRED)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)

# render: spool pages as PDF and as text, and the preview's files.
qor_add_folder_library(render LIBRARIES qor_spool qor_settings qor_paper PkgConfig::CAIRO
                       PkgConfig::FREETYPE PkgConfig::FONTCONFIG)
qor_add_program(preview SOURCES preview_program.cpp LIBRARIES qor_render)

if(QOR_BUILD_TESTS)
  find_program(QOR_PDFINFO pdfinfo)
  find_program(QOR_PDFTOTEXT pdftotext)
  find_program(QOR_PDFFONTS pdffonts)
  set(QOR_PDF_TOOLS QOR_PDFINFO="${QOR_PDFINFO}" QOR_PDFTOTEXT="${QOR_PDFTOTEXT}"
                    QOR_PDFFONTS="${QOR_PDFFONTS}")
  qor_add_folder_tests(render DEFINITIONS ${QOR_PDF_TOOLS})
  qor_add_tests(qor_app_preview_tests SOURCES ${PROJECT_SOURCE_DIR}/src/app/preview_program_test.cpp
                LIBRARIES qorpreview_program PROGRAMS qorpreview DEFINITIONS ${QOR_PDF_TOOLS})
  # The installation check's tests read the manual's examples through the renderer.
  qor_add_folder_tests(check LIBRARIES qor_render PROGRAMS qorcheck)
  qor_add_tests(qor_app_check_tests SOURCES ${PROJECT_SOURCE_DIR}/src/app/check_program_test.cpp
                LIBRARIES qorcheck_program PROGRAMS qorcheck)
endif()

# Each further program keeps its libraries, executable and tests in a file of its own.
foreach(program mail print convert)
  include(${PROJECT_SOURCE_DIR}/cmake/${program}.cmake)
endforeach()
