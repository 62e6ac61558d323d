# qorprint: prints the spool through the system's print service (libcups), mails the documents
# marked for mail (through the mail library) and archives each document's PDF.
find_path(QOR_CUPS_INCLUDE_DIR cups/cups.h REQUIRED)
find_library(QOR_CUPS_LIBRARY cups REQUIRED)
find_package(OpenSSL REQUIRED)

qor_add_folder_library(print LIBRARIES qor_render qor_mail OpenSSL::Crypto ${QOR_CUPS_LIBRARY})
target_include_directories(qor_print PUBLIC ${QOR_CUPS_INCLUDE_DIR})
# Before mail, the print program checks the run with the installation check's own code.
qor_add_program(print SOURCES print_program.cpp LIBRARIES qor_print qor_check)
# With the print program built, qorcheck asks the print service whether the device's queue
# takes jobs.
target_link_libraries(qorcheck_program PUBLIC qor_print)
target_compile_definitions(qorcheck_program PRIVATE QOR_CHECK_PRINT_QUEUES)

if(QOR_BUILD_TESTS)
  find_program(QOR_CUPSD cupsd PATHS /usr/sbin /sbin)
  find_program(QOR_LPADMIN lpadmin PATHS /usr/sbin /sbin)
  set(QOR_PRINT_TEST_DEFINITIONS
      QOR_CUPSD="${QOR_CUPSD}" QOR_LPADMIN="${QOR_LPADMIN}"
      QOR_PDFINFO="${QOR_PDFINFO}" QOR_PDFTOTEXT="${QOR_PDFTOTEXT}"
      QOR_SMTP_TEST_SERVER="${PROJECT_SOURCE_DIR}/scripts/smtp-test-server.py")
  qor_add_folder_tests(print DEFINITIONS ${QOR_PRINT_TEST_DEFINITIONS})
  qor_add_tests(qor_app_print_tests SOURCES ${PROJECT_SOURCE_DIR}/src/app/print_program_test.cpp
                        ${PROJECT_SOURCE_DIR}/src/app/print_gate_test.cpp
                LIBRARIES qorprint_program PROGRAMS qorprint qorcheck
                DEFINITIONS ${QOR_PRINT_TEST_DEFINITIONS})
endif()
