// Times whole qormerge processes on generated installations and prints one table: records per
// second, spool megabytes, peak resident memory of the process, and the ratio of the run's time
// to a baseline measured alongside it (reading the data source once and writing the run's output
// bytes once). Machines are noisy, so the ratios are what count.
//
//   qor_bench --qormerge PATH [--folder DIR] [--repetitions N] [--scale F] [--keep] [--check]
//             [--qorimport PATH] [--qorcheck PATH] [--compare PATH]
//
// With --compare, another build of qormerge is timed in every repetition beside the first, so
// that the two are measured under the same load, and its ratio is given after the table.
// With --qorcheck, the checker is timed on the larger letter installation beside the merge run
// it tries, and its time is given as a ratio to the merge run's.
// With --qorimport a second table follows: spreadsheet CSV files of a hundred thousand and a
// million rows imported into data sources, rows per second and peak memory.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/installation.h"
#include "testing/mailing_generator.h"
#include "timed_run.h"

namespace qor::bench {
namespace {

using testing::MailingInstallation;
using testing::MailingKind;

struct Case {
  MailingKind kind;
  long records;
  double targetRatio;
  bool timeCheck = false;  // time qorcheck on this installation too
};

struct Measurement {
  double seconds = 0;          // median of the runs
  double baselineSeconds = 0;  // median of the baselines
  long peakKib = 0;            // largest of the runs
  long long spoolBytes = 0;
  long long mergeFileBytes = 0;
  bool exitedCleanly = true;
  double checkSeconds = 0;  // median of the qorcheck runs, when they were timed
  long checkPeakKib = 0;
  bool checkRan = true;     // every qorcheck run ended with 0 or 1 (warnings)
  double compareSeconds = 0;  // median of the other build's runs, when it was timed
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

long long fileSize(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
}

// Runs qormerge in the installation's folder with only its environment; returns the wall time.
double runProgram(const std::string& program, const MailingInstallation& inst, long* peakKib,
                  bool* clean) {
  const TimedRun run =
      runTimed({program, {}, testing::childEnvironment(inst.environment()), inst.folder, ""});
  *peakKib = run.peakKib;
  *clean = run.status == 0;
  return run.seconds;
}

// Reads `from` through a buffer of the size the program's own files use, writing it to `to`
// unless `to` is empty.
void copyFile(const std::string& from, const std::string& to) {
  int in = ::open(from.c_str(), O_RDONLY);
  if (in < 0) return;
  int out = to.empty() ? -1 : ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  static char buffer[64 * 1024];
  ssize_t got;
  while ((got = ::read(in, buffer, sizeof buffer)) > 0) {
    if (out >= 0 && ::write(out, buffer, static_cast<size_t>(got)) != got) break;
  }
  ::close(in);
  if (out >= 0) ::close(out);
}

std::string spoolCopyPath(const MailingInstallation& inst) {
  return inst.folder + "baseline-spool.tmp";
}
std::string mergeCopyPath(const MailingInstallation& inst) {
  return inst.folder + "baseline-merge.tmp";
}

// The least any run must do: read its data source once and write its output bytes once, into
// files that do not exist yet, as the run's own do not.
double runBaseline(const MailingInstallation& inst) {
  double start = now();
  copyFile(inst.dataSource, "");
  copyFile(inst.spoolPath(), spoolCopyPath(inst));
  copyFile(inst.mergeFilePath(), mergeCopyPath(inst));
  return now() - start;
}

// qorcheck, timed after the merge runs on the same installation: it tries the run itself in a
// temporary folder, so its time is set beside the merge run's.
void measureCheck(const std::string& checkProgram, const MailingInstallation& inst,
                  int repetitions, Measurement* m) {
  std::vector<double> runs;
  for (int i = 0; i < repetitions; ++i) {
    ::sync();
    const TimedRun run = runTimed(
        {checkProgram, {}, testing::childEnvironment(inst.environment()), inst.folder, ""});
    runs.push_back(run.seconds);
    m->checkPeakKib = std::max(m->checkPeakKib, run.peakKib);
    m->checkRan = m->checkRan && (run.status == 0 || run.status == 1);
  }
  m->checkSeconds = median(runs);
}

Measurement measure(const std::string& program, const std::string& compareProgram,
                    const MailingInstallation& inst, int repetitions) {
  Measurement m;
  std::vector<double> runs, baselines, compared;
  for (int i = 0; i < repetitions; ++i) {
    if (!compareProgram.empty()) {
      long peak = 0;
      bool clean = true;
      ::unlink(inst.spoolPath().c_str());
      ::unlink(inst.mergeFilePath().c_str());
      ::sync();
      compared.push_back(runProgram(compareProgram, inst, &peak, &clean));
    }
    long peak = 0;
    bool clean = true;
    // Each timed step writes its files afresh, with nothing of the step before still waiting
    // to go to the disk: neither pays for emptying the other's old files or for its writeback.
    ::unlink(inst.spoolPath().c_str());
    ::unlink(inst.mergeFilePath().c_str());
    ::sync();
    runs.push_back(runProgram(program, inst, &peak, &clean));
    m.peakKib = std::max(m.peakKib, peak);
    m.exitedCleanly = m.exitedCleanly && clean;
    ::unlink(spoolCopyPath(inst).c_str());
    ::unlink(mergeCopyPath(inst).c_str());
    ::sync();
    baselines.push_back(runBaseline(inst));
  }
  m.seconds = median(runs);
  m.baselineSeconds = median(baselines);
  if (!compared.empty()) m.compareSeconds = median(compared);
  ::unlink(spoolCopyPath(inst).c_str());
  ::unlink(mergeCopyPath(inst).c_str());
  m.spoolBytes = fileSize(inst.spoolPath());
  m.mergeFileBytes = fileSize(inst.mergeFilePath());
  return m;
}

const char* verdict(bool ok) { return ok ? "ok" : "OVER"; }

// "<=2x", "<=1.5x".
std::string targetText(double ratio) {
  char text[32];
  std::snprintf(text, sizeof text, "<=%gx", ratio);
  return text;
}

// --- CSV import -------------------------------------------------------------------------------

// Writes a CSV file of `rows` rows as a spreadsheet exports it: UTF-8 with accents, quoted
// fields holding commas and quotes, an address on two lines in every tenth row.
void writeImportCsv(const std::string& path, long rows) {
  static const char* const names[] = {"Marta Vila i Soler",
                                      "Llu\xC3\xADs Pe\xC3\xB1"
                                      "a Garc\xC3\xAD"
                                      "a",
                                      "N\xC3\xBAria Ferrer d'Ors", "Xos\xC3\xA9 Manuel Otero"};
  static const char* const towns[] = {"08301 Matar\xC3\xB3", "17001 Girona", "28009 Madrid",
                                      "15705 Santiago de Compostela"};
  static const char* const languages[] = {"CAT", "SPA", "GLG", "OCI"};
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return;
  std::fputs(
      "\xEF\xBB\xBF"
      "DES0,DES1,DESMAIL,DESLANG,NOM,ADRECA,POBLACIO,IMPORT\r\n",
      out);
  for (long i = 0; i < rows; ++i) {
    const int k = static_cast<int>(i % 4);
    std::fprintf(out,
                 "F2026.%ld,\"Factura de manteniment \"\"%ld\"\"\",client%ld@exemple.cat,%s,%s,"
                 "\"Carrer de la Riera, %ld%s\",%s,\"%ld,%02ld EUR\"\r\n",
                 i, i % 997, i, languages[k], names[k], i % 300 + 1, i % 10 == 0 ? "\n3r 1a" : "",
                 towns[k], i % 5000, i % 100);
  }
  std::fclose(out);
}

// Runs `program` with `args`, its output thrown away; returns the wall time.
double runWithArguments(const std::string& program, const std::vector<std::string>& args,
                        long* peakKib, bool* clean) {
  const TimedRun run = runTimed({program, args, testing::childEnvironment({}), "", ""});
  *peakKib = run.peakKib;
  *clean = run.status == 0;
  return run.seconds;
}

// The import table: each size imported `repetitions` times for letters and for labels, the
// median time and the largest peak. Flat memory shows as the same peak at every size.
void benchImport(const std::string& program, const std::string& folder, int repetitions,
                 double scale, bool keep) {
  std::printf("\n%-15s %9s %9s %10s %9s %9s  %s\n", "import", "rows", "time s", "rows/s", "csv MB",
              "peak MiB", "");
  for (long rows : {100000L, 1000000L}) {
    const long n = std::max(1L, static_cast<long>(rows * scale));
    const std::string dir = folder + "import-" + std::to_string(n) + "/";
    std::filesystem::create_directories(dir);
    const std::string csv = dir + "llista.csv";
    std::fprintf(stderr, "import %ld: generating...", n);
    std::fflush(stderr);
    writeImportCsv(csv, n);
    std::fprintf(stderr, " running...");
    std::fflush(stderr);
    for (const char* mode : {"letters", "labels"}) {
      std::vector<double> times;
      long peak = 0;
      bool clean = true;
      for (int i = 0; i < repetitions; ++i) {
        long runPeak = 0;
        bool runClean = true;
        ::sync();
        times.push_back(
            runWithArguments(program, {"data", mode, csv, dir + "DADES.TXT"}, &runPeak, &runClean));
        peak = std::max(peak, runPeak);
        clean = clean && runClean;
      }
      const double seconds = median(times);
      std::printf("%-15s %9ld %9.3f %10.0f %9.1f %9.1f  %s\n", (std::string("csv ") + mode).c_str(),
                  n, seconds, seconds > 0 ? n / seconds : 0, fileSize(csv) / 1e6, peak / 1024.0,
                  clean ? "" : "(exit status not 0)");
    }
    std::fprintf(stderr, " done\n");
    if (!keep) std::filesystem::remove_all(dir);
  }
}

int benchMain(int argc, char** argv) {
  std::string program;
  std::string importProgram;
  std::string checkProgram;
  std::string compareProgram;
  std::string folder = "bench-runs";
  int repetitions = 5;
  double scale = 1;
  bool keep = false;
  bool check = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--qormerge") {
      program = value();
    } else if (a == "--folder") {
      folder = value();
    } else if (a == "--repetitions") {
      repetitions = std::max(1, std::atoi(value().c_str()));
    } else if (a == "--scale") {
      scale = std::atof(value().c_str());
    } else if (a == "--qorimport") {
      importProgram = value();
    } else if (a == "--qorcheck") {
      checkProgram = value();
    } else if (a == "--compare") {
      compareProgram = value();
    } else if (a == "--keep") {
      keep = true;
    } else if (a == "--check") {
      check = true;
    } else {
      std::fprintf(stderr,
                   "usage: qor_bench --qormerge PATH [--folder DIR] [--repetitions N] "
                   "[--scale F] [--keep] [--check] [--qorimport PATH] [--qorcheck PATH] "
                   "[--compare PATH]\n");
      return 2;
    }
  }
  if (program.empty() || scale <= 0) {
    std::fprintf(stderr, "qor_bench: --qormerge PATH is needed\n");
    return 2;
  }
  program = std::filesystem::absolute(program).string();
  if (!compareProgram.empty()) compareProgram = std::filesystem::absolute(compareProgram).string();
  folder = std::filesystem::absolute(folder).string() + "/";

