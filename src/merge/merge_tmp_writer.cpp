/*
 * Puts together in memory the entries of one data record at a time, field values first and then
 * letterhead lines and date forms. Entries can be appended one by one after create(), or built
 * whole by putRecord and swapped in. Either way the buffer reaches the file only in close(), so a
 * run must end with that call.
 */
#include "merge/merge_tmp_writer.h"

#include <cstring>

#include "base/packed_digits.h"
#include "base/text.h"
#include "locale/amount_words.h"
#include "locale/date_format.h"
#include "merge/merge_tmp_format.h"

namespace qor {

IssueDateForms issueDateForms(const DateFormatter& dates, const std::string& datExp,
                              const std::string& language) {
  IssueDateForms forms;
  forms[0] = dates.formatDate(datExp, 0, "dma", language);
  forms[1] = dates.formatDate(datExp, 1, "dma", language);
  forms[2] = dates.formatDate(datExp, 2, "dma", language);

  const std::string& longDate = forms[2];
  // Drops the day number so that words can take its place: "15 d'octubre del 2024" leaves
  // "d'octubre del 2024".
  size_t blank = longDate.find(' ');
  std::string rest = blank == std::string::npos ? longDate : longDate.substr(blank + 1);
  // The day is unpacked from the last byte of the packed date and the year, below, from its first
  // two.
  std::string day = datExp.empty() ? std::string() : unpackDigits(datExp.substr(datExp.size() - 1));
  std::string dayWords = amountInWords(readNumber(day), "m", language);
  std::string yearWords =
      amountInWords(readNumber(unpackDigits(datExp.substr(0, 2))), "m", language);
  forms[3] = dayWords + " " + rest;
  // Cuts a blank and a four-digit year off the end, "d'octubre del 2024" giving "d'octubre del"; a
  // rest of five bytes or fewer stays whole.
  std::string shortRest = rest.size() > 5 ? rest.substr(0, rest.size() - 5) : rest;
  forms[4] = dayWords + " " + shortRest + " " + yearWords;
  for (std::string& f : forms) f = toLowerAscii(f);
  return forms;
}

void MergeTmpWriter::create(const std::string& path) {
  if (!file_.isOpen() || path != path_) {
    close();
    // Emptied in place, not published: merge.tmp is the run's own scratch, emptied at its
    // start as it always was, and no other program reads it.
    intact_ = file_.create(path);
    path_ = path;
  }
  // Must follow close(), which still writes these bytes to the file of the former path.
  bytes_.clear();
}

void MergeTmpWriter::put(std::string_view s) { bytes_.append(s); }

void MergeTmpWriter::appendField(const MergeField& field, std::string* out) {
  merge_tmp_format::appendNameLine(field.name, out);
  for (size_t i = 0; i < field.lines.size(); ++i) {
    merge_tmp_format::appendValueLine(field.lines[i], i + 1 == field.lines.size() && field.ended,
                                      out);
  }
}

void MergeTmpWriter::putRecord(const std::vector<MergeField>& fields, std::string_view closing,
                               const LineSpans& closingLines, std::string* out,
                               LineSpans* lines) {
  // Sized once and filled in place: a record has a few dozen short lines.
  size_t room = closing.size();
  for (const MergeField& field : fields) {
    // Three more bytes for the name mark, CR and LF; a value line's three are the end mark, CR and
    // LF. Lines without an end mark leave room over, which the last resize trims.
    room += field.name.size() + 3;
    for (const std::string& line : field.lines) room += line.size() + 3;
  }
  out->resize(room);
  lines->clear();
  char* const base = out->data();
  size_t at = 0;
  auto put = [base, &at](std::string_view text) {
    std::memcpy(base + at, text.data(), text.size());
    at += text.size();
  };
  auto endLine = [base, &at, lines](size_t from) {
    // The span takes in the marks but not the CR and LF.
    lines->emplace_back(from, at - from);
    base[at] = '\r';
    base[at + 1] = '\n';
    at += 2;
  };
  for (const MergeField& field : fields) {
    size_t from = at;
    base[at++] = merge_tmp_format::kNameMark;
    put(field.name);
    endLine(from);
    for (size_t i = 0; i < field.lines.size(); ++i) {
      from = at;
      put(field.lines[i]);
      // As appendValueLine: a value line does not start an entry.
      if (at > from && base[from] == merge_tmp_format::kNameMark) base[from] = ' ';
      if (i + 1 == field.lines.size() && field.ended) base[at++] = merge_tmp_format::kValueEnd;
      endLine(from);
    }
  }
  // Offsets count from the start of `closing`, so they are shifted by `at` before put moves it on.
  for (const auto& [offset, length] : closingLines) lines->emplace_back(at + offset, length);
  put(closing);
  out->resize(at);
}

std::string MergeTmpWriter::closingEntries(const Letterhead& letterhead,
                                             const IssueDateForms& dates) {
  std::string entries;
  for (size_t i = 0; i < letterhead.size(); ++i) {
    merge_tmp_format::appendEntry("MEM" + std::to_string(i + 1), letterhead[i], &entries);
  }
  static const char* const kDateNames[] = {"FEC0", "FEC1", "FECHA", "FEC3", "FEC4"};
  for (size_t i = 0; i < dates.size(); ++i) {
    merge_tmp_format::appendEntry(kDateNames[i], dates[i], &entries);
  }
  return entries;
}

void MergeTmpWriter::writeClosing(const Letterhead& letterhead, const IssueDateForms& dates) {
  put(closingEntries(letterhead, dates));
}

void MergeTmpWriter::close() {
  if (!file_.isOpen()) return;
  file_.write(bytes_);
  // Only ever lowers the flag: a file that failed to be created stays not intact.
  if (!file_.close()) intact_ = false;
}

}  // namespace qor
