#include "check/data_source_check.h"

#include <map>

#include "base/line_reader.h"
#include "base/text.h"
#include "check/text_file_check.h"
#include "merge/circular_run.h"
#include "merge/data_source.h"
#include "platform/confined_path.h"

namespace qor {
namespace {

char markerOf(const std::string& line) { return line.empty() ? '\0' : line[0]; }
bool isMarker(char c) { return c == '-' || c == '+' || c == '*'; }

// Where each record of the file begins and how many fields it has, counted by the markers of its
// lines as the run's mode reads them: records end at a "*" line in both modes.
struct RecordShape {
  long line = 0;
  long fields = 0;
  bool complete = false;
};

// True when `value` looks like one mail address: a name, one "@", a domain with a dot, and no
// blank or comma (the SEND line separates its parts with commas).
bool looksLikeMailAddress(const std::string& value) {
  const size_t at = value.find('@');
  if (at == std::string::npos || at == 0 || value.find('@', at + 1) != std::string::npos) {
    return false;
  }
  const std::string domain = value.substr(at + 1);
  const size_t dot = domain.find('.');
  if (dot == std::string::npos || dot == 0 || domain.back() == '.') return false;
  for (unsigned char c : value) {
    if (c <= 32 || c == ',' || c >= 127) return false;
  }
  return true;
}

class DataSourceCheck {
 public:
  DataSourceCheck(const MergeOptions& options, char run, const std::string& rootFolder,
                  FindingList& findings)
      : options_(options), letters_(run == 'C'), rootFolder_(rootFolder), findings_(findings) {}

  DataSourceFacts run() {
    if (trimBlanks(options_.Merge).empty()) return facts_;  // the options' check said so
    const TextFileFacts bytes = checkTextFile(options_.Merge, findings_);
    facts_.shown = bytes.hostPath;
    if (!bytes.read) {
      findings_.error(facts_.shown, 0,
                      bytes.missing ? "the data source (Merge " + quoted(options_.Merge) +
                                          ") is not found: the run prints nothing; Merge is a "
                                          "path taken from the folder the merge program starts "
                                          "in: give the right one"
                                    : "the data source cannot be read: the run prints nothing; "
                                      "give the suite's users read access to it");
      return facts_;
    }
    if (!readShapes()) return facts_;
    facts_.usable = true;
    readValues();
    return facts_;
  }

