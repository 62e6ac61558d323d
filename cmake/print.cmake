# qorprint: prints the spool through the system's print service (libcups), mails the documents
# marked for mail (through the mail library) and archives each document's PDF.
find_path(QOR_CUPS_INCLUDE_DIR cups/cups.h REQUIRED)
find_library(QOR_CUPS_LIBRARY cups REQUIRED)
find_package(OpenSSL REQUIRED)

# The mail side's sources are the mail library's (cmake/mail.cmake, included after this file).
file(GLOB QOR_PRINT_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/print/*.cpp)
list(FILTER QOR_PRINT_SOURCES EXCLUDE REGEX "_test\\.cpp$|/(mail_|outbox)[^/]*\\.cpp$")
add_library(qorprint_lib STATIC ${QOR_PRINT_SOURCES} ${PROJECT_SOURCE_DIR}/src/app/print_program.cpp)
target_include_directories(qorprint_lib PUBLIC ${QOR_CUPS_INCLUDE_DIR})
target_link_libraries(qorprint_lib PUBLIC qorpreview_lib qorrender qormail qorcheck_lib OpenSSL::Crypto ${QOR_CUPS_LIBRARY})
add_executable(qorprint ${PROJECT_SOURCE_DIR}/src/app/qorprint_main.cpp)
target_link_libraries(qorprint PRIVATE qorprint_lib)

if(QOR_BUILD_TESTS)
  find_program(QOR_CUPSD cupsd PATHS /usr/sbin /sbin)
  find_program(QOR_LPADMIN lpadmin PATHS /usr/sbin /sbin)
  file(GLOB QOR_PRINT_TEST_SOURCES CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/src/print/*_test.cpp ${PROJECT_SOURCE_DIR}/src/app/print_*_test.cpp)
  list(FILTER QOR_PRINT_TEST_SOURCES EXCLUDE REGEX "/(mail_|outbox)[^/]*_test\\.cpp$")
  qor_add_tests(qor_print_tests SOURCES ${QOR_PRINT_TEST_SOURCES} LIBRARIES qorprint_lib
                PROGRAMS qorprint
                DEFINITIONS QOR_CUPSD="${QOR_CUPSD}" QOR_LPADMIN="${QOR_LPADMIN}"
                            QOR_PDFINFO="${QOR_PDFINFO}" QOR_PDFTOTEXT="${QOR_PDFTOTEXT}"
                            QOR_SMTP_TEST_SERVER="${PROJECT_SOURCE_DIR}/scripts/smtp-test-server.py")
endif()
