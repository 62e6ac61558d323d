# Installing in the GNU folders: the programs, their man pages, the docs and the demo
# installation (cmake --install BUILD --prefix /usr; scripts/package-deb.sh makes a Debian
# package of the same). The man pages are made by pandoc from each program's --help and from
# the docs (scripts/man-page.sh).
include(GNUInstallDirs)

set(QOR_INSTALLED_PROGRAMS "")
foreach(program qormerge qorprint qorpreview qorcheck qorimport)
  if(TARGET ${program})
    list(APPEND QOR_INSTALLED_PROGRAMS ${program})
  endif()
endforeach()
install(TARGETS ${QOR_INSTALLED_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

file(GLOB QOR_DOCS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${QOR_DOCS} DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
        USE_SOURCE_PERMISSIONS)

find_program(QOR_PANDOC pandoc)
if(NOT QOR_PANDOC)
  message(STATUS "pandoc not found: no man pages (scripts/install-deps.sh installs it)")
  return()
endif()
set(QOR_MAN_SCRIPT ${PROJECT_SOURCE_DIR}/scripts/man-page.sh)
set(QOR_MAN_DOCDIR ${CMAKE_INSTALL_FULL_DOCDIR})
set(QOR_MAN_PAGES "")
set(QOR_WHATIS_qormerge "mail merge of circular letters and address labels into the print spool")
set(QOR_WHATIS_qorprint "print, mail and archive the spool of the merge program")
set(QOR_WHATIS_qorpreview "the merge program's spool as PDF and text, in place of printing")
set(QOR_WHATIS_qorcheck "check an installation of the mail merge before a run")
set(QOR_WHATIS_qorimport "spreadsheet CSV into data sources and back, templates into text and back")
foreach(program IN LISTS QOR_INSTALLED_PROGRAMS)
  set(page ${CMAKE_BINARY_DIR}/man/${program}.1)
  add_custom_command(OUTPUT ${page}
                     COMMAND bash ${QOR_MAN_SCRIPT} ${page} 1 "${QOR_WHATIS_${program}}"
                             ${QOR_MAN_DOCDIR} program $<TARGET_FILE:${program}>
                     DEPENDS ${program} ${QOR_MAN_SCRIPT}
                     COMMENT "man page ${program}.1" VERBATIM)
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  list(APPEND QOR_MAN_PAGES ${page})
endforeach()
set(page ${CMAKE_BINARY_DIR}/man/qorprint.ini.5)
add_custom_command(OUTPUT ${page}
                   COMMAND bash ${QOR_MAN_SCRIPT} ${page} 5 "settings of the print program qorprint"
                           ${QOR_MAN_DOCDIR} doc qorprint.ini ${PROJECT_SOURCE_DIR}/docs/printing.md
                           "## Settings: `QORPRINT.INI` in the work folder"
                   DEPENDS ${PROJECT_SOURCE_DIR}/docs/printing.md ${QOR_MAN_SCRIPT}
                   COMMENT "man page qorprint.ini.5" VERBATIM)
install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)
list(APPEND QOR_MAN_PAGES ${page})
add_custom_target(qor_man_pages ALL DEPENDS ${QOR_MAN_PAGES})
