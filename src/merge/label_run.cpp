#include "merge/label_run.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "base/ordered_work_pipeline.h"
#include "base/text.h"
#include "merge/data_source.h"
#include "merge/label_layout.h"
#include "merge/record_blocks.h"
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

// The labels that a run of data records gives, read on a thread of their own: the label lines
// each record sets, as much of them as a label shows, and the labels to place, each the one the
// sets before it leave, with its copies. Where rows are laid out apart, a chunk starts and, but
// for the run's last, ends with a whole row, a label's copies going on into the next chunk when
// a row ends among them; its rows are then put together on a worker, and only written in order.
struct LabelChunk {
  // Large enough that the threads seldom meet (each meeting wakes one), small enough that a
  // chunk's lines, some hundred kilobytes, stay below a spool buffer and memory stays flat.
  static constexpr size_t kLabels = 512;
  static constexpr size_t kTextBytes = 64 * 1024;
  // Label line `line` shows text from the end of the set before up to `end`.
  struct LineSet {
    uint32_t end = 0;
    uint8_t line = 0;
  };
  struct Label {
    uint32_t sets = 0;  // the sets that come before it
    int16_t copies = 0;
  };
  LabelLines before;  // what each label line showed before the chunk's first set
  // The sets' text is its first textSize bytes; the rest is room kept from chunk to chunk.
  std::string text;
  size_t textSize = 0;
  std::vector<LineSet> sets;
  std::vector<Label> labels;
  int32_t blanks = 0;       // blank positions before the labels (the first chunk's skip)
  int64_t firstPlaced = 0;  // labels placed before the chunk, blank ones included
  int64_t records = 0;      // records read for it
  // Laid out on a worker: its lines and what they count. Not laid out, its labels are placed
  // when written, on the spool itself.
  bool laidOut = false;
  std::string bytes;
  SpoolWriter::Piece piece;

  void addSet(uint8_t line, std::string_view value) {
    if (textSize + value.size() > text.size()) {
      text.resize(std::max(2 * text.size(), textSize + value.size()));
    }
    if (!value.empty()) std::memcpy(text.data() + textSize, value.data(), value.size());
    textSize += value.size();
    sets.push_back({static_cast<uint32_t>(textSize), line});
  }
};

// Places the chunk's blank positions and labels, putting each label together in `label`.
void placeChunk(LabelLayout& layout, const LabelChunk& chunk, std::string* label) {
  label->resize(layout.labelBytes());
  for (size_t line = 0; line < chunk.before.size(); ++line) {
    layout.layLabelLine(label->data(), line, chunk.before[line]);
  }
  layout.placeLabel(static_cast<int16_t>(chunk.blanks));  // below PriEti, 16 bits
  const std::string_view text(chunk.text.data(), chunk.textSize);
  size_t set = 0;
  uint32_t from = 0;
  for (const LabelChunk::Label& placed : chunk.labels) {
    for (; set < placed.sets; ++set) {
      const LabelChunk::LineSet& lineSet = chunk.sets[set];
      layout.layLabelLine(label->data(), lineSet.line, text.substr(from, lineSet.end - from));
      from = lineSet.end;
    }
    layout.placeLabel(label->data(), placed.copies);
  }
}

// What the chunk's first `sets` sets leave the label lines showing, into `shown`: the last set of
// each line among them; a line none of them sets is left as it was.
void keepShownLines(const LabelChunk& chunk, size_t sets, LabelLines* shown) {
  bool found[std::tuple_size_v<LabelLines>] = {};
  size_t left = shown->size();
  for (size_t set = sets; set-- > 0 && left > 0;) {
    const LabelChunk::LineSet& lineSet = chunk.sets[set];
    if (found[lineSet.line]) continue;
    found[lineSet.line] = true;
    --left;
    const uint32_t from = set > 0 ? chunk.sets[set - 1].end : 0;
    (*shown)[lineSet.line].assign(chunk.text, from, lineSet.end - from);
  }
}

// What a worker lays rows out with: a layout of its own, writing into memory.
struct LabelWorker {
  explicit LabelWorker(const MergeOptions& options) : layout(spool, options) {}
  std::string scratch;  // what is written outside any chunk
  SpoolWriter spool;
  LabelLayout layout;
  std::string label;
};

