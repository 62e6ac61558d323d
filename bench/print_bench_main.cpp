// Times the print program on the large letter mailing and prints its rows: the pages a second
// of the print job's PDF (every page printed through a private CUPS scheduler) and of the
// attachments (the letters with an address rendered on all cores into the outbox, as a dry
// run), with the peak resident memory of each, and each as a ratio to the merge run that wrote
// the same spool.
//
// Then, when postfix's smtp-sink and smtp-source are installed, the mail rows: the mailing of N
// letters (those with an address) sent end to end by the print program to smtp-sink on
// 127.0.0.1, and beside it smtp-source sending as many messages of the same mean size over the
// same connections to the same sink, for 20,000 and 100,000 letters; and, in the same minutes,
// how many files of that size the disk lets one write and force one by one, the ceiling of an
// outbox that makes each message durable before it is pending.
//
//   qor_print_bench --qormerge PATH --qorprint PATH [--folder DIR] [--records N] [--workers N]
//                   [--mail-records N,N] [--keep]

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "settings/profile_file.h"
#include "testing/cups_scheduler.h"
#include "testing/installation.h"
#include "testing/mailing_generator.h"
#include "testing/process.h"
#include "durable_writes.h"
#include "timed_run.h"

namespace qor::bench {
namespace {

using testing::MailingInstallation;

struct Run {
  double seconds = 0;
  long peakKib = 0;
  int status = -1;
  std::string err;
};

Run runProgram(const std::string& program, const MailingInstallation& inst,
               const std::map<std::string, std::string>& extra, const std::string& errPath) {
  TimedCommand command{
      program, {}, testing::childEnvironment(inst.environment()), inst.folder, errPath};
  for (const auto& [k, v] : extra) command.environment.push_back(k + "=" + v);
  const TimedRun timed = runTimed(command);
  Run run;
  run.seconds = timed.seconds;
  run.peakKib = timed.peakKib;
  run.status = timed.status;
  run.err = testing::readFile(errPath);
  return run;
}

// The number before `what` in the report's line that holds it ("printed 12 page(s)").
long reported(const std::string& err, const std::string& before, const std::string& after) {
  size_t at = err.find(before);
  if (at == std::string::npos) return 0;
  long n = std::atol(err.c_str() + at + before.size());
  return err.find(after, at) == std::string::npos ? 0 : n;
}

long spoolPages(const std::string& spool) {
  long pages = 0;
  for (size_t at = spool.find("\r\nPAGE"); at != std::string::npos;
       at = spool.find("\r\nPAGE", at + 6)) {
    ++pages;
  }
  return pages;
}

constexpr const char* kSink = "/usr/sbin/smtp-sink";
constexpr const char* kSource = "/usr/sbin/smtp-source";
constexpr int kConnections = 4;

// A port on 127.0.0.1 that nothing listens on just now.
int freePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), size);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(fd);
  return ntohs(address.sin_port);
}

struct MailRow {
  long letters = 0, messages = 0;
  long meanBytes = 0;
  Run run;            // qorprint, end to end
  double peerSeconds = 0;  // smtp-source, the same messages
  double diskPerSecond = 0;  // messages of the mean size the disk forces one by one, 8 threads
};

std::string mailFolder(const std::string& folder, long records) {
  return folder + "/mail-letters-" + std::to_string(records) + "/";
}

// The mailing of `records` letters sent by qorprint to smtp-sink, then smtp-source's messages of
// the same mean size to the same sink.
bool mailRow(const std::string& qormerge, const std::string& qorprint, const std::string& folder,
             long records, const std::map<std::string, std::string>& cups, MailRow* row) {
  const std::string dir = mailFolder(folder, records);
  MailingInstallation inst =
      testing::writeMailingInstallation(dir, testing::MailingKind::kLetters, records, 20241015);
  runProgram(qormerge, inst, {}, dir + "merge.err");
  const int port = freePort();
  testing::Process sink;
  testing::ProcessStart start;
  start.program = kSink;
  // As root it must drop to an account; the backlog takes every connection at once.
  start.arguments = {"-u", "nobody", "127.0.0.1:" + std::to_string(port), "256"};
  if (!sink.start(start)) return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::string device =
      readProfileValue(inst.workFolder + "TumoTerm.ini", "Sistema", "Sortida");
  testing::writeFile(inst.workFolder + "QORPRINT.INI",
                     "[Opcions]\r\nCorreu=S\r\n[Impressores]\r\n" + device +
                         "=bench\r\n[Correu]\r\nRemitent=bench@exemple.cat\r\nServidor=smtp://"
                         "127.0.0.1:" + std::to_string(port) + "\r\nConnexions=" +
                         std::to_string(kConnections) + "\r\n");
  row->letters = records;
  row->run = runProgram(qorprint, inst, cups, dir + "mail.err");
  row->messages = reported(row->run.err, "mail: ", " sent");
  long bytes = 0;
  const std::string sent = inst.workFolder + "correu/enviats/";
  for (const auto& entry : std::filesystem::directory_iterator(sent)) {
    bytes += static_cast<long>(entry.file_size());
  }
  row->meanBytes = row->messages > 0 ? bytes / row->messages : 0;
  TimedCommand source{kSource,
                      {"-d", "-s", std::to_string(kConnections), "-m",
                       std::to_string(row->messages), "-l", std::to_string(row->meanBytes), "-f",
                       "bench@exemple.cat", "-t", "client@exemple.cat",
                       "127.0.0.1:" + std::to_string(port)},
                      {},
                      dir,
                      dir + "source.err"};
  row->peerSeconds = runTimed(source).seconds;
  // In the same minutes: the rate no outbox that forces each message before it is pending can
  // pass on this disk, whatever it does between the flushes.
  row->diskPerSecond = durableWritesPerSecond(dir + "disk-probe", row->meanBytes, 8,
                                              std::min(row->messages, 4000L));
  sink.kill(SIGTERM);
  sink.wait();
  // The folder goes with the others at the end: ext4 without a journal skips inodes freed in the
  // last minutes one by one, so tens of thousands removed here would slow the next row's outbox.
  return row->messages > 0;
}

