// A whole circular-letter run (Opcio "C") in a temporary installation. The input holds, between
// 0 bytes: the rest of QorMerge.ini (after "[MailMerge]", "Opcio=C", "Circular=MODEL" and
// "Merge=" naming the data source), Tumo.ini (letterhead, language, date settings), the data
// source, the template TEXTOS\INC.txt and the template TEXTOS\MODEL.txt. The run is called
// directly, so an exception escapes as a crash rather than being swallowed by the program.
// Afterwards the work folder holds only the spool and merge.tmp beside the profiles, and a run
// that reads the records one after the other gives the same files and mail flag.

#include <algorithm>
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
// times a letter.
bool includesItself(const std::string& model, const std::string& inc) {
  return mentionsInclude(model, "MODEL") ||
         (mentionsInclude(model, "INC") &&
          (mentionsInclude(inc, "INC") || mentionsInclude(inc, "MODEL")));
}

int64_t countOf(const std::string& text, const char* bytes) {
  int64_t n = 0;
  for (size_t at = text.find_first_of(bytes); at != std::string::npos;
       at = text.find_first_of(bytes, at + 1)) {
    ++n;
  }
  return n;
}

// The longest line of `text`, and how many of its lines do not begin with byte 127 (the text
// lines and includes of a template), by the line reader's rules.
struct LineFigures {
  int64_t longest = 0;
  int64_t notDirectives = 0;
};
LineFigures lineFigures(const std::string& text) {
  LineFigures figures;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\r', start);
    if (end == std::string::npos) end = text.size();
    figures.longest = std::max(figures.longest, static_cast<int64_t>(end - start));
    if (end == start || text[start] != '\x7f') ++figures.notDirectives;
    start = end + 1;
    if (start < text.size() && text[start] == '\n') ++start;
  }
  return figures;
}

// An upper bound of the bytes of letter text a run lays out: the letters, the templates merged
// for each (up to 1001 when one includes itself), their text lines, and for each line its own
// bytes and what its references put in, up to 1000 values a line when values (from the data
// source and the letterhead and dates of Tumo.ini) hold markers of their own. Such runs are no
// longer slow for what they write, but a few hundred bytes of input can still ask for gigabytes
// of spool, and those say nothing new.
bool outputWithinBudget(const qor::MergeOptions& o, const std::vector<std::string>& in) {
  const std::string& inc = in[3];
  const std::string& model = in[4];
  const int64_t records = std::max<int64_t>(0, countOf(in[2], "*") - 1);  // after the header
  const int64_t letters = records * (o.MaxCop > 0 ? o.MaxCop : 0);
  const int64_t merges =
      includesItself(model, inc) ? 1001 : 1 + countOf(model, "+") * (1 + countOf(inc, "+"));
  const int64_t lines = lineFigures(model).notDirectives + lineFigures(inc).notDirectives;
  const int64_t value = std::max(lineFigures(in[1]).longest, lineFigures(in[2]).longest);
  const bool valuesHoldMarkers = countOf(in[1], "@#") + countOf(in[2], "@#") > 0;
  const int64_t references =
      valuesHoldMarkers ? 1000 : std::min<int64_t>(1000, countOf(model, "@#") + countOf(inc, "@#"));
  const int64_t perLine = static_cast<int64_t>(model.size() + inc.size()) + references * value;
  const double bytes = static_cast<double>(letters) * static_cast<double>(merges) *
                       static_cast<double>(lines) * static_cast<double>(perLine);
  return bytes <= 32.0 * 1024 * 1024;
}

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
  if (!withinBudget(options, in[2]) || !outputWithinBudget(options, in)) return -1;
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
