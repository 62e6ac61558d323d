/*
 * Walks through a letter template and the templates it includes in the order of a run, and reports
 * lines that would print wrongly or not at all. Each line is classified, then handed to the check
 * for its kind; an include is followed on the spot, before the next line is read. That order
 * matters because the format table is shared by the files: a text line is judged by the
 * definitions met up to then. The sets of visited files keep findings from repeating and end the
 * walk, and the field names found on the way are handed back in the facts.
 */
#include "check/template_check.h"

#include <sys/stat.h>

#include <array>
#include <set>
#include <utility>
#include <vector>

#include "base/line_reader.h"
#include "base/text.h"
#include "check/profile_check.h"
#include "check/text_file_check.h"
#include "merge/template_interpreter.h"
#include "platform/file_exists.h"
#include "platform/host_fs.h"

namespace qor {
namespace {

// The entries merge.tmp holds besides the record's fields.
const char* const kSummaryEntries[] = {"MEM1", "MEM2", "MEM3", "MEM4",  "MEM5", "MEM6", "MEM7",
                                       "MEM8", "FEC0", "FEC1", "FECHA", "FEC3", "FEC4"};

// Plain ASCII ranges, so the answer does not hang on the locale and accented letters do not count.
// It serves to tell a mark inside a word from one that starts a reference.
bool isNameByte(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Accepts capitals alone; callers raise the letter first when they want to accept small ones too.
// The loop stops at the end of the string, so a zero byte is no code.
bool isAlignmentCode(char c) {
  for (const char* s = "ELINDRCAB"; *s != '\0'; ++s) {
    if (c == *s) return true;
  }
  return false;
}

// Holds the state of one walk. run() is meant for one call per object: the visited sets are not
// cleared and the collected references are moved out at the end.
class TemplateCheck {
 public:
  TemplateCheck(const SessionEnvironment& session, const DataSourceFacts& data,
                FindingList& findings)
      : session_(session), data_(data), findings_(findings) {
    // Names are stored in capitals and looked up in capitals, which makes references independent
    // of case. The summary entries are written in capitals already.
    for (const std::string& name : data.fieldNames) known_.insert(toUpperAscii(name));
    for (const char* name : kSummaryEntries) known_.insert(name);
  }

  // Checks the top template's bytes first, then its languages, then its lines. The facts are
  // returned at the first step that fails, with the later members left at their defaults.
  TemplateFacts run(const std::string& circular) {
    TemplateFacts facts;
    const std::string path = templateFilePath(session_.rootFolder, circular);
    facts.shown = hostPathForLookup(path);
    const TextFileFacts bytes = checkTextFile(path, findings_);
    if (!bytes.read) {
      findings_.error(
          facts.shown, 0,
          std::string("the template (Circular ") + quoted(circular) + ") " +
              (bytes.missing ? "is not found" : "cannot be read") +
              ": the letters print nothing; " +
              (circular.find('\\') == std::string::npos && circular.size() > 1 && circular[1] != ':'
                   ? "a name without a folder is looked for in TEXTOS\\ under "
                     "QORROOT, with .txt added"
                   : "a name with a folder is used as a path, with .txt added"));
      return facts;
    }
    facts.read = true;
    // The file counts as read, but its languages and references stay empty because no separate
    // lines can be told apart.
    if (bytes.oneLine) return facts;
    // Collected in a pass of its own before the walk, since an include may stand above language
    // sections that checkIncludeBeforeText has to know.
    facts.languages = languagesOf(path);
    topLanguages_ = facts.languages;
    // The chain starts with the top template itself, so that an include leading back to it is
    // recognised as a loop.
    std::vector<std::string> chain = {facts.shown};
    checkFile(path, 0, chain);
    facts.referencedFields = std::move(referenced_);
    return facts;
  }

  // The codes of a template's language sections, in file order, as the run collects them.
  static std::string languagesOf(const std::string& path) {
    // The codes are joined without a separator, so sections CAT and SPA give "CATSPA"; repeated
    // sections stay in. checkIncludeBeforeText takes the string apart three characters at a time.
    std::string languages;
    LineReader in;
    // A file that cannot be opened gives an empty string and no finding.
    if (!in.open(path)) return languages;
    std::string line;
    while (in.readLine(&line)) {
      const TemplateLineInfo info = classifyTemplateLine(line);
      if (info.kind == TemplateLineInfo::kLanguage) languages += info.text;
    }
    return languages;
  }

 private:
  // Checks one template file at include depth `depth`. A file met again at a depth it has been
  // checked at gives nothing new (its definitions are set, its findings made), so each file is
  // read at most once for each depth: includes that repeat cannot multiply the work.
  void checkFile(const std::string& path, int depth, std::vector<std::string>& chain) {
    const std::string shown = hostPathForLookup(path);
    if (!visited_.insert({shown, depth}).second) return;
    // True at the first depth the file is met at. Findings about its own lines are made then;
    // later visits still count definitions and follow includes, because the depth limit may strike
    // at another place.
    const bool firstVisit = checked_.insert(shown).second;
    LineReader in;
    if (!in.open(path)) return;
    std::string line;
    long n = 0;
    // Counted for each file from 1, while the table it fills, defined_, is shared by the whole
    // walk.
    int definitions = 0;
    bool anySection = false;
    bool sectionValid = false;
    long strayText = 0;            // text lines outside every section, the first reported
    std::string section;           // the code of the current section
    std::set<std::string> texted;  // the sections of the top-level template that have had text
    while (in.readLine(&line)) {
      ++n;
      const TemplateLineInfo info = classifyTemplateLine(line);
      switch (info.kind) {
        case TemplateLineInfo::kLanguage:
          anySection = true;
          section = info.text;
          // An invalid section is still the current one: its text is not checked, as it is never
          // printed.
          sectionValid = isLanguageCode(info.text);
          if (!sectionValid && firstVisit) {
            findings_.error(
                shown, n,
                "language section " + quoted(info.text) +
                    " is none of CAT, GLG, "
                    "OCI, SPA (capital letters): its text is never printed; write one of "
                    "the four codes");
          }
          break;
        case TemplateLineInfo::kDefinition:
          ++definitions;
          // Done on later visits too, unlike the findings. Index 0 stays unused, so that the
          // numbers match the format numbers.
          if (definitions <= kTemplateDefinitionLimit) defined_[definitions] = true;
          if (firstVisit) checkDefinition(shown, n, line, info, definitions);
          break;
        case TemplateLineInfo::kPageLength:
          if (firstVisit && info.number < 10) {
            findings_.error(shown, n,
                            "page length " + std::to_string(info.number) +
                                ": a page ends 8 lines before its length, so every line "
                                "starts a page; write the page's length in lines after the "
                                "byte 127 and P, for instance 66");
          }
          break;
        case TemplateLineInfo::kTopLines:
          if (firstVisit && info.number < 0) {
            findings_.warning(shown, n,
                              "top margin " + std::to_string(info.number) +
                                  ": a negative margin "
                                  "moves the page's first lines up; write 0 or more");
          }
          break;
        case TemplateLineInfo::kInclude:
          // checkInclude has to run first, as only an include that is really followed can print.
          // The second check is for "@" includes of the top template, with the sections that have
          // had text above this line.
          if (checkInclude(shown, n, info, depth, chain) && depth == 0 && info.marker == '@') {
            checkIncludeBeforeText(shown, n, info, texted);
          }
          break;
        case TemplateLineInfo::kVerticalPosition:
          // The search for a digit starts at the period, so digits before it do not count as a
          // line number.
          if (firstVisit && line.find_first_of("0123456789", line.find('.')) == std::string::npos) {
            findings_.warning(shown, n,
                              "a vertical position without a line number moves to the page's "
                              "last line; write the line, for instance @.12");
          }
          break;
        case TemplateLineInfo::kHeader:
        case TemplateLineInfo::kIgnored:
          break;
        case TemplateLineInfo::kText:
          // A file's text is judged once, by the formats that were defined when the walk first
          // reached it.
          if (!firstVisit) break;
          if (!anySection) {
            // The counter moves for lines that hold more than blanks, so the first such line is
            // reported and the later ones are passed over.
            if (!trimBlanks(line).empty() && strayText++ == 0) {
              findings_.warning(shown, n,
                                "text before the first language section is never printed; put "
                                "a language line (byte 127, I and the code) before it");
            }
            break;
          }
          if (sectionValid) checkText(shown, n, info);
          // Noted whether or not the line is blank and whether or not the code is valid. The set
          // is used for the top template alone, whose single visit is a first visit.
          texted.insert(section);
          break;
      }
    }
  }

  // `count` is the definition's place within its file. The limit is dealt with first, then
  // columns, indent and alignment code, since the width makes sense only with valid columns.
  void checkDefinition(const std::string& shown, long n, const std::string& line,
                       const TemplateLineInfo& info, int count) {
    // Equality, not greater than, so a file with twelve definitions gets this finding once.
    if (count == kTemplateDefinitionLimit + 1) {
      findings_.error(shown, n,
                      "a tenth format definition in one file: the table holds nine, so this one "
                      "and those after it are ignored; put them in an included template");
      return;
    }
    if (count > kTemplateDefinitionLimit) return;
    // The ninth is stored, so after the warning its columns and code are checked like those of the
    // others.
    if (count == kTemplateDefinitionLimit) {
      findings_.warning(shown, n,
                        "a ninth format definition is kept but no line can choose it: the bytes "
                        "2 to 9 choose the formats 1 to 8; put it in an included template");
    }
    const FormatEntry& f = info.format;
    std::string hint;
    // The byte behind the leading 127. A directive in a small letter ends up here as a definition,
    // and the hint tells the writer so if its columns turn out malformed.
    const char second = line.size() > 1 ? line[1] : '\0';
    if (second == 'p' || second == 's' || second == 'l' || second == 'a' || second == 't' ||
        second == 'i') {
      hint = " (directives are capital letters: " + std::string(1, toUpperAscii(second)) +
             ", not " + std::string(1, second) + ")";
    }
    if (f.startColumn < 1 || f.endColumn < f.startColumn) {
      findings_.error(shown, n,
                      "malformed format definition: columns " + std::to_string(f.startColumn) +
                          " to " + std::to_string(f.endColumn) + hint +
                          "; write byte 127, the first and the last column in two digits each, "
                          "the indent in three, and the alignment code, for instance 1095  0E");
      return;
    }
    // A negative indent hangs the first line to the left: columns 10 to 95 with indent -5 start at
    // 5 and are 95 - 5 + 1 = 91 wide. A positive one leaves the start at 10 and the width at 86.
    const int start = f.startColumn - (f.indent < 0 ? -f.indent : 0);
    const int width = f.endColumn - start + 1;
    // Columns 10 to 20 are 11 wide, so an indent of 11 leaves no room while 10 leaves one column.
    // A hanging indent widens the line by its own size and cannot fail here.
    if ((f.indent > 0 ? f.indent : -f.indent) >= width) {
      findings_.error(shown, n,
                      "format definition with indent " + std::to_string(f.indent) +
                          " in a width of " + std::to_string(width) +
                          ": no text fits on a line and the letter never ends; make the indent "
                          "smaller than the width");
      return;
    }
    // First column 3 with indent -5 gives -2. It is a warning because there is still room for
    // text.
    if (start < 1) {
      findings_.warning(shown, n,
                        "format definition whose hanging indent starts the first line at column " +
                            std::to_string(start) + ", left of the page; lower the indent");
    }
    // The capital form is tested first: a letter unknown in both forms is an error, while "e"
    // passes here and gets the milder finding below.
    if (!isAlignmentCode(static_cast<char>(toUpperAscii(static_cast<unsigned char>(f.code))))) {
      findings_.error(shown, n,
                      "format definition with the alignment code " +
                          quoted(std::string(1, f.code)) +
                          ", none of E, L, I, N, D, R, C, A, B: its lines are neither filled nor "
                          "aligned; end the line with one of the nine codes");
    } else if (!isAlignmentCode(f.code)) {
      findings_.warning(
          shown, n,
          "format definition with the small letter " + quoted(std::string(1, f.code)) +
              ": the text is laid out as " +
              std::string(1, static_cast<char>(toUpperAscii(static_cast<unsigned char>(f.code)))) +
              " but printed unjustified; write the code as a capital letter");
    }
  }

  // An "@" include that comes before the first text of a language's letter starts the
  // document itself, and ends it when it is done: the letter's text becomes a second document.
  void checkIncludeBeforeText(const std::string& shown, long n, const TemplateLineInfo& info,
                              const std::set<std::string>& texted) {
    // Reads the language sections of the included file itself; those of templates nested in it are
    // not gathered.
    const std::string included = languagesOf(session_.rootFolder + "TEXTOS\\" + info.text + ".txt");
    std::string early;
    for (size_t i = 0; i + 3 <= included.size(); i += 3) {
      const std::string code = included.substr(i, 3);
      // A language is named when it has had no text yet, the top template has a section for it and
      // it is not listed already. If both files have CAT and SPA and only CAT has had text, the
      // finding names SPA.
      if (texted.count(code) == 0 && topLanguages_.find(code) != std::string::npos &&
          early.find(code) == std::string::npos) {
        early += (early.empty() ? "" : ", ") + code;
      }
    }
    if (early.empty()) return;
    findings_.warning(shown, n,
                      "include " + quoted(info.text) + " comes before any text of the letters in " +
                          early +
                          ", so what it prints there is a document of its own, with its own "
                          "SEND line and first page; put the include after the letter's first "
                          "text line, or outside the sections");
  }

  // True when the include is followed.
  bool checkInclude(const std::string& shown, long n, const TemplateLineInfo& info, int depth,
                    std::vector<std::string>& chain) {
    const std::string path = session_.rootFolder + "TEXTOS\\" + info.text + ".txt";
    const std::string host = hostPathForLookup(path);
    // Includes in the top template come in with depth 0, so checkFile is not called with a depth
    // above the limit.
    if (depth >= kTemplateIncludeDepthLimit) {
      findings_.error(shown, n,
                      "includes nest deeper than " + std::to_string(kTemplateIncludeDepthLimit) +
                          ": this include is ignored; include fewer templates inside each other");
      return false;
    }
    // The chain holds the files being read right now. A template included twice side by side is
    // therefore no loop, while one that is reached from within itself is.
    for (const std::string& outer : chain) {
      if (outer == host) {
        findings_.error(shown, n,
                        "the template includes itself (" + quoted(info.text) +
                            "): the text "
                            "repeats until the include limit; remove the include");
        return false;
      }
    }
    // fileExists also says no to things that are on the disk, so stat is asked to tell a missing
    // file from a folder and from a read-only file.
    if (!fileExists(path)) {
      struct stat st;
      // `st` is filled only when stat succeeds, so `there` must be tested before the mode is
      // looked at.
      const bool there = ::stat(host.c_str(), &st) == 0;
      std::string why;
      if (!there) {
        why = "is not found: tried " + host +
              "; includes are looked for in TEXTOS\\ under "
              "QORROOT, with .txt added";
      } else if (S_ISDIR(st.st_mode)) {
        why = "names a folder, " + host + "; the include is ignored";
      } else {
        why = host +
              " is read-only, and the merge program takes a read-only include for a "
              "missing one and leaves it out; make it writable";
      }
      findings_.error(shown, n, "include " + quoted(info.text) + " " + why);
      return false;
    }
    // The bytes of an included file are looked at the first time it is met, so that including it
    // again does not repeat those findings. Later on it stands as read, and checkFile decides
    // whether its lines need another pass.
    const TextFileFacts bytes = checkedFiles_.insert(host).second
                                    ? checkTextFile(path, findings_)
                                    : TextFileFacts{true, false, host, false};
    // Still counts as followed, so the caller goes on to check where the include stands.
    if (bytes.oneLine) return true;
    // The path is on the chain just while its lines are read; taking it off afterwards lets a
    // later include name the same file.
    chain.push_back(host);
    checkFile(path, depth + 1, chain);
    chain.pop_back();
    return true;
  }

  // Checks a line of a valid language section for its format byte, for stray control bytes and for
  // names that lead nowhere, in that order.
  void checkText(const std::string& shown, long n, const TemplateLineInfo& info) {
    const std::string& text = info.text;
    const unsigned char selector = text.empty() ? 0 : static_cast<unsigned char>(text[0]);
    // The byte is one more than the format number: byte 3 chooses format 2 and looks at
    // defined_[2]. A line that begins with another byte is not tested.
    if (selector >= 2 && selector <= 9 && !defined_[selector - 1]) {
      findings_.warning(shown, n,
                        "the byte " + std::to_string(selector) + " chooses format " +
                            std::to_string(selector - 1) +
                            ", which no definition before it sets: the line prints in columns 1 "
                            "to 95; define the format, or choose another");
    }
    for (size_t i = 0; i < text.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      // Besides printable bytes, 16, 17 and 18 pass anywhere and 1 to 9 pass in the first place; a
      // tab, byte 9, further along is reported.
      if (c >= 32 || c == 16 || c == 17 || c == 18 || (i == 0 && c >= 1 && c <= 9)) continue;
      findings_.warning(
          shown, n,
          "byte " + std::to_string(c) +
              " in the text prints as a blank and moves "
              "the line breaks after it; remove it (bytes 1 to 9 select a format only "
              "as a line's first byte)");
      // One finding a line is enough, even when several such bytes follow.
      break;
    }
    // Without a usable data source the field names are not known, and sound references would be
    // reported as wrong.
    if (!data_.usable) return;
    for (const FieldReference& ref : info.references) {
      // A mark with no name behind it refers to nothing.
      if (ref.nameLength == 0) continue;
      const std::string name = text.substr(ref.at + 1, ref.nameLength);
      if (known_.count(toUpperAscii(name)) != 0) {
        // emplace keeps the first spelling met, with its mark; the same name in other capitals
        // later on changes nothing.
        referenced_.emplace(toUpperAscii(name), std::string(1, text[ref.at]) + name);
        continue;
      }
      // In "info@host" the mark follows the letter "o", so the text is probably meant as it stands
      // and gets a warning; after a blank it would be an error.
      const bool inWord = ref.at > 0 && isNameByte(static_cast<unsigned char>(text[ref.at - 1]));
      const std::string what = std::string(1, text[ref.at]) + name;
      if (inWord) {
        findings_.warning(
            shown, n,
            quoted(what) +
                " (inside a word, as in a mail address) names no field "
                "of the data source and no merge.tmp entry, so it prints as it stands");
      } else {
        findings_.error(shown, n,
                        quoted(what) + " names no field of the data source " + data_.shown +
                            " and no merge.tmp entry (MEM1 to MEM8, FEC0, FEC1, FECHA, FEC3, "
                            "FEC4): it prints as it stands in every letter; correct the name");
      }
    }
  }

  // The session, the data facts and the list of findings are borrowed and must outlive this
  // object.
  const SessionEnvironment& session_;
  const DataSourceFacts& data_;
  FindingList& findings_;
  std::set<std::string> known_;         // the names a reference may use, in capitals
  std::set<std::string> checked_;       // files whose lines have been looked at
  std::set<std::pair<std::string, int>> visited_;  // files and the include depths they were read at
  std::set<std::string> checkedFiles_;  // files whose bytes have been looked at
  std::string topLanguages_;            // of the template the run names
  std::map<std::string, std::string> referenced_;  // see TemplateFacts::referencedFields
  // The formats a definition has set so far, in the order the run reads the templates: the
  // table is one for the whole run.
  std::array<bool, kTemplateDefinitionLimit + 1> defined_{};
};

}  // namespace

// Gives the codes of the template's own sections and makes no findings. Includes are not followed,
// and a template that cannot be opened gives an empty string.
std::string templateLanguages(const SessionEnvironment& session, const MergeOptions& options) {
  return TemplateCheck::languagesOf(templateFilePath(session.rootFolder, options.Circular));
}

// A new object for each call starts with an empty format table and empty visited sets, so one
// check does not colour the next.
TemplateFacts checkTemplate(const SessionEnvironment& session, const MergeOptions& options,
                            const DataSourceFacts& data, FindingList& findings) {
  return TemplateCheck(session, data, findings).run(options.Circular);
}

}  // namespace qor
