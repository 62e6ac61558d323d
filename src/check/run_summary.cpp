#include "check/run_summary.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#include "base/code_page.h"
#include "base/mail_address.h"
#include "base/text.h"
#include "merge/circular_run.h"
#include "merge/label_run.h"
#include "platform/host_fs.h"
#include "spool/spool_reader.h"
#include "spool/spool_writer.h"

namespace qor {
namespace {

// A folder of its own under TMPDIR (or /tmp), removed with its files when the object goes.
class ScratchFolder {
 public:
  ScratchFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/qorcheck-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) != nullptr) path_ = std::string(name.data()) + "/";
  }
  ~ScratchFolder() {
    if (path_.empty()) return;
    if (DIR* dir = ::opendir(path_.c_str())) {
      std::vector<std::string> names;
      while (dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
      }
      ::closedir(dir);
      for (const std::string& name : names) ::unlink((path_ + name).c_str());
    }
    ::rmdir(path_.c_str());
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // The host path, ending with "/"; empty when the folder could not be made.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Copies the file at the system path `from` to the host path `to`; a missing file is left out.
void copyFile(const std::string& from, const std::string& to) {
  InputFile in;
  if (!in.open(from)) return;
  OutputFile out;
  if (!out.create(to)) return;
  char buffer[65536];
  while (size_t got = in.read(buffer, sizeof buffer)) out.write(std::string_view(buffer, got));
  out.close();
}

std::string plural(long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Notes a document whose SEND line (what follows "SEND", as written) names an address the print
// program would not mail, by the print program's own test, so that it prints it instead.
void noteUnmailable(std::string_view rest, const Cp850ToUtf8& toUtf8, RunSummary* summary) {
  // The print program's line reader cuts a line at its bound.
  rest = rest.substr(0, kSpoolLineBytes - 4);
  const std::string address = toUtf8.convert(trimBlanks(sendLineAddress(rest)));
  if (address.empty() || plausibleMailAddress(address, AddressCharacters::kInternational)) return;
  if (summary->unmailableAddresses.size() < RunSummary::kNamedUnmailable) {
    summary->unmailableAddresses.push_back(address);
  }
  ++summary->unmailable;
}

}  // namespace

RunSummary summariseRun(const SessionEnvironment& session, const MergeOptions& options,
                        const Letterhead& letterhead, MergeRun run,
                        const std::function<void(const std::string&)>& spool, int64_t keptPages) {
  RunSummary summary;
  summary.run = run;
  summary.firstLabel = options.PriEti;
  if (run == MergeRun::kNone) return summary;
  ScratchFolder scratch;
  if (scratch.path().empty()) {
    summary.failure = "no temporary folder could be made (set TMPDIR to a writable folder)";
    return summary;
  }
  // The label run rewrites PriEti in QorMerge.ini: it does so in the copy.
  copyFile(session.workFolder + "QorMerge.ini", scratch.path() + "QorMerge.ini");
  copyFile(session.workFolder + "TumoTerm.ini", scratch.path() + "TumoTerm.ini");
  SessionEnvironment trial = session;
  trial.workFolder = scratch.path();
  // What the spool says is taken as the engine writes it, and the file keeps only what is read
  // of it afterwards: a large run's spool is hundreds of megabytes.
  const Cp850ToUtf8 toUtf8;
  SpoolWatch watch;
  watch.keptPages = spool ? keptPages : 0;
  if (run == MergeRun::kLetters) {
    watch.send = [&toUtf8, &summary](std::string_view rest) {
      noteUnmailable(rest, toUtf8, &summary);
    };
  }
  // The file is read back as soon as it holds what it keeps, beside the rest of the run, and
  // the folder goes only once that is done.
  const std::string spoolPath = scratch.path() + "qorprint.tmp";
  std::thread reading;
  std::exception_ptr readingFailure;
  struct Joined {
    std::thread& thread;
    ~Joined() {
      if (thread.joinable()) thread.join();
    }
  } joined{reading};
  if (spool) {
    watch.kept = [&] {
      try {
        reading = std::thread([&] {
          try {
            spool(spoolPath);
          } catch (...) {
            readingFailure = std::current_exception();
          }
        });
      } catch (const std::system_error&) {
        // No thread to be had: the file is read once the run is over.
      }
    };
  }
  summary.result = run == MergeRun::kLetters
                       ? runCircularLetters(trial, options, letterhead, true, &watch)
                       : runLabels(trial, options, true, &watch);
  summary.ran = true;
  if (reading.joinable()) {
    reading.join();
  } else if (spool) {
    spool(spoolPath);
  }
  if (readingFailure) std::rethrow_exception(readingFailure);

  // Counted by the engine as it wrote the spool, which is not read back.
  summary.pages = summary.result.spoolPages;
  summary.documents = summary.result.spoolDocuments;
  summary.mailed = summary.result.spoolMailed;
  return summary;
}

std::string describeRun(const RunSummary& s, bool held) {
  if (s.run == MergeRun::kNone) return "summary: no run takes place (Opcio names none)\n";
  if (!s.ran) return "summary: the run could not be tried: " + s.failure + "\n";
  const RunResult& r = s.result;
  std::string out;
  if (s.run == MergeRun::kLetters) {
    out = "summary: circular letters: " + plural(r.records, "record", "records") + ", " +
          plural(r.letters, "letter", "letters") + " (" +
          plural(s.documents, "document", "documents") + ") on " +
          plural(s.pages, "page", "pages") + ", " + plural(s.mailed, "document", "documents") +
          " to mail, Correu=" + (r.mailFlag ? "S" : "N") + "\n";
    if (r.mailFlag && s.mailed > 0) {
      // What the print program would do with each document, in its report's words.
      const long mailable = s.mailed - s.unmailable;
      out += "summary: " + std::to_string(held ? 0 : mailable) + " document(s) would be mailed, " +
             std::to_string(s.documents - mailable) + " printed, " +
             std::to_string(held ? mailable : 0) + " held\n";
      for (const std::string& address : s.unmailableAddresses) {
        out += "summary: \"" + address +
               "\" is not a plausible mail address: the document is printed instead; correct "
               "DESMAIL in its record\n";
      }
      const long more = s.unmailable - static_cast<long>(s.unmailableAddresses.size());
      if (more > 0) out += "summary: and " + std::to_string(more) + " more printed instead\n";
    }
  } else {
    out = "summary: labels: " + plural(r.records, "record", "records") + ", " +
          plural(r.labels, "label", "labels") + " on " + plural(s.pages, "sheet", "sheets") +
          ", the first at position " + std::to_string(s.firstLabel < 1 ? 1 : s.firstLabel) + "\n";
  }
  return out;
}

}  // namespace qor