// Lays `chunk` out on the worker from the count of labels placed before it, into chunk.bytes;
// true, with its piece, unless its last row is left partial: the run's last row is printed by the
// spool's own layout, once the run ends.
bool layOutApart(LabelWorker& worker, int64_t from, LabelChunk& chunk) {
  chunk.bytes.clear();
  worker.spool.writeInto(&chunk.bytes);
  worker.layout.resumeAfter(from);
  const SpoolWriter::Tally before = worker.spool.tally();
  placeChunk(worker.layout, chunk, &worker.label);
  worker.spool.writeInto(&worker.scratch);
  worker.scratch.clear();
  if (worker.layout.labelsInRow() > 0) return false;
  chunk.piece = worker.spool.pieceSince(before);
  return true;
}

// Workers laying rows out besides the threads reading the records and writing the spool. The
// reading thread bounds the run, and two keep up with it; more would only wake more often.
size_t layoutWorkers() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores <= 3 ? 1 : 2;
}

// The records read in blocks of whole records, each taken apart and laid out on a worker, where
// the reading thread's only work is to find where a record ends.
struct LabelBlock {
  // Its bytes: whole records, about kBytes of them and at most kLabels labels, then the first
  // records of the next block, from which its last row may take labels.
  static constexpr size_t kBytes = 64 * 1024;
  static constexpr int64_t kLabels = 1024;
  ByteBlock data;
  size_t ownSize = 0;       // the bytes of its own records
  int64_t item = 0;         // its place among the blocks, from 0
  bool last = false;        // it ends the data
  int64_t ownRecords = 0;   // the records it holds, the next block's not counted
  int64_t firstRecord = 0;  // the data records before it
  int64_t firstLabel = 0;   // the position of its first record's first label, blanks counted
  // The label positions it places: from the first row that starts among its records up to the
  // first that starts among the next block's, so that it places whole rows.
  int64_t from = 0;
  int64_t to = 0;
  // Set by its worker: its records with a line longer than a data line, and the first of them,
  // from 0.
  int64_t cutRecords = 0;
  int64_t firstCut = 0;
  bool aheadWhole = false;     // the next block's records that its last row takes are there
  bool placesNothing = false;  // it places no label, blank ones included
  LabelChunk chunk;            // its sets and labels, and the rows laid out
};

// What the records before each block leave on the label lines, handed from the worker of one
// block to that of the next, which waits for it only where its own records leave a line unset.
class ShownLinesRelay {
 public:
  void publish(int64_t item, LabelLines lines) {
    bool waited;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      shown_[item] = std::move(lines);
      waited = waiting_ > 0;
    }
    if (waited) changed_.notify_all();
  }
  // What the blocks up to `item` leave; empty lines once a worker failed, as nothing is written
  // then.
  LabelLines waitFor(int64_t item) {
    std::unique_lock<std::mutex> lock(mutex_);
    ++waiting_;
    changed_.wait(lock, [&] { return failed_ || shown_.count(item) > 0; });
    --waiting_;
    return failed_ ? LabelLines() : shown_[item];
  }
  // The blocks before `item` are done with.
  void forgetBefore(int64_t item) {
    std::lock_guard<std::mutex> lock(mutex_);
    shown_.erase(shown_.begin(), shown_.lower_bound(item));
  }
  void fail() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      failed_ = true;
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<int64_t, LabelLines> shown_;
  int waiting_ = 0;
  bool failed_ = false;
};

// Workers taking blocks apart and laying their rows out: one fewer than the cores, as the
// reading and writing threads have little to do.
size_t blockWorkers() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores <= 2 ? 1 : std::min<size_t>(cores - 1, 4);
}

// What the label run reads from its data source's header and options, for the blocks' workers.
struct LabelRunShape {
  const std::vector<int>* lineOfField;  // each named field's label line, or -1
  size_t width = 0;                     // a label line's bytes
  int32_t skip = 0;                     // blank positions first
  int16_t copies = 1;
  int64_t columns = 1;
};

