#include "check/data_source_check.h"

#include <functional>
#include <algorithm>
#include <exception>
#include <map>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "base/code_page.h"
#include "base/line_reader.h"
#include "base/mail_address.h"
#include "base/text.h"
#include "check/text_file_check.h"
#include "merge/circular_run.h"
#include "merge/data_source.h"
#include "platform/confined_path.h"
#include "platform/host_fs.h"
#include "spool/spool_reader.h"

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


class DataSourceCheck {
 public:
  DataSourceCheck(const MergeOptions& options, MergeRun run, const std::string& rootFolder,
                  FindingList& findings, std::function<void(const RecordLanguage&)> eachRecord)
      : options_(options),
        letters_(run == MergeRun::kLetters),
        rootFolder_(rootFolder),
        out_(findings),
        eachRecord_(std::move(eachRecord)) {}

  DataSourceFacts run() {
    if (trimBlanks(options_.Merge).empty()) return facts_;  // the options' check said so
    // The file's bytes are looked at on a thread of their own while the passes read it; what
    // they find is said first, and nothing else when the file cannot be read, as when they were
    // looked at before the passes began.
    TextFileFacts bytes;
    FindingList byteFindings;
    std::exception_ptr byteFailure;
    std::thread looking;
    try {
      looking = std::thread([&] {
        try {
          bytes = checkTextFile(options_.Merge, byteFindings);
        } catch (...) {
          byteFailure = std::current_exception();
        }
      });
    } catch (const std::system_error&) {
      bytes = checkTextFile(options_.Merge, byteFindings);  // no thread to be had
    }
    struct Joined {
      std::thread& thread;
      ~Joined() {
        if (thread.joinable()) thread.join();
      }
    } joined{looking};
    facts_.shown = hostPathForLookup(options_.Merge);
    readPasses();
    if (looking.joinable()) looking.join();
    if (byteFailure) std::rethrow_exception(byteFailure);
    addAll(byteFindings, out_);
    if (!bytes.read) {
      out_.error(bytes.hostPath, 0,
                 bytes.missing ? "the data source (Merge " + quoted(options_.Merge) +
                                     ") is not found: the run prints nothing; Merge is a "
                                     "path taken from the folder the merge program starts "
                                     "in: give the right one"
                               : "the data source cannot be read: the run prints nothing; "
                                 "give the suite's users read access to it");
      DataSourceFacts unread;
      unread.shown = bytes.hostPath;
      return unread;
    }
    addAll(findings_, out_);
    return facts_;
  }

 private:
  static void addAll(const FindingList& from, FindingList& to) {
    for (const Problem& f : from.all()) to.add(f.file, f.line, f.severity, f.message);
  }

  // The structure pass and the values pass read the file side by side, a record at a time,
  // so that memory does not grow with the file. What the values pass finds is said after
  // everything the structure pass finds, as when one pass followed the other.
  void readPasses() {
    lines_.limitLineLength(kShapeLineBytes);
    lines_.open(options_.Merge);
    if (!readHeaderShape()) return;
    facts_.usable = true;
    readValues();
    for (const FindingList* list : {&extraFindings_, &fewerFindings_, &valueFindings_}) {
      addAll(*list, findings_);
    }
  }

  // The structure pass looks at each line's first byte, and at the names of the header: no
  // more of a line is kept than this.
  static constexpr size_t kShapeLineBytes = 64 * 1024;

  // The structure pass, up to the end of the header: the header's lines. False when the file
  // is no data source (the finding made).
  bool readHeaderShape() {
    std::string& line = line_;
    bool headerEnded = false;
    std::map<std::string, long> names;  // in capitals, with their line
    while (!headerEnded && lines_.readLine(&line)) {
      const long n = ++lineNumber_;
      const char marker = markerOf(line);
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
    }
    if (!headerEnded) {
      findings_.error(facts_.shown, lineNumber_ == 0 ? 0 : 1,
                      lineNumber_ == 0 ? "is empty: the run prints nothing"
                                       : "the header has no record-end line (\"*\" and the last "
                                         "field name), so no record is ever complete and "
                                         "nothing is printed; mark the header's last line with "
                                         "\"*\"");
      return false;
    }
    return true;
  }

