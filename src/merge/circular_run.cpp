#include "merge/circular_run.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "base/ordered_work_pipeline.h"
#include "base/packed_digits.h"
#include "base/text.h"
#include "locale/date_format.h"
#include "merge/data_source.h"
#include "merge/merge_tmp_reader.h"
#include "merge/merge_tmp_writer.h"
#include "merge/template_interpreter.h"
#include "spool/run_outcome.h"
#include "settings/date_settings.h"
#include "spool/spool_writer.h"

namespace qor {
namespace {

const char kLanguageOrder[] = "CATGLGOCISPA";

// Bytes `from`..`to` (1-based) of packed digits, unpacked.
std::string unpackedBytes(const std::string& packed, long from, long to) {
  return unpackDigits(substring(packed, from, to));
}

}  // namespace

std::string buildLanguageFallbackTable(const std::string& templateLanguages) {
  auto holds = [&](const char* code) { return templateLanguages.find(code) != std::string::npos; };
  struct Rule {
    const char* language;
    const char* first;
    const char* second;
    const char* otherwise;
  };
  static const Rule kRules[] = {{"CAT", "SPA", "OCI", "GLG"},
                                {"GLG", "SPA", "CAT", "OCI"},
                                {"OCI", "CAT", "SPA", "GLG"},
                                {"SPA", "GLG", "CAT", "OCI"}};
  std::string table = kLanguageOrder;
  for (size_t slot = 0; slot < 4; ++slot) {
    const Rule& r = kRules[slot];
    if (holds(r.language)) continue;
    const char* code = holds(r.first) ? r.first : holds(r.second) ? r.second : r.otherwise;
    table.replace(slot * 3, 3, code);
  }
  return table;
}

std::string mapLanguage(const std::string& fallbackTable, const std::string& code) {
  if (code.empty()) return std::string();
  size_t p = std::string(kLanguageOrder).find(code);
  if (p == std::string::npos) return std::string();
  return fallbackTable.substr(p, 3);
}

std::string documentPathFromReference(const std::string& reference) {
  if (reference.empty()) return std::string();
  const std::string r = reference.substr(1);
  switch (reference[0]) {
    case 'I':
      return "DOCUMENT\\UTI\\I" + unpackDigits(normaliseDocumentNumber(r));
    case 'P':
      return "DOCUMENT\\VER\\" + unpackDigits(normaliseDocumentNumber(r));
    case 'R':
      return "DOCUMENT\\VER\\R" + unpackDigits(normaliseDocumentNumber(r));
    case 'V': {
      std::string n = normaliseDocumentNumber(r);
      return "DOCUMENT\\VER\\" + unpackedBytes(n, 1, 2) + "\\" + unpackedBytes(n, 3, 6);
    }
    case 'F':
      return "DOCUMENT\\HOR\\" + unpackDigits(normaliseDocumentNumber(r));
    case 'H': {
      std::string n = normaliseDocumentNumber(r.substr(0, r.find('/')));
      return "DOCUMENT\\HOR\\" + unpackedBytes(n, 1, 2) + "\\" + unpackedBytes(n, 3, 4);
    }
    case 'E': {
      std::string padded = "00000000" + r;
      return "DOCUMENT\\EXP\\" + unpackDigits(packDigits(padded.substr(padded.size() - 8)));
    }
    case 'N':
    case 'C':
    case 'T':
      return "DOCUMENT\\NOM\\" + reference;
    case 'A':
      return "DOCUMENT\\REB\\" + unpackDigits(normaliseDocumentNumber(r));
    default:
      return std::string();
  }
}

namespace {

// A data record read and made ready for printing: what the template run and the run's own state
// take from it. The record is read in order, on one thread, and what depends on the records
// before it noted (its number, its language); the rest is made from the record alone, on a
// worker (see completeLetter).
// merge.tmp's closing entries in one language, with their lines.
struct ClosingEntries {
  std::string bytes;
  LineSpans lines;
};

struct PreparedLetter {
  // The record's lines as read, taken apart on a worker.
  LetterRecordLines lines;
  int32_t number = 0;        // the record's number, 2 for the first data record
  bool cut = false;          // a line of the record was longer than kDataLineBytes
  bool complete = false;     // false for a record cut off by the end of the file: it prints nothing
  std::string recordLanguage;  // the section it prints in, after fallback
  // The closing entries of merge.tmp in the record's language (null for a record cut off),
  // owned by the reader and never changed once made.
  const ClosingEntries* closing = nullptr;
  bool asksForMail = false;  // a "DESMAIL" of more than blanks: the run's mail flag is raised
  SendData send;
  // merge.tmp as the record leaves it, with its lines: these bytes, or what the file holds when
  // it could not be created.
  std::string mergeTmpBytes;
  LineSpans mergeTmpLines;
  bool mergeTmpIntact = false;
};

// Reads the data records one at a time, in order, and notes in each what the records before it
// decide: its number, whether it was cut, its language and so its closing entries.
class LetterReader {
 public:
  LetterReader(const SessionEnvironment& session, const MergeOptions& options,
               const Letterhead& letterhead, const DateSettings& dates,
               const std::string& fallbackTable)
      : options_(options),
        letterhead_(letterhead),
        fallbackTable_(fallbackTable),
        mergeTmpPath_(session.workFolder + "merge.tmp"),
        currentLanguage_(session.Idioma),
        dates_(dates) {}

