#include "merge/template_interpreter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "base/line_reader.h"
#include "base/text.h"
#include "merge/letter_output.h"
#include "platform/file_exists.h"

namespace qor {
namespace {

// Bounds that keep a template including itself, or a value referring to its own field, from
// running without end.
constexpr int kMaxIncludeDepth = 16;
// Depth alone still lets a template that includes itself twice make 2^16 calls: the includes
// followed for one letter are counted too.
constexpr int kMaxIncludesPerLetter = 1000;
constexpr int kMaxReplacementsPerLine = 1000;
// Definitions beyond the ninth in one file do not fit the table.
constexpr int16_t kMaxDefinitions = 9;

bool isNameByte(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool endsIncludeName(char c) {
  const unsigned char b = static_cast<unsigned char>(c);
  if (b > 126) return true;
  for (const char* s = "\" *+,./:;<=>?[\\]|"; *s != '\0'; ++s) {
    if (c == *s) return true;
  }
  return false;
}

// `s` without its leading and trailing blanks, as a view of its bytes.
std::string_view withoutOuterBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The laid-out forms of the texts a line with field references has had, for a line whose values
// repeat from letter to letter (a town, a province, the letterhead, the date): each text is laid
// out once and printed again as it went the first time. A line whose texts seldom repeat is
// soon no longer looked at.
class RepeatedTexts {
 public:
  // The layout kept for `text`, made room for when it is new; nullptr when it is not kept.
  LaidOutLine* find(const std::string& text) {
    if (off_ || text.size() > kMaxLength) return nullptr;
    ++lookups_;
    for (Entry& e : entries_) {
      if (e.text == text) {
        ++hits_;
        return &e.laidOut;
      }
    }
    if (lookups_ >= kTrial && hits_ * 2 < lookups_) {
      off_ = true;
      entries_ = std::vector<Entry>();
      return nullptr;
    }
    if (entries_.size() == kMaxTexts) return nullptr;
    entries_.push_back(Entry{text, LaidOutLine()});
    return &entries_.back().laidOut;
  }

 private:
  static constexpr size_t kMaxTexts = 32;
  static constexpr size_t kMaxLength = 160;
  static constexpr uint32_t kTrial = 64;  // lookups before a line that seldom repeats is left

  struct Entry {
    std::string text;
    LaidOutLine laidOut;
  };
  std::vector<Entry> entries_;
  uint32_t lookups_ = 0;
  uint32_t hits_ = 0;
  bool off_ = false;
};

// One template line, classified and with its arguments read, as the call processes it.
struct TemplateLine : TemplateLineInfo {
  bool hasMarker = false;  // a text line holding "@" or "#"
  LaidOutLine laidOut;     // of a text line without markers, the same in every letter
  RepeatedTexts repeated;  // of a text line with markers
  // Of an include line, found on its first use: whether its file is there, and its template.
  bool includeLookedUp = false;
  bool includeExists = false;
  LetterMerger::Template* included = nullptr;
};

TemplateLine classify(const std::string& line) {
  TemplateLine out;
  const int first = byteAt(line, 1);
  if (first == 127) {
    switch (byteAt(line, 2)) {
      case 'P':
        out.kind = TemplateLine::kPageLength;
        out.number = readInt16(line, 2);
        break;
      case 'S':
        out.kind = TemplateLine::kTopLines;
        out.number = readInt16(line, 2);
        break;
      case 'L':
        out.kind = TemplateLine::kHeader;
        out.text = substring(line, 3, static_cast<long>(line.size()));
        break;
      case 'A':
      case 'T':
        out.kind = TemplateLine::kIgnored;
        break;
      case 'I':
        out.kind = TemplateLine::kLanguage;
        out.text = substring(line, 3, 5);
        break;
      default:
        out.kind = TemplateLine::kDefinition;
        out.format.startColumn = readInt16(substring(line, 2, 3));
        out.format.endColumn = readInt16(substring(line, 4, 5));
        out.format.indent = readInt16(substring(line, 6, 8));
        out.format.code = line.back();
        break;
    }
    return out;
  }
  if ((first == '@' || first == '#') && byteAt(line, 2) == '+') {
    out.kind = TemplateLine::kInclude;
    out.marker = static_cast<char>(first);
    size_t end = 2;
    while (end < line.size() && !endsIncludeName(line[end])) ++end;
    out.text = line.substr(2, end - 2);
    return out;
  }
  size_t blanks = 0;
  while (blanks < line.size() && line[blanks] == ' ') ++blanks;
  if (blanks + 1 < line.size() && (line[blanks] == '@' || line[blanks] == '#') &&
      line[blanks + 1] == '.') {
    out.kind = TemplateLine::kVerticalPosition;
    out.position = readNumber(line, blanks + 2);
    return out;
  }
  out.kind = TemplateLine::kText;
  out.text = line;
  out.references = findFieldReferences(line);
  out.hasMarker = !out.references.empty();
  return out;
}

}  // namespace

struct LetterMerger::Template {
  std::vector<TemplateLine> lines;
};

std::string templateFilePath(const std::string& rootFolder, const std::string& name) {
  std::string trimmed = trimRightBlanks(name);
  if (byteAt(trimmed, 2) == ':' || trimmed.find('\\') != std::string::npos) {
    return trimmed + ".txt";
  }
  return rootFolder + "TEXTOS\\" + trimmed + ".txt";
}

namespace {

bool isMarker(char c) { return c == '@' || c == '#'; }

// What a line comes to, the lines it sends on included, when `value` replaces a reference with
// a name of `k` bytes, `before` bytes before the reference and `after` from its name on; as
// substituteFrom puts it in.
size_t grownBy(const MergeTmpReader::Value& value, bool trim, size_t k, size_t before, size_t after) {
  const std::vector<std::string_view>& lines = value.lines;
  auto sized = [](bool trimmed, std::string_view v) {
    return trimmed ? withoutOuterBlanks(v).size() : v.size();
  };
  if (value.terminated && lines.size() == 1) return before + sized(trim, lines[0]) + after - k;
  const bool trimFollowing = trim && k == 0;
  const size_t emitted = value.terminated ? lines.size() - 1 : lines.size();
  size_t grown = 0;
  for (size_t i = 0; i < emitted; ++i) {
    grown += i == 0 ? before + sized(trim, lines[0]) : sized(trimFollowing, lines[i]);
  }
  if (value.terminated) return grown + after - k + sized(trimFollowing, lines.back());
  return grown + (k > 0 ? after - k + 1 : after + 1);
}

// substituteFields from the 0-based offset `from` on, `replaced` references having been
// replaced before it. The line is put together from left to right: `out` holds the bytes before
// the search position, which no later replacement changes, and `rest` the bytes from it on, in
// reverse order, so that a value put in at the search position costs its own length rather than
// a copy of the rest of the line. A value that refers to its own field then costs what it
// writes.
void substituteFrom(std::string& line, size_t from, int replaced, const MergeTmpReader& record,
                    const std::function<void(std::string)>& emit, bool* bounded) {
  from = std::min(from, line.size());
  // What the line may still grow to: the lines sent on with a value of several lines count too.
  size_t room = kSubstitutedLineBytes;
  std::string out = line.substr(0, from);
  std::string rest(line.rbegin(), line.rend() - static_cast<std::ptrdiff_t>(from));
  std::string name;
  auto putBack = [&rest](std::string_view s) { rest.append(s.rbegin(), s.rend()); };
  auto passByte = [&] {
    out.push_back(rest.back());
    rest.pop_back();
  };
  while (replaced < kMaxReplacementsPerLine) {
    const size_t marker = rest.find_last_of("@#");
    if (marker == std::string::npos) break;
    out.append(rest.rbegin(),
               rest.rbegin() + static_cast<std::ptrdiff_t>(rest.size() - 1 - marker));
    rest.resize(marker + 1);
    size_t k = 0;
    while (k < marker && isNameByte(rest[marker - 1 - k])) ++k;
    name.assign(rest.rbegin() + 1, rest.rbegin() + 1 + static_cast<std::ptrdiff_t>(k));
    const MergeTmpReader::Value* value = record.find(name);
    if (value == nullptr) {
      passByte();
      continue;
    }
    const bool trim = rest[marker] == '@';
    const std::vector<std::string_view>& lines = value->lines;
    // The bytes the line comes to with this value put in; past the bound, no more is put in
    // and the line is cut to it.
    if (grownBy(*value, trim, k, out.size(), marker) > room) {
      *bounded = true;
      break;
    }
    ++replaced;
    if (value->terminated && lines.size() == 1) {
      rest.resize(marker - k);
      const std::string_view put = trim ? withoutOuterBlanks(lines[0]) : lines[0];
      // The search goes on after the value's first byte, so markers inside the value are
      // references in their turn; after an empty value, it steps over the byte that follows.
      if (!put.empty()) {
        out.push_back(put[0]);
        putBack(put.substr(1));
      } else if (!rest.empty()) {
        passByte();
      }
      continue;
    }
    // Only a reference without a name trims the value lines after the first.
    const bool trimFollowing = trim && k == 0;
    const size_t emitted = value->terminated ? lines.size() - 1 : lines.size();
    for (size_t i = 0; i < emitted; ++i) {
      std::string part = i == 0 ? out + (trim ? trimBlanks(lines[0]) : std::string(lines[0]))
                                : (trimFollowing ? trimBlanks(lines[i]) : std::string(lines[i]));
      room -= std::min(room, part.size());
      emit(std::move(part));
    }
    // The part before the marker has gone out with the first value line; the search starts
    // again at the line's new first byte.
    out.clear();
    if (value->terminated) {
      rest.resize(marker - k);
      putBack(trimFollowing ? withoutOuterBlanks(lines.back()) : lines.back());
    } else {
      // A value cut off by the end of the file: the line goes on from the name's last byte.
      rest.resize(k > 0 ? marker - k + 1 : marker + 1);
    }
  }
  if (out.size() + rest.size() > room) {
    // Only a line that was longer than the bound before any value went in.
    *bounded = true;
    if (out.size() >= room) {
      out.resize(room);
      rest.clear();
    } else {
      rest.erase(0, rest.size() - (room - out.size()));
    }
  }
  // The longer of the two takes the other in, so that a line grown large is not held twice.
  if (out.size() >= rest.size()) {
    out.append(rest.rbegin(), rest.rend());
    line = std::move(out);
  } else {
    std::reverse(rest.begin(), rest.end());
    rest.insert(0, out);
    line = std::move(rest);
  }
}

// Whether the markers of a value put in stay as they are: each names no entry of the record and
// ends before the value does (a name that reaches its end would go on into the text after it).
// Such a value (a mail address, most often) is put in as it stands, as the general way would.
bool markersStayAsTheyAre(std::string_view put, const MergeTmpReader& record) {
  for (size_t at = 0; at < put.size(); ++at) {
    if (!isMarker(put[at])) continue;
    size_t k = 0;
    while (at + 1 + k < put.size() && isNameByte(put[at + 1 + k])) ++k;
    if (at + 1 + k == put.size() || record.find(put.substr(at + 1, k)) != nullptr) return false;
  }
  return true;
}

// substituteFields along the references found beforehand.
void substituteAlong(std::string_view text, const std::vector<FieldReference>& references,
                     const MergeTmpReader& record, const std::function<void(std::string)>& emit,
                     std::string* line, bool* bounded);

}  // namespace

void substituteFields(std::string& line, const MergeTmpReader& record,
                      const std::function<void(std::string)>& emit, bool* bounded) {
  bool cut = false;
  substituteFrom(line, 0, 0, record, emit, &cut);
  if (bounded != nullptr) *bounded = cut;
}

std::vector<FieldReference> findFieldReferences(std::string_view text) {
  std::vector<FieldReference> references;
  for (size_t at = 0; at < text.size(); ++at) {
    if (!isMarker(text[at])) continue;
    size_t k = 0;
    while (at + 1 + k < text.size() && isNameByte(text[at + 1 + k])) ++k;
    references.push_back(FieldReference{at, k});
  }
  return references;
}

// The text's own markers are known, so only the values are looked at: as long as each value is
// one line holding no marker, the line is put together in one pass. Anything else (a value of
// several lines or one cut off, a marker inside a value) hands the rest of the line to the
// general replacement, from the marker it was met at.
void substituteFields(std::string_view text, const std::vector<FieldReference>& references,
                      const MergeTmpReader& record, const std::function<void(std::string)>& emit,
                      std::string* line, bool* bounded) {
  bool cut = false;
  substituteAlong(text, references, record, emit, line, &cut);
  if (bounded != nullptr) *bounded = cut;
}

namespace {

void substituteAlong(std::string_view text, const std::vector<FieldReference>& references,
                     const MergeTmpReader& record, const std::function<void(std::string)>& emit,
                     std::string* line, bool* bounded) {
  line->clear();
  size_t copied = 0;                        // bytes of `text` already in the line
  size_t skipped = std::string_view::npos;  // a marker the search steps over
  int replaced = 0;
  for (const FieldReference& ref : references) {
    if (replaced == kMaxReplacementsPerLine) break;
    // The search goes on from the byte after a value's first one: after an empty value, that is
    // the byte after the marker that follows the reference right away.
    if (ref.at == skipped) continue;
    const MergeTmpReader::Value* value = record.find(text.substr(ref.at + 1, ref.nameLength));
    if (value == nullptr) continue;
    const std::string_view v = value->lines.empty() ? std::string_view() : value->lines[0];
    const std::string_view put = text[ref.at] == '@' ? withoutOuterBlanks(v) : v;
    // A line that would grow past the bound goes the general way too, which cuts it.
    const bool tooLong = line->size() + (ref.at - copied) + put.size() +
                             (text.size() - (ref.at + 1 + ref.nameLength)) >
                         kSubstitutedLineBytes;
    if (!value->terminated || value->lines.size() != 1 ||
        (value->anyMarker && !markersStayAsTheyAre(put, record)) || tooLong) {
      const size_t from = line->size() + (ref.at - copied);
      line->append(text.substr(copied));
      substituteFrom(*line, from, replaced, record, emit, bounded);
      return;
    }
    ++replaced;
    line->append(text.substr(copied, ref.at - copied));
    line->append(put);
    copied = ref.at + 1 + ref.nameLength;
    if (put.empty()) skipped = copied;
  }
  line->append(text.substr(copied));
}

}  // namespace

LetterMerger::LetterMerger(SpoolWriter& spool, std::string rootFolder)
    : page_{spool}, rootFolder_(std::move(rootFolder)) {}

LetterMerger::~LetterMerger() = default;

LetterMerger::Template* LetterMerger::templateAt(const std::string& path) {
  auto known = templates_.find(path);
  if (known != templates_.end()) return known->second.get();
  std::unique_ptr<Template> read;
  LineReader reader;
  if (reader.open(path)) {
    read = std::make_unique<Template>();
    std::string line;
    while (reader.readLine(&line)) read->lines.push_back(classify(line));
    reader.close();
  }
  return templates_.emplace(path, std::move(read)).first->second.get();
}

bool LetterMerger::includeExists(const std::string& path) {
  auto known = includeExists_.find(path);
  if (known != includeExists_.end()) return known->second;
  bool exists = fileExists(path);
  includeExists_.emplace(path, exists);
  return exists;
}

LetterMerger::Template* LetterMerger::templateNamed(const std::string& name) {
  auto known = byName_.find(name);
  if (known != byName_.end()) return known->second;
  Template* found = templateAt(templateFilePath(rootFolder_, name));
  byName_.emplace(name, found);
  return found;
}

std::string LetterMerger::templateLanguages(const std::string& templateName) {
  std::string languages;
  const Template* text = templateNamed(templateName);
  if (text == nullptr) return languages;
  for (const TemplateLine& line : text->lines) {
    if (line.kind == TemplateLine::kLanguage) languages += line.text;
  }
  return languages;
}

void LetterMerger::mergeTemplate(const std::string& templateName, const MergeTmpReader* record,
                                 const SendData& send, const std::string& language) {
  includesLeft_ = kMaxIncludesPerLetter;
  merge(templateNamed(templateName), record, send, language, 0);
}

void LetterMerger::merge(Template* text, const MergeTmpReader* record, const SendData& send,
                         const std::string& language, int depth) {
  // A call entered with no document open owns the document its text starts.
  const bool ownsDocument = !page_.documentOpen();
  formats_[0] = FormatEntry{1, 95, 0, 'I'};
  TemplateState state;
  LetterContext letter{page_, formats_, state, send, &layout_};
  if (text != nullptr) {
    for (TemplateLine& line : text->lines) {
      switch (line.kind) {
        case TemplateLine::kPageLength:
          state.page.templatePageLength = line.number;
          break;
        case TemplateLine::kTopLines:
          state.page.topLines = line.number;
          break;
        case TemplateLine::kHeader:
          state.page.pageHeader = line.text;
          break;
        case TemplateLine::kLanguage:
          state.sectionActive = line.text == language;
          break;
        case TemplateLine::kDefinition:
          if (state.definitionCount <= kMaxDefinitions) ++state.definitionCount;
          if (state.definitionCount <= kMaxDefinitions) {
            formats_[static_cast<size_t>(state.definitionCount)] = line.format;
          }
          break;
        case TemplateLine::kIgnored:
          break;
        case TemplateLine::kInclude:
          if (depth >= kMaxIncludeDepth || includesLeft_ <= 0) break;
          if (!line.includeLookedUp) {
            line.includeLookedUp = true;
            line.includeExists = includeExists(rootFolder_ + "TEXTOS\\" + line.text + ".txt");
            if (line.includeExists) line.included = templateNamed(line.text);
          }
          if (line.includeExists) {
            --includesLeft_;
            merge(line.included, record, send, language, depth + 1);
            if (line.marker == '#') page_.endDocument();
          }
          break;
        case TemplateLine::kVerticalPosition: {
          const int span = state.page.templatePageLength - 6;
          const double target = (span == 0 ? 0.0 : std::fmod(line.position - 1, span)) + 1;
          SpoolWriter& spool = page_.spool;
          if (spool.tally().pages == pagesAtLetterStart_) readsPageBefore_ = true;
          spool.writeText(0, "",
                          static_cast<int16_t>(roundToInt16(target) - spool.linesUsed() - 1));
          break;
        }
        case TemplateLine::kText: {
          if (!state.sectionActive) break;
          if (record == nullptr || !line.hasMarker) {
            emitLine(letter, line.text, &line.laidOut);
            break;
          }
          bool bounded = false;
          substituteFields(
              line.text, line.references, *record,
              [&letter](std::string part) { emitLine(letter, part); }, &substituted_, &bounded);
          if (bounded) ++boundedLines_;
          emitLine(letter, substituted_, line.repeated.find(substituted_));
          break;
        }
      }
    }
  }
  if (ownsDocument) page_.endDocument();
}

static_assert(kMaxIncludeDepth == kTemplateIncludeDepthLimit);
static_assert(kMaxDefinitions == kTemplateDefinitionLimit);

TemplateLineInfo classifyTemplateLine(const std::string& line) {
  TemplateLine read = classify(line);
  return std::move(static_cast<TemplateLineInfo&>(read));
}

}  // namespace qor
