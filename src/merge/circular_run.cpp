#include "merge/circular_run.h"

#include <map>
#include <optional>

#include "app/save_stack.h"
#include "app/text.h"
#include "locale/date_format.h"
#include "locale/packed_digits.h"
#include "merge/data_source.h"
#include "merge/merge_summary.h"
#include "merge/record_file.h"
#include "merge/template_interpreter.h"
#include "spool/spool_writer.h"

namespace qor {
namespace {

const char kLanguageOrder[] = "CATGLGOCISPA";

// The codes of the template's language sections, in file order.
std::string readTemplateLanguages(const std::string& path) {
  std::string languages;
  LineReader in;
  if (!in.open(path)) return languages;
  std::string line;
  while (in.readLine(&line)) {
    if (line.size() >= 2 && line[0] == '\x7f' && line[1] == 'I') languages += substring(line, 3, 5);
  }
  return languages;
}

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

void runCircularLetters(SessionEnvironment& session, const MergeOptions& options,
                        const Letterhead& letterhead, bool& mailFlag) {
  SpoolWriter spool;
  spool.open(session.workFolder + "qorprint.tmp", session.Sortida);

  DataSource data;
  data.open(options.Merge);
  data.countHeaderFields();

  const std::string table = buildLanguageFallbackTable(
      readTemplateLanguages(templateFilePath(session.rootFolder, options.Circular)));

  data.readHeader(ReadMode::kLetter);
  const std::string summaryPath = session.workFolder + "merge.tmp";
  SaveStack saved;
  saved.push(session.Idioma);

  DateFormatter dates(session.rootFolder + "Tumo.ini");
  // The closing entries of merge.tmp (letterhead and issue date) by language: the issue date is
  // the same for the whole run, so they are put together once per language.
  std::map<std::string, std::string> closingByLanguage;
  LetterMerger merger(spool, session.rootFolder);
  MergeSummaryFile summary;
  MergeRecord record;
  RecordFile fields;  // of the current record, its storage kept from record to record
  while (data.readRecord(ReadMode::kLetter, &record)) {
    summary.create(summaryPath);
    SendData send;
    std::string recordLanguage = mapLanguage(table, session.Idioma);
    for (const MergeField& field : record.fields) {
      summary.writeField(field);
      // A field cut off by the end of the file is written but not acted upon.
      if (!field.ended || field.lines.empty()) continue;
      const std::string& value = field.lines.back();
      if (field.name == "DES0") {
        send.documentPath = session.rootFolder + documentPathFromReference(value);
      } else if (field.name == "DES1") {
        send.documentDescription = value;
      } else if (field.name == "DESMAIL") {
        send.mailAddress = value;
        if (!trimLeftBlanks(value).empty()) mailFlag = true;
      } else if (field.name == "DESLANG") {
        recordLanguage = mapLanguage(table, value);
        session.Idioma = makeLanguageCode(recordLanguage);
      }
    }
    if (!record.complete) break;
    auto closing = closingByLanguage.find(session.Idioma);
    if (closing == closingByLanguage.end()) {
      const IssueDateForms forms = issueDateForms(dates, options.DatExp, session.Idioma);
      closing = closingByLanguage
                    .emplace(session.Idioma, MergeSummaryFile::closingEntries(letterhead, forms))
                    .first;
    }
    summary.writeClosing(closing->second);

    // The interpreter reads merge.tmp as it stands for this record: exactly the bytes just put
    // together, unless the file could not be created.
    const RecordFile* lookup = nullptr;
    if (summary.intact()) {
      fields.assign(summary.bytes());
      lookup = &fields;
    } else if (std::optional<RecordFile> read = RecordFile::load(summaryPath)) {
      fields = std::move(*read);
      lookup = &fields;
    }
    for (int copy = 1; copy <= options.MaxCop; ++copy) {
      merger.mergeTemplate(options.Circular, lookup, send, recordLanguage);
    }
  }
  summary.close();
  session.Idioma = saved.pop();
  data.close();
  spool.close();
}

}  // namespace qor