// Takes a block's records apart into its chunk: the label lines they set and the labels of its
// positions. What its records leave on the lines goes on to the next block's worker first; the
// lines before it come from the block before where its first labels would show one unset.
void takeApartBlock(const LabelRunShape& shape, LabelLayout& layout, LabelFieldParser& parser,
                    ShownLinesRelay& relay, LabelBlock& block) {
  LabelChunk& chunk = block.chunk;
  chunk.textSize = 0;
  chunk.sets.clear();
  chunk.labels.clear();
  chunk.firstPlaced = block.from;
  chunk.blanks = block.item == 0 ? shape.skip : 0;
  const int* const lines = shape.lineOfField->data();
  const size_t named = shape.lineOfField->size();
  const size_t width = shape.width;
  unsigned mapped = 0;  // the lines a field of the header sets; the others stay empty
  for (size_t i = 0; i < named; ++i) {
    if (lines[i] >= 0) mapped |= 1u << lines[i];
  }
  unsigned set = 0;         // the lines set so far
  unsigned setAtFirst = 0;  // those set when the first label is placed
  int64_t record = 0;       // the records ended
  const int64_t copies = shape.copies;
  auto take = [&](const LabelField& field) {
    if (field.index < named && lines[field.index] >= 0) {
      const auto line = static_cast<uint8_t>(lines[field.index]);
      chunk.addSet(line, field.value.size() <= width ? field.value
                                                     : layout.shownLabelText(line, field.value));
      set |= 1u << line;
    }
    if (!field.endsRecord) return;
    const int64_t first = block.firstLabel + record++ * copies;
    const int64_t placedFrom = std::max(first, block.from);
    const int64_t placedTo = std::min(first + copies, block.to);
    if (placedFrom >= placedTo) return;
    if (chunk.labels.empty()) setAtFirst = set;
    chunk.labels.push_back(
        {static_cast<uint32_t>(chunk.sets.size()), static_cast<int16_t>(placedTo - placedFrom)});
  };
  int64_t lastCut = -1;
  block.cutRecords = 0;
  block.firstCut = 0;
  const std::string_view bytes = block.data.view();
  parser.parse(bytes.substr(0, block.ownSize), named, take, [&](int64_t at) {
    if (at == lastCut) return;
    lastCut = at;
    if (block.cutRecords++ == 0) block.firstCut = at;
  });
  const size_t ownSets = chunk.sets.size();
  const unsigned setByOwn = set;
  // The next block's records, whose lines that block counts.
  parser.parse(bytes.substr(block.ownSize), named, take, [](int64_t) {});

  // The lines before the block matter where a line is unset when its first label is placed, or
  // where its records leave a line as they found it for the next block.
  for (std::string& line : chunk.before) line.clear();
  const bool needed = (!chunk.labels.empty() && (setAtFirst & mapped) != mapped) ||
                      (!block.last && (setByOwn & mapped) != mapped);
  if (needed && block.item > 0) chunk.before = relay.waitFor(block.item - 1);
  if (block.last) return;
  LabelLines shown = chunk.before;
  keepShownLines(chunk, ownSets, &shown);
  relay.publish(block.item, std::move(shown));
}