 private:
  // The structure pass: the header's lines and each record's first line and field count.
  bool readShapes() {
    LineReader in;
    in.open(options_.Merge);
    std::string line;
    long n = 0;
    bool headerEnded = false;
    std::map<std::string, long> names;  // in capitals, with their line
    FindingCap odd;
    RecordShape shape;
    bool inRecord = false;
    bool recordHasContent = false;
    while (in.readLine(&line)) {
      ++n;
      const char marker = markerOf(line);
      if (!headerEnded) {
        if (n == 1 && marker != '+' && marker != '*') {
          findings_.error(facts_.shown, 1,
                          "does not begin with a header line (\"+\" and a field name), so it is "
                          "no data source: the run prints nothing (a CSV file? convert it with "
                          "qorimport)");
          return false;
        }
        if (marker == '+' || marker == '*') {
          const std::string name = line.substr(1);
          const std::string upper = toUpperAscii(name);
          if (name.empty()) {
            findings_.warning(facts_.shown, n,
                              "a header line names no field: its field can be referred to by "
                              "no name; give it one");
          } else if (names.count(upper) != 0) {
            findings_.warning(facts_.shown, n,
                              "field " + quoted(name) + " is named twice (first on line " +
                                  std::to_string(names[upper]) +
                                  "): references find the first; rename one of them");
          } else {
            names[upper] = n;
          }
          for (const char* special : {"DES0", "DES1", "DESMAIL", "DESLANG"}) {
            if (letters_ && upper == special && name != special) {
              findings_.warning(facts_.shown, n,
                                "field " + quoted(name) + " is not " + special +
                                    ": the letter run knows its special fields only in capital "
                                    "letters; write " +
                                    special);
            }
          }
        } else if (letters_) {
          findings_.error(facts_.shown, n,
                          "a header line must be \"+\" or \"*\" and a field name: this line "
                          "takes a name's place, and the names after it belong to the wrong "
                          "fields; remove it or mark it");
        } else {
          findings_.warning(facts_.shown, n,
                            "a header line must be \"+\" or \"*\" and a field name: the label "
                            "run ignores this one; remove it");
        }
        if (marker == '*') headerEnded = true;
        continue;
      }
      if (!inRecord) {
        shape = RecordShape{n, 0, false};
        inRecord = true;
        recordHasContent = false;
      }
      // The label run passes over lines without a marker; the letter run over nothing.
      if (letters_ ? !line.empty() : isMarker(marker)) recordHasContent = true;
      if (!isMarker(marker) && odd.take()) {
        findings_.warning(facts_.shown, n,
                          std::string(line.empty() ? "an empty line"
                                                   : "a line that starts with "
                                                     "none of -, + and *") +
                              (letters_ ? " inside a record ends a field of its own, and the "
                                          "fields after it shift by one"
                                        : " is ignored by the label run") +
                              "; start every line with its marker");
      }
      if (letters_ ? marker != '-' : (marker == '+' || marker == '*')) ++shape.fields;
      if (marker == '*') {
        shape.complete = true;
        shapes_.push_back(shape);
        inRecord = false;
      }
    }
    odd.finish(findings_, facts_.shown, Severity::kWarning, "lines without a marker");
    if (!headerEnded) {
      findings_.error(facts_.shown, n == 0 ? 0 : 1,
                      n == 0 ? "is empty: the run prints nothing"
                             : "the header has no record-end line (\"*\" and the last field "
                               "name), so no record is ever complete and nothing is printed; "
                               "mark the header's last line with \"*\"");
      return false;
    }
    if (inRecord && !recordHasContent) {
      if (letters_) {
        findings_.warning(facts_.shown, shape.line,
                          "empty lines after the last record are read as one more record, which "
                          "the file ends inside: nothing is printed for it; remove them");
      }
    } else if (inRecord) {
      findings_.error(facts_.shown, shape.line,
                      "the last record has no record-end line (\"*\"): the file ends inside it "
                      "and it is not printed; end its last field with a \"*\" line");
    }
    if (shapes_.empty() && (!inRecord || !recordHasContent)) {
      findings_.warning(facts_.shown, 0, "holds only the header: the run prints nothing");
    }
    return true;
  }

  // The values pass, through the data source reader in the run's mode.
  void readValues() {
    DataSource source;
    source.open(options_.Merge);
    source.countHeaderFields();
    const ReadMode mode = letters_ ? ReadMode::kLetter : ReadMode::kLabel;
    source.readHeader(mode);
    facts_.fieldNames = source.fieldNames();
    const long headerFields = static_cast<long>(facts_.fieldNames.size());
    FindingCap extra;
    for (const RecordShape& shape : shapes_) {
      if (shape.fields > headerFields && extra.take()) {
        findings_.warning(facts_.shown, shape.line,
                          "this record has " + std::to_string(shape.fields) +
                              " fields, the header names " + std::to_string(headerFields) +
                              ": the fields after the last name are ignored; name them in the "
                              "header or remove them");
      }
    }
    extra.finish(findings_, facts_.shown, Severity::kWarning, "records with more fields");
    FindingCap fewer;
    for (const RecordShape& shape : shapes_) {
      if (shape.fields >= headerFields || !fewer.take()) continue;
      const std::string& first = facts_.fieldNames[static_cast<size_t>(shape.fields)];
      findings_.warning(
          facts_.shown, shape.line,
          "this record has " + std::to_string(shape.fields) + " fields, the header names " +
              std::to_string(headerFields) + ": " +
              (letters_ ? "the fields from " + quoted(first) +
                              " on are missing, so the letter prints references to them as "
                              "they stand (@" +
                              first +
                              ") and a missing DESLANG keeps the language of the record "
                              "before"
                        : "the label lines from " + quoted(first) + " on stay empty") +
              "; add the missing fields, empty if need be");
    }
    fewer.finish(findings_, facts_.shown, Severity::kWarning, "records with fewer fields");
    if (letters_) {
      for (const RecordShape& shape : shapes_) {
        if (shape.fields < headerFields) facts_.shortRecords.push_back({shape.line, shape.fields});
      }
    }
    if (letters_) {
      readLetterValues(source);
    } else {
      checkLabelFields();
    }
    source.close();
  }