  void open() {
    data_.open(options_.Merge);
    data_.countHeaderFields();
    data_.readHeader(ReadMode::kLetter);
    for (const std::string& name : data_.fieldNames()) languageField_.push_back(name == "DESLANG");
  }

  // The header's field names, which the records are taken apart with.
  const std::vector<std::string>& fieldNames() const { return data_.fieldNames(); }

  // False when no record is left, or after the one cut off by the end of the file. The record's
  // lines are read, and only what the records after it depend on taken from them.
  bool read(PreparedLetter& letter) {
    if (done_ || !data_.readLetterRecordLines(&letter.lines, &letter.number)) return false;
    letter.cut = data_.cutRecords() > cutBefore_;
    cutBefore_ = data_.cutRecords();
    // Created (or emptied) with the first record; its bytes are put together in memory.
    mergeTmp_.create(mergeTmpPath_);
    letter.mergeTmpIntact = mergeTmp_.intact();
    letter.recordLanguage = mapLanguage(fallbackTable_, currentLanguage_);
    // A field cut off by the end of the file is written but not acted upon.
    forEachEndedLetterField(letter.lines, [&](size_t index, std::string_view value) {
      if (index >= languageField_.size() || !languageField_[index]) return;
      // The record's language holds for the records after it and for its own dates.
      letter.recordLanguage = mapLanguage(fallbackTable_, std::string(value));
      currentLanguage_ = makeLanguageCode(letter.recordLanguage);
    });
    letter.complete = letter.lines.complete;
    letter.closing = nullptr;
    if (!letter.complete) {
      done_ = true;
      return true;
    }
    // The closing entries (letterhead and issue date) by language: the issue date is the same
    // for the whole run, so they are put together once per language.
    auto closing = closingByLanguage_.find(currentLanguage_);
    if (closing == closingByLanguage_.end()) {
      const IssueDateForms forms = issueDateForms(dates_, options_.DatExp, currentLanguage_);
      closing = closingByLanguage_.emplace(currentLanguage_, ClosingEntries()).first;
      closing->second.bytes = MergeTmpWriter::closingEntries(letterhead_, forms);
      splitLines(closing->second.bytes, &closing->second.lines);
    }
    letter.closing = &closing->second;
    return true;
  }

  // Writes merge.tmp as the last record left it, its entries `lastBytes`, and closes the data
  // source.
  void close(std::string* lastBytes) {
    mergeTmp_.takeBytes(lastBytes);
    mergeTmp_.close();
    data_.close();
  }

