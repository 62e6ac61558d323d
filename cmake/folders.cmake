# Targets follow the folders of src/: each folder is one library of its *.cpp and one test binary
# of its *_test.cpp, both found by a glob that sees files as they are added. app/ alone holds
# the programs' entry points, each program's listed by name. Every target made here notes its
# sources, so that a test can tell a *.cpp under src/ that no target builds.

# qor_add_folder_library(FOLDER [LIBRARIES libs...]): the library qor_FOLDER.
function(qor_add_folder_library folder)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "LIBRARIES")
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "_test\\.cpp$")
  add_library(qor_${folder} STATIC ${sources})
  target_include_directories(qor_${folder} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(qor_${folder} PUBLIC ${ARG_LIBRARIES})
  qor_note_sources(${sources})
endfunction()

# qor_add_folder_tests(FOLDER [LIBRARIES ...] [DEFINITIONS ...] [PROGRAMS ...]): the test binary
# qor_FOLDER_tests of the folder's *_test.cpp, linking qor_FOLDER and LIBRARIES.
function(qor_add_folder_tests folder)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "LIBRARIES;DEFINITIONS;PROGRAMS")
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*_test.cpp)
  if(NOT sources)
    return()
  endif()
  qor_add_tests(qor_${folder}_tests SOURCES ${sources} LIBRARIES qor_${folder} ${ARG_LIBRARIES}
                DEFINITIONS ${ARG_DEFINITIONS} PROGRAMS ${ARG_PROGRAMS})
endfunction()

# qor_add_program(NAME SOURCES files... LIBRARIES libs...): a program of app/: its entry point
# qorNAME_main.cpp, and the library qorNAME_program of SOURCES (NAME_program.cpp, which its
# tests link too).
function(qor_add_program name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "SOURCES;LIBRARIES")
  list(TRANSFORM ARG_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/src/app/)
  add_library(qor${name}_program STATIC ${ARG_SOURCES})
  target_link_libraries(qor${name}_program PUBLIC ${ARG_LIBRARIES})
  add_executable(qor${name} ${PROJECT_SOURCE_DIR}/src/app/qor${name}_main.cpp)
  target_link_libraries(qor${name} PRIVATE qor${name}_program)
  qor_note_sources(${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/src/app/qor${name}_main.cpp)
endfunction()

# qor_note_sources(files or patterns...): built here, or (a pattern with *) left out of this
# configuration on purpose. Relative paths are taken from the calling folder.
function(qor_note_sources)
  foreach(source IN LISTS ARGN)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    set_property(GLOBAL APPEND PROPERTY QOR_BUILT_SOURCES ${source})
  endforeach()
endfunction()

# Writes the list of every source a target builds, one a line, for scripts/check-targets.sh.
function(qor_write_built_sources file)
  get_property(sources GLOBAL PROPERTY QOR_BUILT_SOURCES)
  list(SORT sources)
  list(JOIN sources "\n" text)
  file(CONFIGURE OUTPUT ${file} CONTENT "${text}\n" @ONLY)
endfunction()