  void readLetterValues(DataSource& source) {
    MergeRecord record;
    FindingCap mail;
    FindingCap reference;
    size_t index = 0;
    while (source.readRecord(ReadMode::kLetter, &record) && record.complete) {
      const long line = index < shapes_.size() ? shapes_[index].line : 0;
      ++index;
      RecordLanguage language{record.number, line, std::nullopt};
      for (const MergeField& field : record.fields) {
        if (!field.ended || field.lines.empty()) continue;
        const std::string& value = field.lines.back();
        if (field.name == "DESLANG") {
          language.DESLANG = value;
        } else if (field.name == "DESMAIL" && !trimLeftBlanks(value).empty() &&
                   !looksLikeMailAddress(value) && mail.take()) {
          findings_.warning(facts_.shown, line,
                            "DESMAIL " + quoted(value) +
                                " does not look like a mail address "
                                "(name@domain, with no blank or comma): the letter is mailed to it "
                                "all the same; correct the address");
        } else if (field.name == "DES0" && !value.empty()) {
          checkReference(value, line, reference);
        }
      }
      facts_.records.push_back(std::move(language));
    }
    mail.finish(findings_, facts_.shown, Severity::kWarning, "implausible mail addresses");
    reference.finish(findings_, facts_.shown, Severity::kWarning, "DES0 references");
  }

  // A DES0 reference gives the letter's archive path, which must name a file inside
  // DOCUMENT\ of the root folder: the print program refuses any other.
  void checkReference(const std::string& value, long line, FindingCap& cap) {
    const std::string path = documentPathFromReference(value);
    if (path.empty()) {
      if (cap.take()) {
        findings_.warning(facts_.shown, line,
                          "DES0 " + quoted(value) +
                              " begins with none of the letters I, P, R, "
                              "V, F, H, E, N, C, T, A: the letter gets no archive path; begin the "
                              "reference with the letter of its kind");
      }
      return;
    }
    if (!pathInside(rootFolder_ + "DOCUMENT", rootFolder_ + path) && cap.take()) {
      findings_.error(facts_.shown, line,
                      "DES0 " + quoted(value) + " gives the archive path " + quoted(path) +
                          ", which leaves DOCUMENT\\: the print program refuses to archive or "
                          "mail the letter; write a reference without \"..\" or separators");
    }
  }

  void checkLabelFields() {
    for (const std::string& name : facts_.fieldNames) {
      const std::string upper = toUpperAscii(name);
      if (upper.size() == 4 && upper.compare(0, 3, "DES") == 0 && upper[3] >= '0' &&
          upper[3] <= '4') {
        return;
      }
    }
    findings_.error(facts_.shown, 1,
                    "the header names none of the label fields DES0 to DES4: every label is "
                    "blank (and PriEti is reset all the same); name the label lines' fields DES0 "
                    "to DES4");
  }

  const MergeOptions& options_;
  const bool letters_;
  const std::string& rootFolder_;
  FindingList& findings_;
  DataSourceFacts facts_;
  std::vector<RecordShape> shapes_;  // the complete records
};

}  // namespace

void FindingCap::finish(FindingList& findings, const std::string& file, Severity severity,
                        const std::string& what) const {
  if (count_ <= limit_) return;
  findings.add(file, 0, severity,
               "and " + std::to_string(count_ - limit_) + " more " + what + " like those above");
}

DataSourceFacts checkDataSource(const MergeOptions& options, char run,
                                const std::string& rootFolder, FindingList& findings) {
  return DataSourceCheck(options, run, rootFolder, findings).run();
}

}  // namespace qor