 private:
  const MergeOptions& options_;
  const Letterhead& letterhead_;
  const std::string& fallbackTable_;
  const std::string mergeTmpPath_;
  std::string currentLanguage_;  // the run's language: Idioma, then each record's "DESLANG"
  DataSource data_;
  std::vector<bool> languageField_;  // by position: the field is named "DESLANG"
  DateFormatter dates_;
  // A map, so that a language's entries stay where they are while workers read them.
  std::map<std::string, ClosingEntries> closingByLanguage_;
  MergeTmpWriter mergeTmp_;
  int64_t cutBefore_ = 0;  // records cut before the one being read
  bool done_ = false;
};

// What a read record takes from its own fields: merge.tmp's entries and their lines, and the
// fields that steer the letter acted upon. Depends on nothing but the letter, so that it is done
// on a worker.
// The record is taken apart into `record`, which the worker keeps from letter to letter.
void completeLetter(const std::string& rootFolder, const std::vector<std::string>& fieldNames,
                    PreparedLetter& letter, MergeRecord& record) {
  takeApartLetterRecord(letter.lines, fieldNames, &record);
  letter.send = SendData();
  letter.asksForMail = false;
  for (const MergeField& field : record.fields) {
    if (!field.ended || field.lines.empty()) continue;
    const std::string& value = field.lines.back();
    if (field.name == "DES0") {
      letter.send.documentPath = rootFolder + documentPathFromReference(value);
    } else if (field.name == "DES1") {
      letter.send.documentDescription = value;
    } else if (field.name == "DESMAIL") {
      letter.send.mailAddress = value;
      if (!trimLeftBlanks(value).empty()) letter.asksForMail = true;
    }
  }
  static const ClosingEntries kNone;
  const ClosingEntries& closing = letter.closing != nullptr ? *letter.closing : kNone;
  MergeTmpWriter::putRecord(record.fields, closing.bytes, closing.lines,
                            &letter.mergeTmpBytes, &letter.mergeTmpLines);
}

}  // namespace

namespace {

// A record on its way through the run: read and made ready, then its letters laid out on a
// worker thread apart from the spool, then written in record order.
struct LetterInRun {
  PreparedLetter letter;
  bool first = false;  // the run's first record
  // Its letters, laid out on a worker: their bytes and what they count. Not laid out, they are
  // laid out when written, on the spool itself.
  bool laidOut = false;
  std::string bytes;
  SpoolWriter::Piece piece;
  int64_t boundedLines = 0;
};

// What a worker lays letters out with: a merger of its own writing into memory, and the record
// fields it reads.
struct LayoutWorker {
  MergeRecord record;   // the one being laid out, taken apart from its lines
  std::string scratch;  // what is written outside any letter
  SpoolWriter spool;
  std::unique_ptr<LetterMerger> merger;
  MergeTmpReader fields;
};

// Workers laying letters out besides the threads reading the records and writing the spool.
// Taking the records apart and laying them out is most of a run's work, so with the cores free
// the workers are what bounds it; more than six cost more processor time than they saved on a
// shared machine.
size_t layoutWorkers(bool prepareAhead) {
  if (!prepareAhead) return 0;
  const unsigned cores = std::thread::hardware_concurrency();
  return cores <= 3 ? 1 : std::min<size_t>(cores - 2, 6);
}

}  // namespace

// What one letter takes from the letters before it, and how each is laid out apart:
// - the format definitions 1 to 9: every template call reads the same definitions in the same
//   order whatever the record (they hold in every language section, and includes are named in
//   the template's text), so the table after any letter is the one after the first; a worker
//   reads the template once, merging no text, to start from it;
// - the page: a letter starts with no document open (each top-level call ends the one it
//   started), and its first text line starts a document with its SEND and PAGE lines; only a
//   vertical position before that reads the page the letter before left, and such a letter is
//   laid out again on the spool itself, as are the first record's and those whose merge.tmp
//   could not be put together in memory;
// - the spool's counts, the lines bounded and the run's summary are added up in record order.
RunResult runCircularLetters(const SessionEnvironment& session, const MergeOptions& options,
                             const Letterhead& letterhead, bool prepareAhead,
                             const SpoolWatch* watch) {
  const DateSettings dates = readDateSettings(session.rootFolder + "Tumo.ini");
  return runCircularLetters(session, options, letterhead, dates, prepareAhead, watch);
}

RunResult runCircularLetters(const SessionEnvironment& session, const MergeOptions& options,
                             const Letterhead& letterhead, const DateSettings& dates,
                             bool prepareAhead, const SpoolWatch* watch) {
  RunResult result;
  SpoolWriter spool;
  result.spoolCreated = spool.open(session.workFolder + "qorprint.tmp", session.Sortida, watch);

  LetterMerger merger(spool, session.rootFolder);
  const std::string fallbackTable =
      buildLanguageFallbackTable(merger.templateLanguages(options.Circular));
  LetterReader reader(session, options, letterhead, dates, fallbackTable);
  reader.open();
  std::string lastMergeTmp;  // the entries of the last record consumed

  const std::string mergeTmpPath = session.workFolder + "merge.tmp";
  MergeTmpReader fields;  // of the current record, its storage kept from record to record
  const size_t workerCount = layoutWorkers(prepareAhead);
  std::vector<LayoutWorker> workers(std::max<size_t>(workerCount, 1));
  bool firstMade = false;
  auto prepareWorker = [&](size_t w) {
    LayoutWorker& worker = workers[w];
    if (worker.merger != nullptr || options.MaxCop <= 0) return;
    worker.spool.openInMemory(&worker.scratch);
    worker.merger = std::make_unique<LetterMerger>(worker.spool, session.rootFolder);
    worker.merger->mergeTemplate(options.Circular, nullptr, SendData(), std::string());
  };
  auto pipeline = std::make_unique<OrderedWorkPipeline<LetterInRun>>();
  pipeline->run(
      // Each worker reads the template on its own thread while the first records are read.
      prepareWorker,
      [&](LetterInRun& item) {
        item.first = !firstMade;
        firstMade = true;
        return reader.read(item.letter);
      },
      [&](size_t w, LetterInRun& item) {
        item.laidOut = false;
        completeLetter(session.rootFolder, reader.fieldNames(), item.letter, workers[w].record);
        const PreparedLetter& letter = item.letter;
        if (workerCount == 0 || item.first || !letter.complete || !letter.mergeTmpIntact ||
            options.MaxCop <= 0) {
          return;
        }
        prepareWorker(w);  // a run whose workers could not start lays out in place
        LayoutWorker& worker = workers[w];
        LetterMerger& own = *worker.merger;
        item.bytes.clear();
        worker.spool.writeInto(&item.bytes);
        worker.scratch.clear();
        const SpoolWriter::Tally before = worker.spool.tally();
        const int64_t boundedBefore = own.boundedLines();
        own.startLetterApart();
        worker.fields.assign(letter.mergeTmpBytes, letter.mergeTmpLines);
        for (int copy = 1; copy <= options.MaxCop; ++copy) {
          own.mergeTemplate(options.Circular, &worker.fields, letter.send, letter.recordLanguage);
        }
        worker.spool.writeInto(&worker.scratch);
        if (own.readsPageBefore()) return;
        item.piece = worker.spool.pieceSince(before);
        item.boundedLines = own.boundedLines() - boundedBefore;
        item.laidOut = true;
      },
      // What a record changes in the run takes effect here, in record order, as its letter
      // comes to be printed.
      [&](LetterInRun& item) {
        PreparedLetter& letter = item.letter;
        // What merge.tmp is left holding; the item keeps the storage of the one before.
        struct KeepEntries {
          PreparedLetter& letter;
          std::string& last;
          ~KeepEntries() { last.swap(letter.mergeTmpBytes); }
        } keep{letter, lastMergeTmp};
        if (letter.asksForMail) result.mailFlag = true;
        int64_t bounded = 0;
        // Counted once the letter is done, so that its own text lines count too.
        auto noteOverlong = [&result, &letter, &bounded] {
          if (!letter.cut && bounded == 0) return;
          if (result.overlongRecords++ == 0) result.firstOverlongRecord = letter.number;
        };
        if (!letter.complete) {
          noteOverlong();
          return;
        }
        ++result.records;
        if (options.MaxCop > 0) {
          result.letters += options.MaxCop;
          if (!trimLeftBlanks(letter.send.mailAddress).empty()) result.mail += options.MaxCop;
        }
        const char language = documentLanguageLetter(letter.recordLanguage);
        if (item.laidOut) {
          item.piece.bytes = item.bytes;
          spool.writePiece(item.piece);
          result.documentLanguages.append(static_cast<size_t>(item.piece.documents), language);
          bounded = item.boundedLines;
          // A letter blown up to megabytes gives its storage back rather than keep it.
          if (item.bytes.capacity() > (1u << 20)) std::string().swap(item.bytes);
          noteOverlong();
          return;
        }
        // The interpreter reads merge.tmp as it stands for this record: exactly the bytes put
        // together for it, unless the file could not be created.
        const MergeTmpReader* lookup = nullptr;
        if (letter.mergeTmpIntact) {
          fields.assign(letter.mergeTmpBytes, letter.mergeTmpLines);
          lookup = &fields;
        } else if (std::optional<MergeTmpReader> read = MergeTmpReader::load(mergeTmpPath)) {
          fields = std::move(*read);
          lookup = &fields;
        }
        const int64_t boundedBefore = merger.boundedLines();
        for (int copy = 1; copy <= options.MaxCop; ++copy) {
          const int64_t documentsBefore = spool.tally().documents;
          merger.mergeTemplate(options.Circular, lookup, letter.send, letter.recordLanguage);
          result.documentLanguages.append(
              static_cast<size_t>(spool.tally().documents - documentsBefore), language);
        }
        bounded = merger.boundedLines() - boundedBefore;
        noteOverlong();
      },
      workerCount, prepareAhead);
  reader.close(&lastMergeTmp);
  // The records on their way and the workers are given back while the spool's last bytes are
  // written.
  spool.startClosing();
  pipeline.reset();
  workers.clear();
  result.spoolWhole = spool.close();
  result.spoolPages = spool.tally().pages;
  result.spoolDocuments = spool.tally().documents;
  result.spoolMailed = spool.tally().mailed;
  return result;
}

}  // namespace qor
