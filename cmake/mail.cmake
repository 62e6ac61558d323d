# qormail: MIME messages, the outbox and SMTP sending for the print program, on libcurl.
find_package(CURL REQUIRED)

add_library(qormail STATIC
  ${PROJECT_SOURCE_DIR}/src/print/mail_credentials.cpp
  ${PROJECT_SOURCE_DIR}/src/print/mail_message.cpp
  ${PROJECT_SOURCE_DIR}/src/print/mail_record.cpp
  ${PROJECT_SOURCE_DIR}/src/print/mail_sender.cpp
  ${PROJECT_SOURCE_DIR}/src/print/outbox.cpp)
target_link_libraries(qormail PUBLIC qorrender qorcore CURL::libcurl)

if(QOR_BUILD_TESTS)
  qor_add_tests(qor_mail_tests
                SOURCES ${PROJECT_SOURCE_DIR}/src/print/mail_message_test.cpp
                        ${PROJECT_SOURCE_DIR}/src/print/mail_record_test.cpp
                        ${PROJECT_SOURCE_DIR}/src/print/mail_sender_test.cpp
                        ${PROJECT_SOURCE_DIR}/src/print/outbox_test.cpp
                LIBRARIES qormail
                DEFINITIONS QOR_SMTP_TEST_SERVER="${PROJECT_SOURCE_DIR}/scripts/smtp-test-server.py")
endif()

# Messages per second into the outbox and to the local test server (figures for the README).
add_executable(qor_mail_bench ${PROJECT_SOURCE_DIR}/bench/mail_bench_main.cpp)
target_link_libraries(qor_mail_bench PRIVATE qormail qortesting)