  // The structure pass, one complete record further: its first line and field count into
  // `shape`. False at the end of the file, once what the end says is said.
  bool nextShape(RecordShape* shape) {
    if (shapesEnded_) return false;
    // Only a line's first byte counts here: it is looked at where the reader holds it.
    std::string_view line;
    while (lines_.readLine(&line)) {
      const long n = ++lineNumber_;
      const char marker = line.empty() ? '\0' : line[0];
      if (!inRecord_) {
        shape_ = RecordShape{n, 0, false};
        inRecord_ = true;
        recordHasContent_ = false;
      }
      // The label run passes over lines without a marker; the letter run over nothing.
      if (letters_ ? !line.empty() : isMarker(marker)) recordHasContent_ = true;
      if (!isMarker(marker) && odd_.take()) {
        findings_.warning(facts_.shown, n,
                          std::string(line.empty() ? "an empty line"
                                                   : "a line that starts with "
                                                     "none of -, + and *") +
                              (letters_ ? " inside a record ends a field of its own, and the "
                                          "fields after it shift by one"
                                        : " is ignored by the label run") +
                              "; start every line with its marker");
      }
      if (letters_ ? marker != '-' : (marker == '+' || marker == '*')) ++shape_.fields;
      if (marker == '*') {
        shape_.complete = true;
        inRecord_ = false;
        ++completeShapes_;
        *shape = shape_;
        return true;
      }
    }
    shapesEnded_ = true;
    odd_.finish(findings_, facts_.shown, Severity::kWarning, "lines without a marker");
    if (inRecord_ && !recordHasContent_) {
      if (letters_) {
        findings_.warning(facts_.shown, shape_.line,
                          "empty lines after the last record are read as one more record, which "
                          "the file ends inside: nothing is printed for it; remove them");
      }
    } else if (inRecord_) {
      findings_.error(facts_.shown, shape_.line,
                      "the last record has no record-end line (\"*\"): the file ends inside it "
                      "and it is not printed; end its last field with a \"*\" line");
    }
    if (completeShapes_ == 0 && (!inRecord_ || !recordHasContent_)) {
      findings_.warning(facts_.shown, 0, "holds only the header: the run prints nothing");
    }
    return false;
  }

  // The next complete record's shape, its field count checked against the header's; a shape
  // of line 0 past the last one.
  RecordShape takeShape() {
    RecordShape shape;
    if (!nextShape(&shape)) return RecordShape();
    if (shape.fields > headerFields_ && extra_.take()) {
      extraFindings_.warning(facts_.shown, shape.line,
                             "this record has " + std::to_string(shape.fields) +
                                 " fields, the header names " + std::to_string(headerFields_) +
                                 ": the fields after the last name are ignored; name them in "
                                 "the header or remove them");
    }
    if (shape.fields < headerFields_) {
      if (fewer_.take()) {
        const std::string& first = facts_.fieldNames[static_cast<size_t>(shape.fields)];
        fewerFindings_.warning(
            facts_.shown, shape.line,
            "this record has " + std::to_string(shape.fields) + " fields, the header names " +
                std::to_string(headerFields_) + ": " +
                (letters_ ? "the fields from " + quoted(first) +
                                " on are missing, so the letter prints references to them as "
                                "they stand (@" +
                                first +
                                ") and a missing DESLANG keeps the language of the record "
                                "before"
                          : "the label lines from " + quoted(first) + " on stay empty") +
                "; add the missing fields, empty if need be");
      }
      if (letters_) keepShortRecord(shape);
    }
    return shape;
  }

  // See DataSourceFacts::shortRecords.
  void keepShortRecord(const RecordShape& shape) {
    ++facts_.shortRecordCounts[static_cast<size_t>(shape.fields)];
    int asShort = 0;
    for (const DataSourceFacts::ShortRecord& kept : facts_.shortRecords) {
      if (kept.fields <= shape.fields && ++asShort == kShortRecordsShown) return;
    }
    facts_.shortRecords.push_back({shape.line, shape.fields});
  }
  static constexpr int kShortRecordsShown = 5;

  // The values pass, through the data source reader in the run's mode, beside the structure
  // pass's records.
  void readValues() {
    DataSource source;
    source.open(options_.Merge);
    source.countHeaderFields();
    const ReadMode mode = letters_ ? ReadMode::kLetter : ReadMode::kLabel;
    source.readHeader(mode);
    facts_.fieldNames = source.fieldNames();
    headerFields_ = static_cast<long>(facts_.fieldNames.size());
    if (letters_) facts_.shortRecordCounts.assign(static_cast<size_t>(headerFields_), 0);
    if (letters_) {
      readLetterValues(source);
    } else {
      checkLabelFields();
      readLabelValues(source);
    }
    while (takeShape().line != 0) {
    }
    extra_.finish(extraFindings_, facts_.shown, Severity::kWarning, "records with more fields");
    fewer_.finish(fewerFindings_, facts_.shown, Severity::kWarning, "records with fewer fields");
    source.close();
  }

