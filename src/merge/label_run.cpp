#include "merge/label_run.h"

#include <vector>

#include "base/text.h"
#include "merge/data_source.h"
#include "merge/label_layout.h"
#include "settings/profile_file.h"
#include "spool/spool_writer.h"

namespace qor {

namespace {

// The label line (0 to 4) that a field fills, or -1: "DES0" to "DES4" in any letter case.
int labelLineOf(const std::string& name) {
  if (name.size() != 4 || !equalsIgnoreAsciiCase(name.substr(0, 3), "DES")) return -1;
  unsigned char digit = static_cast<unsigned char>(name[3]);
  return digit >= '0' && digit <= '4' ? digit - '0' : -1;
}

}  // namespace

RunResult runLabels(const SessionEnvironment& session, const MergeOptions& options) {
  RunResult result;
  SpoolWriter spool;
  LabelLayout layout(spool, options);
  layout.resetLabelLayout();
  result.spoolCreated = spool.open(session.workFolder + "qorprint.tmp", session.Sortida);

  // Blank labels up to the first position to print. A position beyond one sheet falls on the
  // same place of a later sheet, so the skip never outgrows the sheet it fills.
  int32_t skip = int32_t{options.PriEti} - 1;
  if (skip > 0) skip %= layout.labelsPerSheet();
  for (int32_t i = 0; i < skip; ++i) layout.placeLabel(1);

  DataSource source;
  source.open(options.Merge);
  source.countHeaderFields();
  source.readHeader(ReadMode::kLabel);
  // A record's k-th field always bears the k-th header name, so its label line is known once.
  std::vector<int> lineOfField;
  for (const std::string& name : source.fieldNames()) lineOfField.push_back(labelLineOf(name));
  // The label lines are not emptied between records: a field a record lacks keeps the previous
  // record's text.
  // Taken by value, so that the calls for each field do not make them be read again.
  const int* lines = lineOfField.data();
  const size_t named = lineOfField.size();
  const int16_t copies = options.MaxCop;
  int64_t records = 0;
  source.readLabelFields([&layout, lines, named, copies, &records](const LabelField& field) {
    if (field.index < named && lines[field.index] >= 0) {
      layout.setLabelLine(static_cast<size_t>(lines[field.index]), field.value);
    }
    // A record cut off by the end of the file is not printed.
    if (field.endsRecord) {
      layout.placeLabel(copies);
      ++records;
    }
  });
  result.records = records;
  result.labels = copies > 0 ? records * copies : 0;
  if (layout.labelsInRow() > 0) layout.printLabelRow();
  result.overlongRecords = source.cutRecords();
  result.firstOverlongRecord = source.firstCutRecord();
  source.close();
  result.spoolWhole = spool.close();
  result.spoolPages = spool.tally().pages;
  result.spoolDocuments = spool.tally().documents;
  result.spoolMailed = spool.tally().mailed;

  if (session.Sortida != "P") {
    writeProfileValue(session.workFolder + "QorMerge.ini", "MailMerge", "PriEti", "1");
  }
  return result;
}

}  // namespace qor