  const std::vector<Case> cases = {{MailingKind::kLetters, 10000, 2},
                                   {MailingKind::kLetters, 100000, 2, true},
                                   {MailingKind::kLabels, 100000, 1.5},
                                   {MailingKind::kLabels, 1000000, 1.5}};
  const double checkTargetRatio = 1.5;
  const long memoryTargetKib = 16 * 1024;
  std::vector<Measurement> results;
  for (const Case& c : cases) {
    long n = std::max(1L, static_cast<long>(c.records * scale));
    const char* kind = c.kind == MailingKind::kLetters ? "letters" : "labels";
    std::string dir = folder + kind + "-" + std::to_string(n) + "/";
    std::fprintf(stderr, "%s %ld: generating...", kind, n);
    std::fflush(stderr);
    MailingInstallation inst = testing::writeMailingInstallation(dir, c.kind, n, 20241015);
    std::fprintf(stderr, " running %d times...", repetitions);
    std::fflush(stderr);
    results.push_back(measure(program, compareProgram, inst, repetitions));
    if (c.timeCheck && !checkProgram.empty()) {
      std::fprintf(stderr, " qorcheck %d times...", repetitions);
      std::fflush(stderr);
      measureCheck(std::filesystem::absolute(checkProgram).string(), inst, repetitions,
                   &results.back());
    }
    std::fprintf(stderr, " done\n");
    if (!keep) std::filesystem::remove_all(dir);
  }