// Lays out a block whose rows all end among the records it holds as its records are taken
// apart, each field's line going straight into the label, rather than keeping the lines its
// records set and placing them after; the lines before the block come from the block before
// only where its first label would show a line that it has not set. Returns whether it placed
// any label, blank ones included.
bool layOutBlockAsRead(const LabelRunShape& shape, LabelLayout& layout, LabelFieldParser& parser,
                       ShownLinesRelay& relay, LabelBlock& block, std::string* label) {
  constexpr size_t kLines = std::tuple_size_v<LabelLines>;
  label->resize(layout.labelBytes());
  const int* const lines = shape.lineOfField->data();
  const size_t named = shape.lineOfField->size();
  const size_t width = shape.width;
  unsigned mapped = 0;
  for (size_t i = 0; i < named; ++i) {
    if (lines[i] >= 0) mapped |= 1u << lines[i];
  }
  const std::string_view bytes = block.data.view();
  const int16_t blanks = block.item == 0 ? static_cast<int16_t>(shape.skip) : int16_t{0};
  layout.placeLabel(blanks);  // below PriEti, 16 bits
  bool placed = blanks > 0;
  bool labelPlaced = false;
  bool beforeKnown = block.item == 0;
  LabelLines before;
  unsigned set = 0;
  bool own = true;
  // What the block's own records leave on each line: a view of its bytes, or of a copy where the
  // value was put together from several lines.
  std::string_view left[kLines];
  std::string joined[kLines];
  int64_t record = 0;
  const int64_t copies = shape.copies;
  auto take = [&](const LabelField& field) {
    if (field.index < named && lines[field.index] >= 0) {
      const auto line = static_cast<uint8_t>(lines[field.index]);
      const std::string_view value =
          field.value.size() <= width ? field.value : layout.shownLabelText(line, field.value);
      layout.layLabelLine(label->data(), line, value);
      set |= 1u << line;
      if (own) {
        if (value.data() >= bytes.data() &&
            value.data() + value.size() <= bytes.data() + bytes.size()) {
          left[line] = value;
        } else {
          joined[line].assign(value);
          left[line] = joined[line];
        }
      }
    }
    if (!field.endsRecord) return;
    const int64_t first = block.firstLabel + record++ * copies;
    const int64_t placedFrom = std::max(first, block.from);
    const int64_t placedTo = std::min(first + copies, block.to);
    if (placedFrom >= placedTo) return;
    if (!labelPlaced) {
      // The lines no record of the block has set yet show what the blocks before left.
      if ((set & mapped) != mapped && !beforeKnown) {
        before = relay.waitFor(block.item - 1);
        beforeKnown = true;
      }
      for (size_t line = 0; line < kLines; ++line) {
        if ((set & (1u << line)) == 0) layout.layLabelLine(label->data(), line, before[line]);
      }
      labelPlaced = true;
    }
    placed = true;
    layout.placeLabel(label->data(), static_cast<int16_t>(placedTo - placedFrom));
  };
  int64_t lastCut = -1;
  block.cutRecords = 0;
  block.firstCut = 0;
  parser.parse(bytes.substr(0, block.ownSize), named, take, [&](int64_t at) {
    if (at == lastCut) return;
    lastCut = at;
    if (block.cutRecords++ == 0) block.firstCut = at;
  });
  LabelLines shown;
  for (size_t line = 0; line < kLines; ++line) {
    // A line no field of the header sets stays empty.
    if ((set & (1u << line)) != 0 || (mapped & (1u << line)) == 0) {
      shown[line].assign(left[line]);
      continue;
    }
    if (!beforeKnown) {
      before = relay.waitFor(block.item - 1);
      beforeKnown = true;
    }
    shown[line] = before[line];
  }
  relay.publish(block.item, std::move(shown));
  own = false;
  parser.parse(bytes.substr(block.ownSize), named, take, [](int64_t) {});
  return placed;
}

