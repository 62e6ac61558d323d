# mail: MIME messages, the outbox and SMTP sending for the print program, on libcurl.
find_package(CURL REQUIRED)

find_package(OpenSSL REQUIRED)
find_library(QOR_IDN2_LIBRARY idn2 REQUIRED)
qor_add_folder_library(mail LIBRARIES qor_base CURL::libcurl OpenSSL::Crypto ${QOR_IDN2_LIBRARY})

if(QOR_BUILD_TESTS)
  qor_add_folder_tests(mail
                DEFINITIONS QOR_SMTP_TEST_SERVER="${PROJECT_SOURCE_DIR}/scripts/smtp-test-server.py")
endif()

# Messages per second into the outbox and to the local test server (figures for docs/mail.md).
add_executable(qor_mail_bench ${PROJECT_SOURCE_DIR}/bench/mail_bench_main.cpp)
target_link_libraries(qor_mail_bench PRIVATE qor_mail qor_testing)

# Nor does the mail library pull in cairo.
if(QOR_BUILD_TESTS)
  add_test(NAME mail_links_no_cairo
           COMMAND bash -c "ldd \"$1\" && ! ldd \"$1\" | grep cairo" ldd $<TARGET_FILE:qor_mail_bench>)
endif()