  void readLetterValues(DataSource& source) {
    MergeRecord record;
    FindingCap mail;
    FindingCap reference;
    while (source.readRecord(ReadMode::kLetter, &record) && record.complete) {
      const long line = takeShape().line;
      RecordLanguage language{record.number, line, std::nullopt};
      for (const MergeField& field : record.fields) {
        if (!field.ended || field.lines.empty()) continue;
        const std::string& value = field.lines.back();
        if (field.name == "DESLANG") {
          language.DESLANG = value;
        } else if (field.name == "DESMAIL" && !trimLeftBlanks(value).empty()) {
          checkAddress(value, line, mail);
        } else if (field.name == "DES0" && !value.empty()) {
          checkReference(value, line, reference);
        }
      }
      if (eachRecord_) eachRecord_(language);
    }
    mail.finish(valueFindings_, facts_.shown, Severity::kWarning, "implausible mail addresses");
    reference.finish(valueFindings_, facts_.shown, Severity::kWarning, "DES0 references");
  }

  // The print program's own test and words: an implausible address is printed, not mailed; one
  // with accents goes only where the server can take it.
  void checkAddress(const std::string& value, long line, FindingCap& cap) {
    const std::string address = toUtf8_.convert(trimBlanks(value));
    if (!plausibleMailAddress(address, AddressCharacters::kInternational)) {
      if (cap.take()) {
        valueFindings_.warning(facts_.shown, line,
                               "DESMAIL " + quoted(value) +
                                   " is not a plausible mail address: the document is printed "
                                   "instead; correct DESMAIL in its record");
      }
    } else if (!plausibleMailAddress(address) && cap.take()) {
      valueFindings_.warning(facts_.shown, line,
                             "DESMAIL " + quoted(value) +
                                 " has letters beyond ASCII: it is mailed only through a server "
                                 "that offers SMTPUTF8 (accents in the domain alone go to any "
                                 "server as IDNA); with another the document is printed at the "
                                 "end of the run instead");
    }
  }

  // A DES0 reference gives the letter's archive path, which must name a file inside
  // DOCUMENT\ of the root folder: the print program refuses any other.
  void checkReference(const std::string& value, long line, FindingCap& cap) {
    const std::string path = documentPathFromReference(value);
    if (path.empty()) {
      if (cap.take()) {
        valueFindings_.warning(facts_.shown, line,
                          "DES0 " + quoted(value) +
                              " begins with none of the letters I, P, R, "
                              "V, F, H, E, N, C, T, A: the letter gets no archive path; begin the "
                              "reference with the letter of its kind");
      }
      return;
    }
    if (!archivePathInside(path) && cap.take()) {
      valueFindings_.error(facts_.shown, line,
                      "DES0 " + quoted(value) + " gives the archive path " + quoted(path) +
                          ", which leaves DOCUMENT\\: the print program refuses to archive or "
                          "mail the letter; write a reference without \"..\" or separators");
      return;
    }
    // Inside, but not plain or too long or deep: the print program refuses it all the same.
    std::vector<std::string> names;
    std::string why;
    if ((!plainNamesBelow("DOCUMENT\\", path, kArchivePathMaxNames, kArchivePathMaxBytes, &names,
                          &why) ||
         names.size() < 2) &&
        cap.take()) {
      valueFindings_.error(facts_.shown, line,
                      "DES0 " + quoted(value) + " gives the archive path " + quoted(path) +
                          ", which the print program refuses to archive or mail (" +
                          (why.empty() ? "no file in a type folder" : why) +
                          "); write a shorter reference without \"..\" or separators");
    }
  }

  // Whether the archive path `path` stays inside DOCUMENT\ of the root folder. Most name a
  // file below it plainly, with no "." and no "/", which is inside exactly when the folder itself
  // can be named: that is found out once, not resolved again for every record.
  bool archivePathInside(const std::string& path) {
    const std::string_view kFolder = "DOCUMENT\\";
    const std::string_view below =
        std::string_view(path).substr(std::min(path.size(), kFolder.size()));
    if (path.compare(0, kFolder.size(), kFolder) == 0 &&
        below.find_first_not_of('\\') != std::string_view::npos &&
        below.find_first_of("./") == std::string_view::npos) {
      if (!documentFolderNamed_) {
        documentFolderNamed_ =
            pathInside(rootFolder_ + "DOCUMENT", rootFolder_ + "DOCUMENT\\X").has_value();
      }
      return *documentFolderNamed_;
    }
    return pathInside(rootFolder_ + "DOCUMENT", rootFolder_ + path).has_value();
  }