// The label run's records read in blocks, each taken apart and laid out on one of `workerCount`
// workers, and the pieces written in order on the spool; the spool's own layout places a last
// row left partial. Sets `*records`, the cut records and whether pieces were written since the
// spool's own layout placed labels.
void layOutInBlocks(const std::string& path, const MergeOptions& options,
                    const LabelRunShape& shape, SpoolWriter& spool, LabelLayout& layout,
                    size_t workerCount, int64_t* records, int64_t* cutRecords, int32_t* firstCut,
                    bool* layoutBehind) {
  RecordBlockReader reader;
  reader.open(path, shape.lineOfField->size());
  const int64_t copies = shape.copies;
  const int64_t columns = shape.columns;
  const int64_t maxRecords = std::max<int64_t>(1, LabelBlock::kLabels / copies);
  // The reading thread's.
  int64_t items = 0;
  int64_t recordsRead = 0;
  int64_t nextLabel = shape.skip;  // the position of the next record's first label
  int64_t placedTo = 0;            // the positions the blocks made place
  struct Worker : LabelWorker {
    explicit Worker(const MergeOptions& options) : LabelWorker(options) {}
    LabelFieldParser parser;
  };
  std::vector<std::unique_ptr<Worker>> workers(workerCount);
  auto setUp = [&](size_t w) {
    if (workers[w] != nullptr) return;
    workers[w] = std::make_unique<Worker>(options);
    workers[w]->spool.openInMemory(&workers[w]->scratch);
  };
  ShownLinesRelay relay;
  std::string label;
  OrderedWorkPipeline<LabelBlock> pipeline(1);
  pipeline.run(
      setUp,
      [&](LabelBlock& block) {
        int64_t own = 0;
        if (!reader.next(LabelBlock::kBytes, maxRecords, &block.data, &own, &block.last)) {
          return false;
        }
        block.item = items++;
        block.ownSize = block.data.size;
        block.ownRecords = own;
        block.firstRecord = recordsRead;
        recordsRead += own;
        block.firstLabel = nextLabel;
        nextLabel += own * copies;
        block.from = placedTo;
        block.to = block.last ? INT64_MAX : (nextLabel + columns - 1) / columns * columns;
        block.aheadWhole = !block.last;
        if (block.to - nextLabel > 0 && !block.last) {
          const int64_t wanted = (block.to - nextLabel + copies - 1) / copies;
          block.aheadWhole = reader.appendAhead(wanted, &block.data) == wanted;
        }
        placedTo = block.to;
        return true;
      },
      [&](size_t w, LabelBlock& block) {
        setUp(w);
        Worker& worker = *workers[w];
        LabelChunk& chunk = block.chunk;
        chunk.laidOut = false;
        try {
          if (block.aheadWhole) {
            chunk.bytes.clear();
            worker.spool.writeInto(&chunk.bytes);
            worker.layout.resumeAfter(block.from);
            const SpoolWriter::Tally before = worker.spool.tally();
            block.placesNothing = !layOutBlockAsRead(shape, worker.layout, worker.parser, relay,
                                                     block, &worker.label);
            worker.spool.writeInto(&worker.scratch);
            worker.scratch.clear();
            if (block.placesNothing) return;
            // Its rows end among its records, so none is left partial but by a fault.
            if (worker.layout.labelsInRow() == 0) {
              chunk.piece = worker.spool.pieceSince(before);
              chunk.laidOut = true;
              return;
            }
          }
          takeApartBlock(shape, worker.layout, worker.parser, relay, block);
        } catch (...) {
          relay.fail();  // the next block's worker waits for nothing more
          throw;
        }
        block.placesNothing = chunk.labels.empty() && chunk.blanks == 0;
        if (block.placesNothing) return;
        chunk.laidOut = layOutApart(worker, block.from, chunk);
      },
      [&](LabelBlock& block) {
        relay.forgetBefore(block.item);
        if (block.cutRecords > 0) {
          if (*cutRecords == 0) {
            *firstCut = static_cast<int32_t>(2 + block.firstRecord + block.firstCut);
          }
          *cutRecords += block.cutRecords;
        }
        *records += block.ownRecords;
        LabelChunk& chunk = block.chunk;
        if (block.placesNothing) return;
        if (chunk.laidOut) {
          chunk.piece.bytes = chunk.bytes;
          spool.writePiece(chunk.piece);
          *layoutBehind = true;
          return;
        }
        if (*layoutBehind) layout.resumeAfter(block.from);
        *layoutBehind = false;
        placeChunk(layout, chunk, &label);
      },
      workerCount, true);
  reader.close();
}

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
  if (skip < 0) skip = 0;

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
  const int64_t columns = options.PagCol < 1 ? 1 : options.PagCol;
  // Rows are laid out apart where the sheets follow the count of labels and a row's labels
  // fit in a chunk of ordinary size.
  const size_t workerCount =
      prepareAhead && copies > 0 && layout.followsLabelCount() &&
              static_cast<size_t>(columns) * layout.labelBytes() <= LabelChunk::kTextBytes
          ? layoutWorkers()
          : 0;
  const bool apart = workerCount > 0;
  std::vector<std::unique_ptr<LabelWorker>> workers(workerCount);
  int64_t records = 0;
  // The label lines are not emptied between records: a field a record lacks keeps the previous
  // record's text. Only the reading thread touches these.
  LabelLines shown;
  LabelChunk* filling = nullptr;
  int64_t placed = 0;  // labels in the chunks made, blank ones included
  int16_t owed = 0;    // copies of the last record's label that the chunks made do not hold yet
  bool firstChunk = true;
  bool recordEnded = false;
  // A value no wider than a label is kept whole, as it shows whole or with its blanks cut.
  const size_t width = layout.labelBytes() / std::tuple_size_v<LabelLines>;
  auto take = [&layout, &filling, &recordEnded, lines, named, width](const LabelField& field) {
    if (field.index < named && lines[field.index] >= 0) {
      const auto line = static_cast<uint8_t>(lines[field.index]);
      filling->addSet(line, field.value.size() <= width ? field.value
                                                        : layout.shownLabelText(line, field.value));
    }
    if (field.endsRecord) recordEnded = true;
  };
  std::string label;          // the spool's own layout's
  bool layoutBehind = false;  // pieces were written since the spool's own layout placed labels
  int64_t cutRecords = 0;
  int32_t firstCut = 0;
  // Records of a few copies are read in blocks of whole records, taken apart on the workers.
  if (apart && copies <= LabelBlock::kLabels) {
    source.close();
    const LabelRunShape shape{&lineOfField, width, skip, copies, columns};
    layOutInBlocks(options.Merge, options, shape, spool, layout, blockWorkers(), &records,
                   &cutRecords, &firstCut, &layoutBehind);
  } else {
    // A label is little work: the threads meet once every few thousand.
    OrderedWorkPipeline<LabelChunk> pipeline(4);
    pipeline.run(
        [&](LabelChunk& chunk) {
          filling = &chunk;
          chunk.before = shown;
          chunk.textSize = 0;
          chunk.sets.clear();
          chunk.labels.clear();
          chunk.records = 0;
          chunk.firstPlaced = placed;
          chunk.blanks = firstChunk ? skip : 0;
          firstChunk = false;
          int64_t end = placed + chunk.blanks;
          // Laid out apart, a chunk ends with the first row to end after kLabels labels, or
          // earlier with a row once its text is large, so that memory stays flat.
          const int64_t last =
              apart ? (end + int64_t{LabelChunk::kLabels} + columns - 1) / columns * columns
                    : INT64_MAX;
          for (;;) {
            if (apart ? end == last ||
                            (end % columns == 0 && chunk.textSize >= LabelChunk::kTextBytes)
                      : chunk.labels.size() >= LabelChunk::kLabels ||
                            chunk.textSize >= LabelChunk::kTextBytes) {
              break;
            }
            if (owed == 0) {
              recordEnded = false;
              while (!recordEnded && source.readLabelRecordFields(take)) {
              }
              if (!recordEnded) break;  // the end of the data
              ++chunk.records;
              owed = copies > 0 ? copies : 0;
              if (owed == 0) continue;
            }
            const auto given = static_cast<int16_t>(std::min<int64_t>(owed, last - end));
            chunk.labels.push_back({static_cast<uint32_t>(chunk.sets.size()), given});
            owed = static_cast<int16_t>(owed - given);
            end += given;
          }
          keepShownLines(chunk, chunk.sets.size(), &shown);
          placed = end;
          // A chunk with nothing to place and no record ended is the end of the data.
          return chunk.records > 0 || end > chunk.firstPlaced;
        },
        [&](size_t w, LabelChunk& chunk) {
          chunk.laidOut = false;
          if (!apart) return;
          if (workers[w] == nullptr) {
            workers[w] = std::make_unique<LabelWorker>(options);
            workers[w]->spool.openInMemory(&workers[w]->scratch);
          }
          chunk.laidOut = layOutApart(*workers[w], chunk.firstPlaced, chunk);
        },
        [&](LabelChunk& chunk) {
          records += chunk.records;
          if (chunk.laidOut) {
            chunk.piece.bytes = chunk.bytes;
            spool.writePiece(chunk.piece);
            layoutBehind = true;
            return;
          }
          if (layoutBehind) layout.resumeAfter(chunk.firstPlaced);
          layoutBehind = false;
          placeChunk(layout, chunk, &label);
        },
        workerCount, prepareAhead);
    cutRecords = source.cutRecords();
    firstCut = source.firstCutRecord();
  }
  result.records = records;
  result.labels = copies > 0 ? records * copies : 0;
  // A piece ends with a whole row; the spool's own layout holds the rest.
  if (!layoutBehind && layout.labelsInRow() > 0) layout.printLabelRow();
  result.overlongRecords = cutRecords;
  result.firstOverlongRecord = firstCut;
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
