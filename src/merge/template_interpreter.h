#ifndef QOR_MERGE_TEMPLATE_INTERPRETER_H_
#define QOR_MERGE_TEMPLATE_INTERPRETER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "merge/letter_output.h"
#include "merge/merge_tmp_reader.h"
#include "merge/template_state.h"
#include "spool/spool_writer.h"

namespace qor {

// The path of a template file: the name without trailing blanks, used as a path when its second
// byte is ":" or it holds "\", else rootFolder + "TEXTOS\" + name; then ".txt".
std::string templateFilePath(const std::string& rootFolder, const std::string& name);

// For tests (a template's lines go through the form below): replaces the field references
// («@name», «#name») of a text line by their values in `record`;
// "@" takes the value without its outer blanks. A value of several lines sends the line so far
// and the value lines but the last to `emit`, and the line goes on with the last value line.
// Unknown names stay in place. At most 1000 references are replaced, so that a value that
// refers to its own field cannot grow the line without end, and the line (with the lines sent
// on) grows to at most kSubstitutedLineBytes: a value that would take it past is not put in,
// nor any after it, and the line is cut to the bound; `bounded` (when given) says so.
void substituteFields(std::string& line, const MergeTmpReader& record,
                      const std::function<void(std::string)>& emit, bool* bounded = nullptr);

// What the text of one template line may grow to with its fields put in, the lines a value of
// several lines sends on included: more than a sheet shows (200 lines of 240 columns), so that
// only a record made to blow the letter up meets it, and memory stays flat whatever it holds.
inline constexpr size_t kSubstitutedLineBytes = 64 * 1024;

// A marker («@» or «#») in a template's text line and the length of the name after it.
struct FieldReference {
  size_t at;
  size_t nameLength;
};
std::vector<FieldReference> findFieldReferences(std::string_view text);

// A template line as the interpreter reads it, for tools that check templates.
struct TemplateLineInfo {
  enum Kind {
    kPageLength,
    kTopLines,
    kHeader,
    kLanguage,
    kDefinition,
    kIgnored,
    kInclude,
    kVerticalPosition,
    kText,
  };
  Kind kind = kText;
  std::string text;     // the header, bytes 3 to 5 of a language line, an include name, or the text
  int16_t number = 0;   // page length or top lines
  double position = 0;  // the line number of a vertical position, unrounded
  FormatEntry format;   // a definition
  char marker = '@';    // an include's marker
  std::vector<FieldReference> references;  // of a text line
};
TemplateLineInfo classifyTemplateLine(const std::string& line);

// Includes nest at most this deep, and of the definitions of one template file this many count.
inline constexpr int kTemplateIncludeDepthLimit = 16;
inline constexpr int kTemplateDefinitionLimit = 9;

// The same replacement for a template line read once and merged for every record: `line` gets
// `text` with its fields replaced, exactly as substituteFields would leave it. `references` are
// findFieldReferences(text), so that the text need not be searched again for every record.
void substituteFields(std::string_view text, const std::vector<FieldReference>& references,
                      const MergeTmpReader& record, const std::function<void(std::string)>& emit,
                      std::string* line, bool* bounded = nullptr);

// Merges templates into the spool for one run: reads each template's lines, keeps those of the
// record's language, follows includes, replaces field references and writes the text as letter
// lines. Owns the run-wide FormatTable and the letters' page (documentPageCount). A template is
// read and classified once per run and kept by path, as is whether an include's file exists.
// Includes nest at most 16 deep, and one mergeTemplate call follows at most 1000 of them.
class LetterMerger {
 public:
  LetterMerger(SpoolWriter& spool, std::string rootFolder);
  ~LetterMerger();
  LetterMerger(const LetterMerger&) = delete;
  LetterMerger& operator=(const LetterMerger&) = delete;

  // record: the current record file, or nullptr when no field is to be looked up (no path, or
  // the file could not be opened): references then stay in place.
  void mergeTemplate(const std::string& templateName, const MergeTmpReader* record,
                     const SendData& send, const std::string& language);

  // The codes of the language sections of a template (bytes 3 to 5 of its "I" lines), in file
  // order; empty when it cannot be opened. The template is read once for this and its merges.
  std::string templateLanguages(const std::string& templateName);

  // For letters laid out apart from the spool they end up in, where the page the run is on is
  // not known: from here on, notes whether a line reads it (a vertical position before the
  // letter's first page).
  void startLetterApart() {
    pagesAtLetterStart_ = page_.spool.tally().pages;
    readsPageBefore_ = false;
  }
  bool readsPageBefore() const { return readsPageBefore_; }

  const FormatTable& formatTable() const { return formats_; }
  int16_t documentPageCount() const { return page_.documentPageCount; }
  // Text lines so far whose fields would have grown them past kSubstitutedLineBytes.
  int64_t boundedLines() const { return boundedLines_; }

  // Public only so that a template's include lines can point at the templates they include.
  struct Template;

 private:
  // `text` is nullptr for a template that cannot be opened.
  void merge(Template* text, const MergeTmpReader* record, const SendData& send,
             const std::string& language, int depth);
  // nullptr when the template cannot be opened.
  Template* templateAt(const std::string& path);
  Template* templateNamed(const std::string& name);
  bool includeExists(const std::string& path);

  LetterPage page_;
  std::string rootFolder_;
  FormatTable formats_;
  int includesLeft_ = 0;  // includes the current letter may still follow
  int64_t boundedLines_ = 0;
  int64_t pagesAtLetterStart_ = 0;
  bool readsPageBefore_ = false;
  std::unordered_map<std::string, std::unique_ptr<Template>> templates_;  // by path
  std::unordered_map<std::string, Template*> byName_;  // by the name a run or include gives
  std::unordered_map<std::string, bool> includeExists_;
  // Buffers kept for the whole run, so that a text line costs no allocation.
  std::string substituted_;  // the line with its field references replaced
  std::string layout_;       // where emitLine lays each line out
};

}  // namespace qor

#endif  // QOR_MERGE_TEMPLATE_INTERPRETER_H_