  bool allMet = true;
  std::printf("%-8s %9s %9s %10s %9s %9s %10s %7s %8s  %s\n", "run", "records", "time s", "rec/s",
              "spool MB", "peak MiB", "base s", "ratio", "target", "");
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const Measurement& m = results[i];
    long n = std::max(1L, static_cast<long>(c.records * scale));
    double ratio = m.baselineSeconds > 0 ? m.seconds / m.baselineSeconds : 0;
    bool ok = ratio <= c.targetRatio && m.peakKib <= memoryTargetKib && m.exitedCleanly;
    allMet = allMet && ok;
    std::printf("%-8s %9ld %9.3f %10.0f %9.1f %9.1f %10.4f %7.2f %8s  %s%s\n",
                c.kind == MailingKind::kLetters ? "letters" : "labels", n, m.seconds,
                m.seconds > 0 ? n / m.seconds : 0, m.spoolBytes / 1e6, m.peakKib / 1024.0,
                m.baselineSeconds, ratio, targetText(c.targetRatio).c_str(), verdict(ok),
                m.exitedCleanly ? "" : " (exit status not 0)");
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    const Measurement& m = results[i];
    if (!cases[i].timeCheck || checkProgram.empty()) continue;
    const double ratio = m.seconds > 0 ? m.checkSeconds / m.seconds : 0;
    const bool ok = ratio <= checkTargetRatio && m.checkRan;
    allMet = allMet && ok;
    std::printf("%-8s %9ld %9.3f %10.0f %9s %9.1f %10.4f %7.2f %8s  %s%s\n", "qorcheck",
                std::max(1L, static_cast<long>(cases[i].records * scale)), m.checkSeconds,
                m.checkSeconds > 0 ? cases[i].records * scale / m.checkSeconds : 0, "",
                m.checkPeakKib / 1024.0, m.seconds, ratio, targetText(checkTargetRatio).c_str(),
                verdict(ok), m.checkRan ? "" : " (exit status above 1)");
  }
  if (!checkProgram.empty()) {
    std::printf("(the qorcheck row's base is the merge run of the same installation)\n");
  }
  if (!compareProgram.empty()) {
    std::printf("beside it in every repetition, %s:\n", compareProgram.c_str());
    for (size_t i = 0; i < cases.size(); ++i) {
      const Measurement& m = results[i];
      std::printf("%-8s %9ld %9.3f %10s %9s %9s %10.4f %7.2f\n",
                  cases[i].kind == MailingKind::kLetters ? "letters" : "labels",
                  std::max(1L, static_cast<long>(cases[i].records * scale)), m.compareSeconds, "",
                  "", "", m.baselineSeconds,
                  m.baselineSeconds > 0 ? m.compareSeconds / m.baselineSeconds : 0);
    }
  }
  double growth = results[0].seconds > 0 ? results[1].seconds / results[0].seconds : 0;
  bool growthOk = growth <= 11;
  allMet = allMet && growthOk;
  std::printf("letter cost growth, %ld over %ld records: %.2fx (target <= 11x) %s\n",
              std::max(1L, static_cast<long>(cases[1].records * scale)),
              std::max(1L, static_cast<long>(cases[0].records * scale)), growth, verdict(growthOk));
  std::printf("peak resident memory target: <= 16 MiB at every size\n");
  if (!importProgram.empty()) {
    benchImport(std::filesystem::absolute(importProgram).string(), folder, repetitions, scale,
                keep);
  }
  return check && !allMet ? 1 : 0;
}

}  // namespace
}  // namespace qor::bench

int main(int argc, char** argv) { return qor::bench::benchMain(argc, argv); }