  // A label line holds EtiCar bytes of one line (the first line the last EtiCar - 7, ending
  // seven blanks before the label's right edge): what a record's value has beyond is not printed.
  void readLabelValues(DataSource& source) {
    const long width = options_.EtiCar;
    if (width < 1) return;
    MergeRecord record;
    FindingCap cut;
    while (source.readRecord(ReadMode::kLabel, &record) && record.complete) {
      const long line = takeShape().line;
      for (const MergeField& field : record.fields) {
        const std::string name = toUpperAscii(field.name);
        if (name.size() != 4 || name.compare(0, 3, "DES") != 0 || name[3] < '0' ||
            name[3] > '4' || field.lines.empty()) {
          continue;
        }
        const bool first = name[3] == '0';
        std::string lost;
        std::string why;
        if (field.lines.size() > 1) {
          // The run prints the value's CR LF as two blanks, so the label line shows this.
          std::string shown = field.lines[0];
          for (size_t i = 1; i < field.lines.size(); ++i) shown += "  " + field.lines[i];
          const long room = first ? (width > 7 ? width - 7 : 0) : width;
          if (first) shown = trimRightBlanks(shown);
          if (static_cast<long>(shown.size()) > room) {
            const size_t over = shown.size() - static_cast<size_t>(room);
            lost = first ? shown.substr(0, over) : shown.substr(static_cast<size_t>(room));
          }
          why = " holds " + std::to_string(field.lines.size()) +
                " lines (a cell of several lines, joined): the label run writes its lines one "
                "after the other on that one label line, two blanks between them, cut at the "
                "label's width" +
                (lost.empty() ? std::string()
                              : std::string(first ? ", so its beginning " : ", so ") +
                                    quoted(lost) + " is cut off") +
                "; put each line in a label field of its own (DES0 to DES4)";
        } else if (first) {
          const std::string value = trimRightBlanks(field.lines[0]);
          const long room = width > 7 ? width - 7 : 0;
          if (static_cast<long>(value.size()) > room) {
            lost = value.substr(0, value.size() - static_cast<size_t>(room));
            why = " is longer than the " + std::to_string(room) +
                  " bytes the first line of a label shows (EtiCar less 7): its beginning " +
                  quoted(lost) + " is lost; shorten it or raise EtiCar";
          }
        } else if (static_cast<long>(field.lines[0].size()) > width) {
          lost = field.lines[0].substr(static_cast<size_t>(width));
          why = " is longer than EtiCar " + std::to_string(width) + ": " + quoted(lost) +
                " is cut off; shorten it or raise EtiCar";
        }
        if (!why.empty() && cut.take()) {
          valueFindings_.warning(facts_.shown, line,
                            "record " + std::to_string(record.number) + ": " + name + " " +
                                quoted(field.lines[0]) + why);
        }
      }
    }
    cut.finish(valueFindings_, facts_.shown, Severity::kWarning, "label lines cut");
  }

  void checkLabelFields() {
    for (const std::string& name : facts_.fieldNames) {
      const std::string upper = toUpperAscii(name);
      if (upper.size() == 4 && upper.compare(0, 3, "DES") == 0 && upper[3] >= '0' &&
          upper[3] <= '4') {
        return;
      }
    }
    valueFindings_.error(facts_.shown, 1,
                    "the header names none of the label fields DES0 to DES4: every label is "
                    "blank (and PriEti is reset all the same); name the label lines' fields DES0 "
                    "to DES4");
  }

  const MergeOptions& options_;
  const bool letters_;
  const std::string& rootFolder_;
  FindingList& out_;
  FindingList findings_;  // the passes', said after those of the file's bytes
  std::function<void(const RecordLanguage&)> eachRecord_;
  std::optional<bool> documentFolderNamed_;  // a plain name below DOCUMENT\ stays inside it
  DataSourceFacts facts_;
  const Cp850ToUtf8 toUtf8_;
  // The structure pass.
  LineReader lines_;
  std::string line_;
  long lineNumber_ = 0;
  RecordShape shape_;  // of the record being read
  bool inRecord_ = false;
  bool recordHasContent_ = false;
  bool shapesEnded_ = false;
  long completeShapes_ = 0;
  FindingCap odd_;
  // The values pass, and its findings, said after the structure pass's.
  long headerFields_ = 0;
  FindingCap extra_;
  FindingList extraFindings_;
  FindingCap fewer_;
  FindingList fewerFindings_;
  FindingList valueFindings_;
};

}  // namespace

void FindingCap::finish(FindingList& findings, const std::string& file, Severity severity,
                        const std::string& what) const {
  if (count_ <= limit_) return;
  findings.add(file, 0, severity,
               "and " + std::to_string(count_ - limit_) + " more " + what + " like those above");
}

DataSourceFacts checkDataSource(const MergeOptions& options, MergeRun run,
                                const std::string& rootFolder, FindingList& findings,
                                const std::function<void(const RecordLanguage&)>& eachRecord) {
  return DataSourceCheck(options, run, rootFolder, findings, eachRecord).run();
}

}  // namespace qor