int benchMain(int argc, char** argv) {
  std::string qormerge, qorprint, folder = "bench-runs";
  long records = 100000;
  int workers = 4;
  bool keep = false;
  std::vector<long> mailRecords = {20000, 100000};
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--qormerge") {
      qormerge = value();
    } else if (a == "--qorprint") {
      qorprint = value();
    } else if (a == "--folder") {
      folder = value();
    } else if (a == "--records") {
      records = std::max(1L, std::atol(value().c_str()));
    } else if (a == "--workers") {
      workers = std::max(1, std::atoi(value().c_str()));
    } else if (a == "--mail-records") {
      mailRecords.clear();
      const std::string list = value();
      for (size_t at = 0; at < list.size(); at = list.find(',', at) + 1) {
        mailRecords.push_back(std::atol(list.c_str() + at));
        if (list.find(',', at) == std::string::npos) break;
      }
    } else if (a == "--keep") {
      keep = true;
    } else {
      std::fprintf(stderr,
                   "usage: qor_print_bench --qormerge PATH --qorprint PATH [--folder DIR] "
                   "[--records N] [--workers N] [--keep]\n");
      return 2;
    }
  }
  if (qormerge.empty() || qorprint.empty()) {
    std::fprintf(stderr, "qor_print_bench: --qormerge and --qorprint are needed\n");
    return 2;
  }
  qormerge = std::filesystem::absolute(qormerge).string();
  qorprint = std::filesystem::absolute(qorprint).string();
  const std::string dir = std::filesystem::absolute(folder).string() + "/print-letters-" +
                          std::to_string(records) + "/";

  std::fprintf(stderr, "print rows, letters %ld: generating...", records);
  MailingInstallation inst =
      testing::writeMailingInstallation(dir, testing::MailingKind::kLetters, records, 20241015);
  std::fprintf(stderr, " merging...");
  Run merge = runProgram(qormerge, inst, {}, dir + "merge.err");
  const long pages = spoolPages(testing::readFile(inst.spoolPath()));

  testing::CupsScheduler scheduler("/usr/sbin/cupsd", "/usr/sbin/lpadmin");
  std::string error;
  if (!scheduler.start(&error) || !scheduler.addQueue("bench", &error)) {
    std::fprintf(stderr, "\nqor_print_bench: %s\n", error.c_str());
    return 1;
  }
  const std::map<std::string, std::string> cups = {{"CUPS_SERVER", scheduler.socketPath()},
                                                   {"HOME", scheduler.homeFolder()}};
  const std::string device =
      readProfileValue(inst.workFolder + "TumoTerm.ini", "Sistema", "Sortida");
  const std::string profile = inst.workFolder + "QORPRINT.INI";

  // Every page into the one print job.
  std::fprintf(stderr, " printing...");
  testing::writeFile(profile, "[Opcions]\r\nCorreu=N\r\n[Impressores]\r\n" + device + "=bench\r\n");
  Run job = runProgram(qorprint, inst, cups, dir + "job.err");
  const long jobPages = reported(job.err, "printed ", " page(s)");

  // The letters with an address as attachments on all cores (a dry run: no server), the rest
  // into the print job.
  std::fprintf(stderr, " mailing...");
  testing::writeFile(profile,
                     "[Opcions]\r\nCorreu=S\r\n[Impressores]\r\n" + device +
                         "=bench\r\n[Correu]\r\nRemitent=bench@exemple.cat\r\nTreballadors=" +
                         std::to_string(workers) + "\r\n");
  Run mail = runProgram(qorprint, inst, cups, dir + "mail.err");
  const long printedWithMail = reported(mail.err, "printed ", " page(s)");
  const long messages = reported(mail.err, "pending, ", " written in a dry run");
  const long attachmentPages = pages - printedWithMail;
  std::vector<MailRow> mailRows;
  struct stat info;
  if (::stat(kSink, &info) == 0 && ::stat(kSource, &info) == 0) {
    for (long n : mailRecords) {
      std::fprintf(stderr, " mail to smtp-sink, %ld letters...", n);
      MailRow row;
      if (mailRow(qormerge, qorprint, std::filesystem::absolute(folder).string(), n, cups, &row)) {
        mailRows.push_back(row);
      } else {
        std::fprintf(stderr, " failed: %s", row.run.err.c_str());
      }
    }
  }
  std::fprintf(stderr, " done\n");
  if (!keep) {
    scheduler.stop();
    std::filesystem::remove_all(dir);
    for (long n : mailRecords) {
      std::filesystem::remove_all(mailFolder(std::filesystem::absolute(folder).string(), n));
    }
  }

  std::printf("\n%-12s %9s %9s %9s %10s %9s %11s %11s  %s\n", "print run", "pages", "docs",
              "time s", "pages/s", "peak MiB", "time/merge", "peak/merge", "");
  std::printf("%-12s %9ld %9s %9.3f %10.0f %9.1f %11s %11s\n", "merge", pages, "-", merge.seconds,
              merge.seconds > 0 ? pages / merge.seconds : 0, merge.peakKib / 1024.0, "1.00",
              "1.00");
  auto row = [&](const char* name, long rowPages, long docs, const Run& r) {
    std::printf("%-12s %9ld %9ld %9.3f %10.0f %9.1f %11.2f %11.2f  %s%s\n", name, rowPages, docs,
                r.seconds, r.seconds > 0 ? rowPages / r.seconds : 0, r.peakKib / 1024.0,
                merge.seconds > 0 ? r.seconds / merge.seconds : 0,
                merge.peakKib > 0 ? static_cast<double>(r.peakKib) / merge.peakKib : 0,
                r.peakKib <= 64 * 1024 ? "ok" : "OVER 64 MiB",
                r.status == 0 ? "" : " (exit status not 0)");
  };
  row("print job", jobPages, 0, job);
  row("attachments", attachmentPages, messages, mail);
  std::printf(
      "attachments: pages of the %ld mailed letters, rendered by %d workers beside a "
      "print job of the other %ld pages\n",
      messages, workers, printedWithMail);
  std::printf("print job target: >= 6000 pages/s: %.0f pages/s, ratio %.2f; peak <= 32 MiB: %s\n",
              job.seconds > 0 ? jobPages / job.seconds : 0,
              job.seconds > 0 ? jobPages / job.seconds / 6000 : 0,
              job.peakKib <= 32 * 1024 ? "ok" : "OVER");
  if (!mailRows.empty()) {
    std::printf("\n%-22s %8s %9s %9s %12s %12s %7s %9s %8s %10s\n", "mail end to end", "letters",
                "messages", "mean KiB", "smtp-source/s", "qorprint/s", "ratio", "peak MiB",
                "disk/s", "disk/peer");
    for (const MailRow& r : mailRows) {
      const double peer = r.peerSeconds > 0 ? r.messages / r.peerSeconds : 0;
      const double ours = r.run.seconds > 0 ? r.messages / r.run.seconds : 0;
      std::printf("%-22s %8ld %9ld %9.1f %12.0f %12.0f %7.2f %9.1f %8.0f %10.2f  %s%s\n",
                  "to smtp-sink, 4 conn.", r.letters, r.messages, r.meanBytes / 1024.0, peer, ours,
                  peer > 0 ? ours / peer : 0, r.run.peakKib / 1024.0, r.diskPerSecond,
                  peer > 0 ? r.diskPerSecond / peer : 0,
                  peer > 0 && ours / peer >= 0.8 ? "ok" : "BELOW 0.8",
                  r.run.peakKib <= 32 * 1024 ? "" : ", OVER 32 MiB");
    }
    std::printf("mail target: qorprint's whole run (spool to sent) >= 0.8 x smtp-source's rate of "
                "the same messages; peak <= 32 MiB\n");
    std::printf("disk/s: files of the mean size written and forced to the disk one by one from 8 "
                "threads, as each message is before it is pending, measured after the row\n");
  }
  if (job.status != 0 || mail.status != 0) {
    std::fprintf(stderr, "%s%s", job.err.c_str(), mail.err.c_str());
  }
  return 0;
}

}  // namespace
}  // namespace qor::bench

int main(int argc, char** argv) { return qor::bench::benchMain(argc, argv); }
