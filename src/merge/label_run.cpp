#include "merge/label_run.h"

#include <cstdint>
#include <vector>

#include "base/ordered_work_pipeline.h"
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

// The labels that a run of data records gives, read and laid out on a thread of their own while
// the labels before them are placed on their sheets: one after another, each as
// LabelLayout::placeLabel copies it.
struct LabelChunk {
  static constexpr size_t kRecords = 256;
  static constexpr size_t kLabelBytes = 64 * 1024;
  std::string labels;
  size_t records = 0;
};

}  // namespace

RunResult runLabels(const SessionEnvironment& session, const MergeOptions& options,
                    bool prepareAhead, const SpoolWatch* watch) {
  RunResult result;
  SpoolWriter spool;
  LabelLayout layout(spool, options);
  layout.resetLabelLayout();
  result.spoolCreated = spool.open(session.workFolder + "qorprint.tmp", session.Sortida, watch);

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
  // Taken by value, so that the calls for each field do not make them be read again.
  const int* lines = lineOfField.data();
  const size_t named = lineOfField.size();
  const int16_t copies = options.MaxCop;
  int64_t records = 0;
  // The label lines are not emptied between records: a field a record lacks keeps the previous
  // record's text. Only the reading thread touches this label.
  std::string current(layout.labelBytes(), ' ');
  // A label is little work: the threads meet once every thousand or so.
  OrderedWorkPipeline<LabelChunk> pipeline(4);
  pipeline.run(
      [&source, &layout, &current, lines, named](LabelChunk& chunk) {
        chunk.labels.clear();
        chunk.records = 0;
        auto take = [&](const LabelField& field) {
          if (field.index < named && lines[field.index] >= 0) {
            layout.layLabelLine(current.data(), static_cast<size_t>(lines[field.index]),
                                field.value);
          }
          if (field.endsRecord) {
            chunk.labels.append(current);
            ++chunk.records;
          }
        };
        // Fewer records when their labels are large, so that memory stays flat.
        while (chunk.records < LabelChunk::kRecords &&
               chunk.labels.size() < LabelChunk::kLabelBytes) {
          if (!source.readLabelRecordFields(take)) break;
        }
        // A chunk without a record ended is the end of the data.
        return chunk.records > 0;
      },
      [](size_t, LabelChunk&) {},
      [&layout, copies, &records](LabelChunk& chunk) {
        const size_t size = layout.labelBytes();
        const char* label = chunk.labels.data();
        for (size_t i = 0; i < chunk.records; ++i, label += size) layout.placeLabel(label, copies);
        records += static_cast<int64_t>(chunk.records);
      },
      0, prepareAhead);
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
