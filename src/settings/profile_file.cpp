/*
 * Looks up and rewrites single values in INI-style profiles. Reading and writing both judge lines
 * through classify(): locateIn() stops at the first match, while copyWithValue() rebuilds the
 * whole text with the value set. Both take their lines from a callable, so one scan serves a file
 * read line by line as well as a profile held in memory. The writer loads the old bytes, builds
 * the new ones beside them and replaces the file only when the two differ.
 */
#include "settings/profile_file.h"

#include <vector>

#include "base/line_reader.h"
#include "base/text.h"
#include "platform/host_fs.h"
#include "platform/replacing_file.h"

namespace qor {
namespace {

// kEmpty also covers lines with nothing but a comment, so the writer holds those back like blank
// ones.
enum class LineKind { kEmpty, kHeader, kKey, kOther };

struct ProfileLine {
  LineKind kind = LineKind::kEmpty;
  std::string name;   // section name (header) or key, blanks around it removed
  size_t equals = 0;  // key line: 0-based offset of the first "=" in the line
};

// Judges only what stands before the first ";", even one inside quotes. In "  [ mailmerge ] ;
// comment" the brackets are at 2 and 14, and the 11 characters between them trim to "mailmerge".
ProfileLine classify(std::string_view line) {
  ProfileLine out;
  size_t semicolon = line.find(';');
  std::string_view content(line.data(), semicolon == std::string::npos ? line.size() : semicolon);
  // Only spaces are skipped here: a line holding just a tab becomes kOther, not kEmpty.
  size_t first = content.find_first_not_of(' ');
  if (first == std::string_view::npos) return out;
  if (content[first] == '[') {
    out.kind = LineKind::kHeader;
    size_t close = content.find(']', first + 1);
    // A header without "]" takes the rest of the content as its name.
    size_t end = close == std::string_view::npos ? content.size() : close;
    out.name = trimBlanks(content.substr(first + 1, end - first - 1));
    return out;
  }
  size_t eq = content.find('=');
  if (eq == std::string_view::npos) {
    out.kind = LineKind::kOther;
    return out;
  }
  out.kind = LineKind::kKey;
  out.name = trimBlanks(content.substr(0, eq));
  out.equals = eq;
  return out;
}

// Needs a kKey line: its "=" was found before any ";", so the length cannot drop below zero.
// "opcio = C ; run" has them at 6 and 10, which gives the 3 characters " C ", blanks kept.
std::string valueOf(std::string_view line, const ProfileLine& p) {
  size_t semicolon = line.find(';');
  size_t end = semicolon == std::string_view::npos ? line.size() : semicolon;
  return std::string(line.substr(p.equals + 1, end - p.equals - 1));
}

// Folds only `a`; the other name must come in upper case already.
bool sameName(const std::string& a, const std::string& wantedUpper) {
  return toUpperAscii(a) == wantedUpper;
}

// Copies the lines `next` gives into `out` by the writer's rules: the key rewritten in place,
// or added at the end of its section, or a new section appended; empty lines held back so that
// what is added comes before them.
template <typename NextLine>
void copyWithValue(NextLine next, std::string* out, const std::string& section,
                   const std::string& key, const std::string& value) {
  const std::string wantedSection = toUpperAscii(trimBlanks(section));
  const std::string wantedKey = toUpperAscii(trimBlanks(key));
  const std::string newKeyLine = key + "=" + value;
  bool inSection = false;
  bool sectionFound = false;
  // Holds for the whole file, not per section: later sections of the same name have an existing
  // key rewritten, but get no second one added.
  bool written = false;
  std::vector<std::string> held;
  auto put = [&](const std::string& l) {
    out->append(l);
    out->append("\r\n");
  };
  auto flushHeld = [&]() {
    for (const std::string& h : held) put(h);
    held.clear();
  };
  std::string line;
  while (next(&line)) {
    ProfileLine p = classify(line);
    switch (p.kind) {
      case LineKind::kEmpty:
        held.push_back(line);
        break;
      case LineKind::kHeader:
        // The section ends here without the key. It must go out before flushHeld(), or it would
        // land below the blank lines that separate the sections.
        if (inSection && !written) {
          put(newKeyLine);
          written = true;
        }
        flushHeld();
        put(line);
        inSection = sameName(p.name, wantedSection);
        if (inSection) sectionFound = true;
        break;
      case LineKind::kKey:
        flushHeld();
        if (inSection && sameName(p.name, wantedKey)) {
          // Keeps the text up to "=" and drops the rest, comment included: "  correu  = S ; old"
          // set to N becomes "  correu  =N".
          put(line.substr(0, p.equals + 1) + value);
          written = true;
        } else {
          put(line);
        }
        break;
      case LineKind::kOther:
        flushHeld();
        put(line);
        break;
    }
  }
  // At most one of these two additions happens, since inSection implies sectionFound.
  if (inSection && !written) put(newKeyLine);
  if (!sectionFound) {
    put("[" + section + "]");
    put(newKeyLine);
  }
  flushHeld();
}

// The lookup of locateProfileValue over the lines `next` gives one at a time, from the first.
template <typename NextLine>
ProfileValuePlace locateIn(NextLine next, const std::string& section, const std::string& key) {
  ProfileValuePlace place;
  place.fileRead = true;
  const std::string wantedSection = toUpperAscii(trimBlanks(section));
  const std::string wantedKey = toUpperAscii(trimBlanks(key));
  std::string_view line;
  long n = 0;
  while (next(&line)) {
    ++n;
    ProfileLine p = classify(line);
    if (place.sectionLine == 0) {
      if (p.kind == LineKind::kHeader && sameName(p.name, wantedSection)) place.sectionLine = n;
      continue;
    }
    // Any next header ends the search, even one of the same name, so a key found only in a second
    // such section counts as missing.
    if (p.kind == LineKind::kHeader) break;
    if (p.kind == LineKind::kKey && sameName(p.name, wantedKey)) {
      place.keyLine = n;
      place.value = valueOf(line, p);
      break;
    }
  }
  // The size check keeps a lone quote, which is both front and back, from being stripped.
  if (place.value.size() >= 2 && place.value.front() == '"' && place.value.back() == '"') {
    place.value = place.value.substr(1, place.value.size() - 2);
  }
  return place;
}

}  // namespace

std::string readProfileValue(const std::string& file, const std::string& section,
                             const std::string& key) {
  return locateProfileValue(file, section, key).value;
}

bool writeProfileValue(const std::string& file, const std::string& section, const std::string& key,
                       const std::string& value) {
  // Profiles are small: the file is read once and the new content made in memory, so that a
  // write that would change no byte (PriEti already "1", Correu already "N") leaves the file
  // alone and costs no flush.
  std::string old;
  bool exists = false;
  {
    InputFile in;
    exists = in.open(file);
    if (!exists && !in.missing()) return false;  // there, but unreadable: never replace it
    char buffer[4096];
    while (size_t got = in.read(buffer, sizeof buffer)) old.append(buffer, got);
    // After a failed read `old` may lack lines, and writing it back would lose them.
    if (in.failed()) return false;
  }
  // The spans are offsets and lengths into `old`, which must stay unchanged while lines are copied
  // from it.
  LineSpans lines;
  splitLines(old, &lines);
  size_t at = 0;
  std::string content;
  copyWithValue([&](std::string* line) {
    if (at == lines.size()) return false;
    line->assign(old, lines[at].first, lines[at].second);
    ++at;
    return true;
  }, &content, section, key, value);
  // Lines are put back with CR LF, so a last line without one makes a difference even when the
  // value is already right.
  if (exists && content == old) return true;

  ReplacingFile out;
  if (!out.open(file, ReplacingFile::Options{
                          .mode = 0644, .keepOwnership = true, .digitTemporaryName = true})) {
    return false;
  }
  out.write(content);
  return out.commit();
}

ProfileValuePlace locateProfileValue(const std::string& file, const std::string& section,
                                     const std::string& key) {
  LineReader in;
  if (!in.open(file)) return ProfileValuePlace();
  // Lives outside the lambda because the view handed to locateIn() points into it until the next
  // line is read.
  std::string line;
  return locateIn([&in, &line](std::string_view* next) {
    if (!in.readLine(&line)) return false;
    *next = line;
    return true;
  }, section, key);
}

bool ProfileFile::read(const std::string& file) {
  path_ = file;
  // Cleared before the open, so that a failed read() on a reused object does not answer from the
  // previous profile.
  held_ = false;
  opened_ = false;
  bytes_.clear();
  lines_.clear();
  InputFile in;
  if (!in.open(file)) return false;
  opened_ = true;
  char buffer[4096];
  while (size_t got = in.read(buffer, sizeof buffer)) {
    bytes_.append(buffer, got);
    // Checked after each block, so at most 4096 bytes beyond the limit are ever gathered; a file
    // of exactly kMaxHeldBytes is still held.
    if (bytes_.size() > kMaxHeldBytes) break;
  }
  if (in.failed() || bytes_.size() > kMaxHeldBytes) {
    // Each lookup then reads the file as readProfileValue does.
    std::string().swap(bytes_);
    return true;
  }
  splitLines(bytes_, &lines_);
  held_ = true;
  return true;
}

ProfileValuePlace ProfileFile::locate(const std::string& section, const std::string& key) const {
  // Not held but opened means too large or failed while reading: the lookup goes to the file as it
  // is now. Never opened gives an empty place, even if the file has appeared since.
  if (!held_) return opened_ ? locateProfileValue(path_, section, key) : ProfileValuePlace();
  size_t at = 0;
  return locateIn([this, &at](std::string_view* next) {
    if (at == lines_.size()) return false;
    *next = std::string_view(bytes_).substr(lines_[at].first, lines_[at].second);
    ++at;
    return true;
  }, section, key);
}

}  // namespace qor
