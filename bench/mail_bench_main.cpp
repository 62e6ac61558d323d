// Times the mail side of the print program against the local test SMTP server: messages
// composed and written into the outbox per second, then sent per second over 1 and 4
// connections. Prints one line per measurement. With --in-outbox, it times instead how fast
// messages are added to an outbox that already holds N, and sends nothing.
//
//   qor_mail_bench --server-script PATH [--messages N] [--pdf-bytes B]
//   qor_mail_bench --in-outbox N [--messages N] [--pdf-bytes B]

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "mail/mail_sender.h"
#include "mail/outbox.h"
#include "testing/installation.h"
#include "testing/smtp_server.h"

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

qor::MailDocument benchDocument(int i, size_t pdfBytes) {
  qor::MailDocument d;
  d.addressCp850 = "client" + std::to_string(i) + "@exemple.cat";
  d.descriptionCp850 = "Factura n\xA3m. " + std::to_string(i);
  d.attachmentName = "F" + std::to_string(i) + ".pdf";
  d.pdf.assign(pdfBytes, static_cast<char>('A' + i % 26));
  // Keyed as the print program keys a spool's documents.
  char key[64];
  std::snprintf(key, sizeof key, "20261220-101500-000000000-1-2-3-%06d", i);
  d.key = key;
  return d;
}

// Messages added per second, one thread, to an outbox whose pendents/ already holds `present`.
int timeAddingToFullOutbox(int present, int messages, size_t pdfBytes,
                           const qor::MailSettings& settings) {
  qor::testing::TempFolder work;
  qor::Outbox outbox;
  std::string error;
  if (!outbox.open(work.systemPath(), &error)) {
    std::fprintf(stderr, "qor_mail_bench: %s\n", error.c_str());
    return 1;
  }
  // Names that sort before the ones add() gives, so the folder is as a long mailing leaves it.
  for (int i = 0; i < present; ++i) {
    const std::string name =
        outbox.path(qor::MailState::kPending, "00000000-" + std::to_string(i) + ".eml");
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      std::fprintf(stderr, "qor_mail_bench: cannot create %s\n", name.c_str());
      return 1;
    }
    ::close(fd);
  }
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < messages; ++i) {
    std::string why;
    if (!outbox.add(benchDocument(i, pdfBytes), settings, &why)) {
      std::fprintf(stderr, "qor_mail_bench: %s\n", why.c_str());
      return 1;
    }
  }
  const double seconds = secondsSince(start);
  std::printf("%d messages of %zu KiB added to an outbox holding %d: %.0f/s\n", messages,
              pdfBytes / 1024, present, messages / seconds);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string script;
  int messages = 2000;
  size_t pdfBytes = 40 * 1024;
  int present = -1;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--server-script") == 0) script = argv[i + 1];
    if (std::strcmp(argv[i], "--in-outbox") == 0) present = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--messages") == 0) messages = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--pdf-bytes") == 0) pdfBytes = std::strtoul(argv[i + 1], nullptr, 10);
  }
  qor::MailSettings settings;
  settings.from = "Gestoria Pujol <factures@pujol.cat>";
  settings.bodyUtf8 = "Benvolgut client,\nus adjuntem la factura del mes.\n";
  if (present >= 0) return timeAddingToFullOutbox(present, messages, pdfBytes, settings);
  if (script.empty()) {
    std::fprintf(stderr,
                 "usage: qor_mail_bench --server-script PATH [--messages N] [--pdf-bytes B]\n"
                 "       qor_mail_bench --in-outbox N [--messages N] [--pdf-bytes B]\n");
    return 2;
  }
  for (int connections : {1, 4}) {
    qor::testing::TempFolder work;
    qor::testing::SmtpServer server(script, work.path());
    if (!server.start()) {
      std::fprintf(stderr, "qor_mail_bench: the test SMTP server did not start\n");
      return 1;
    }
    qor::Outbox outbox;
    std::string error;
    if (!outbox.open(work.systemPath(), &error)) {
      std::fprintf(stderr, "qor_mail_bench: %s\n", error.c_str());
      return 1;
    }
    // Added from four threads, as the print program's workers add the documents they render.
    auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    std::atomic<int> failures = 0;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&, t] {
        for (int i = t; i < messages; i += 4) {
          std::string why;
          if (!outbox.add(benchDocument(i, pdfBytes), settings, &why)) ++failures;
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    if (failures > 0) {
      std::fprintf(stderr, "qor_mail_bench: %d message(s) could not be written\n", failures.load());
      return 1;
    }
    const double composeSeconds = secondsSince(start);
    settings.server = server.url();
    settings.connections = connections;
    start = std::chrono::steady_clock::now();
    const qor::SendReport report = qor::sendPending(outbox, settings, nullptr);
    const double sendSeconds = secondsSince(start);
    settings.server.clear();
    if (report.sent != messages) {
      std::fprintf(stderr, "qor_mail_bench: only %d of %d sent\n", report.sent, messages);
      return 1;
    }
    std::printf(
        "%d messages of %zu KiB: composed and written by 4 threads %.0f/s; sent over %d "
        "connection(s) %.0f/s\n",
        messages, pdfBytes / 1024, messages / composeSeconds, connections, messages / sendSeconds);
  }
  return 0;
}
