/*
 * Turns spool pages into plain text and documents into a tab-separated mail list, both written
 * through a RenderTarget. TextWriter builds each page in a buffer and writes it in one go.
 * MailListWriter holds a document back until another one or finish shows that its last page has
 * passed, so it must be fed in spool order.
 */
#include "render/text_rendering.h"

#include "base/text.h"

namespace qor {

void appendPageText(const SpoolPage& page, const Cp850ToUtf8& toUtf8, std::string* text,
                    const PageLayout* layout) {
  double x, top;
  for (size_t l = 0; l < page.lines.size(); ++l) {
    const std::vector<SpoolCell>& cells = page.lines[l];
    const size_t start = text->size();
    size_t end = start;  // after the last character shown
    for (size_t c = 0; c < cells.size(); ++c) {
      // A character left off the paper becomes a blank and is not dropped, so those after it keep
      // their columns. place needs x and top, which are not used here.
      const bool shown =
          layout == nullptr || layout->place(static_cast<int>(l), static_cast<int>(c), &x, &top);
      const unsigned char byte = shown ? cells[c].byte : ' ';
      *text += toUtf8.character(byte);
      if (byte != ' ') end = text->size();
    }
    // Cuts the trailing blanks: `end` counts bytes, not columns, since one character may take
    // several. A blank line shrinks to its line feed alone.
    text->resize(end);
    *text += '\n';
  }
}

bool TextWriter::beginFile(const std::string& path, std::string* error) {
  pages_ = 0;
  return target_.beginFile(path, error);
}

bool TextWriter::beginFile(const ConfinedFolder& folder, const std::string& name,
                           std::string* error) {
  pages_ = 0;
  return target_.beginFile(folder, name, error);
}

bool TextWriter::beginMemory(std::string* out, std::string* error) {
  pages_ = 0;
  return target_.beginMemory(out, error);
}

void TextWriter::addPage(const SpoolPage& page) {
  text_.clear();
  // The feed goes before a page, not after it, so the last page is not followed by one.
  if (pages_++ > 0) text_ += '\f';
  appendPageText(page, toUtf8_, &text_, laidOut_ ? &layout_ : nullptr);
  target_.write(text_);
}

bool TextWriter::finish(std::string* error) { return target_.finish(error); }

bool MailListWriter::beginFile(const std::string& path, std::string* error) {
  return target_.beginFile(path, error) && begin();
}

bool MailListWriter::beginFile(const ConfinedFolder& folder, const std::string& name,
                               std::string* error) {
  return target_.beginFile(folder, name, error) && begin();
}

bool MailListWriter::beginMemory(std::string* out, std::string* error) {
  return target_.beginMemory(out, error) && begin();
}

bool MailListWriter::begin() {
  document_ = SpoolDocument();
  firstPage_ = 0;
  lastPage_ = 0;
  mailed_ = 0;
  target_.write("address\tdocument\tdescription\tpages\n");
  return true;
}

void MailListWriter::addPage(const SpoolPage& page) {
  // firstPage_ is 0 while no page is held; without that test a page before the first SEND could
  // pass for the continuation of an empty entry.
  if (page.document.index == document_.index && firstPage_ != 0) {
    lastPage_ = page.number;
    return;
  }
  writeEntry();
  document_ = page.document;
  firstPage_ = page.number;
  lastPage_ = page.number;
}

void MailListWriter::addPagelessDocument(const SpoolDocument& document) {
  // Two entries: the document held so far, then this one at once, with "-" for its pages.
  writeEntry();
  document_ = document;
  firstPage_ = 0;
  lastPage_ = 0;
  writeEntry();
}

void MailListWriter::writeEntry() {
  if (isMailed(document_)) {
    // Pages 2 and 3 give "2-3", page 5 alone gives "5".
    std::string pages = firstPage_ == 0 ? "-"
                        : firstPage_ == lastPage_
                            ? std::to_string(firstPage_)
                            : std::to_string(firstPage_) + "-" + std::to_string(lastPage_);
    target_.write(toUtf8_.convert(document_.mailAddress) + '\t' +
                  toUtf8_.convert(document_.documentPath) + '\t' +
                  toUtf8_.convert(document_.description) + '\t' + pages + '\n');
    ++mailed_;
  }
  // Emptied so that the next call, from finish for one, does not list the document again.
  document_ = SpoolDocument();
  firstPage_ = 0;
}

bool MailListWriter::finish(std::string* error) {
  writeEntry();
  return target_.finish(error);
}

}  // namespace qor
