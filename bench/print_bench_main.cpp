// Times the print program on the large letter mailing and prints its rows: the pages a second
// of the print job's PDF (every page printed through a private CUPS scheduler) and of the
// attachments (the letters with an address rendered on all cores into the outbox, as a dry
// run), with the peak resident memory of each, and each as a ratio to the merge run that wrote
// the same spool.
//
//   qor_print_bench --qormerge PATH --qorprint PATH [--folder DIR] [--records N] [--workers N]
//                   [--keep]

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "settings/profile_file.h"
#include "testing/cups_scheduler.h"
#include "testing/installation.h"
#include "testing/mailing_generator.h"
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

int benchMain(int argc, char** argv) {
  std::string qormerge, qorprint, folder = "bench-runs";
  long records = 100000;
  int workers = 4;
  bool keep = false;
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
  std::fprintf(stderr, " done\n");
  if (!keep) {
    scheduler.stop();
    std::filesystem::remove_all(dir);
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
  std::printf("peak resident memory target of the print program: <= 64 MiB\n");
  if (job.status != 0 || mail.status != 0) {
    std::fprintf(stderr, "%s%s", job.err.c_str(), mail.err.c_str());
  }
  return 0;
}

}  // namespace
}  // namespace qor::bench

int main(int argc, char** argv) { return qor::bench::benchMain(argc, argv); }
