// A whole circular-letter run (Opcio "C") in a temporary installation. The input holds, between
// 0 bytes: the rest of QorMerge.ini (after "[MailMerge]", "Opcio=C", "Circular=MODEL" and
// "Merge=" naming the data source), Tumo.ini (letterhead, language, date settings), the data
// source, the template TEXTOS\INC.txt and the template TEXTOS\MODEL.txt. The run is called
// directly, so an exception escapes as a crash rather than being swallowed by the program.
// Afterwards the work folder holds only the spool and merge.tmp beside the profiles, and a run
// that reads the records one after the other gives the same files and mail flag.

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "merge/circular_run.h"
#include "settings/merge_options.h"
#include "settings/session.h"
#include "testing/faults.h"
#include "testing/fuzz_input.h"
#include "testing/installation.h"

namespace {

// Each copy of each record merges the template once: inputs asking for more letters than this
// only repeat themselves and would time out.
bool withinBudget(const qor::MergeOptions& o, const std::string& data) {
  int64_t records = 1;
  for (size_t i = 0; i < data.size(); ++i) {
    if (data[i] == '*' && (i == 0 || data[i - 1] == '\r' || data[i - 1] == '\n')) ++records;
  }
  return records * (o.MaxCop > 0 ? o.MaxCop : 0) <= 200;
}

// Whether `text` names the template `name` after a "+", as an include line does (ASCII case
// ignored; any "+" counts, which errs on the side of finding one).
bool mentionsInclude(const std::string& text, const std::string& name) {
  for (size_t at = text.find('+'); at != std::string::npos; at = text.find('+', at + 1)) {
    size_t i = 0;
    while (i < name.size() && at + 1 + i < text.size() &&
           std::toupper(static_cast<unsigned char>(text[at + 1 + i])) == name[i]) {
      ++i;
    }
    if (i == name.size()) return true;
  }
  return false;
}

// A template that includes itself, directly or through the other one, is followed up to 1000
// times a letter; when values hold markers too, each of its lines may grow by 1000 references
// to themselves: a few hundred bytes of input then ask for hundreds of megabytes of spool, which
// is only slow.
bool includesItself(const std::string& model, const std::string& inc) {
  return mentionsInclude(model, "MODEL") ||
         (mentionsInclude(model, "INC") &&
          (mentionsInclude(inc, "INC") || mentionsInclude(inc, "MODEL")));
}

bool holdsMarker(const std::string& text) { return text.find_first_of("@#") != std::string::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  std::vector<std::string> in = qor::fuzz::splitInput(data, size, 5);
  qor::testing::TempFolder root;
  const std::string work = root.path() + "work/";
  qor::testing::writeFile(work + "QorMerge.ini",
                          "[MailMerge]\r\nOpcio=C\r\nCircular=MODEL\r\nMerge=" + root.systemPath() +
                              "data\\Dades.dat\r\n" + in[0]);
  qor::testing::writeFile(root.path() + "Tumo.ini", in[1]);
  qor::testing::writeFile(root.path() + "data/Dades.dat", in[2]);
  qor::testing::writeFile(root.path() + "TEXTOS/INC.txt", in[3]);
  qor::testing::writeFile(root.path() + "TEXTOS/MODEL.txt", in[4]);

  auto env = [&](const std::string& name) -> std::string {
    if (name == "QORTMP") return root.systemPath() + "work\\";
    if (name == "QORROOT") return root.systemPath();
    return std::string();
  };
  const qor::Letterhead letterhead = qor::readLetterhead(root.systemPath());
  qor::SessionEnvironment session = qor::setUpSession(env);
  const qor::MergeOptions options = qor::readMergeOptions(session.workFolder);
  // Values come from the data source and from Tumo.ini (letterhead and dates).
  if (!withinBudget(options, in[2]) ||
      (includesItself(in[4], in[3]) && (holdsMarker(in[1]) || holdsMarker(in[2])))) {
    return -1;
  }
  const std::string language = session.Idioma;
  const bool mailFlag = qor::runCircularLetters(session, options, letterhead).mailFlag;

  qor::fuzz::require(session.Idioma == language, "the run puts the language back");
  std::vector<std::string> files = qor::testing::folderEntries(work);
  const std::string spool = qor::testing::readFile(work + "qorprint.tmp");
  const bool wroteMerge = qor::testing::fileIsThere(work + "merge.tmp");
  const std::string merge = wroteMerge ? qor::testing::readFile(work + "merge.tmp") : "";

  // Records read one after the other give what records read ahead gave.
  std::remove((work + "qorprint.tmp").c_str());
  std::remove((work + "merge.tmp").c_str());
  qor::SessionEnvironment plainSession = qor::setUpSession(env);
  const bool plainMailFlag =
      qor::runCircularLetters(plainSession, options, letterhead, false).mailFlag;
  qor::fuzz::require(qor::testing::readFile(work + "qorprint.tmp") == spool &&
                         qor::testing::fileIsThere(work + "merge.tmp") == wroteMerge &&
                         (!wroteMerge || qor::testing::readFile(work + "merge.tmp") == merge) &&
                         plainMailFlag == mailFlag,
                     "reading ahead changes nothing");

  const bool onlyNamed =
      files == std::vector<std::string>{"QorMerge.ini", "qorprint.tmp"} ||
      files == std::vector<std::string>{"QorMerge.ini", "merge.tmp", "qorprint.tmp"};
  qor::fuzz::require(onlyNamed, "the run writes only the files it names");
  qor::fuzz::require(qor::testing::readFile(work + "qorprint.tmp").rfind("DEVICE", 0) == 0,
                     "the spool starts with its device line");
  return 0;
}
