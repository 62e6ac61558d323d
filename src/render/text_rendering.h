#ifndef QOR_RENDER_TEXT_RENDERING_H_
#define QOR_RENDER_TEXT_RENDERING_H_

#include <string>

#include "base/code_page.h"
#include "paper/page_layout.h"
#include "render/render_target.h"
#include "spool/spool_reader.h"

namespace qor {

// A page as plain UTF-8 text: every line (its PAGE length) without trailing blanks and ending
// with LF. The attributes have no plain-text form and are left out, and so, as blanks, are the
// characters that `layout`, when given, leaves off the paper.
void appendPageText(const SpoolPage& page, const Cp850ToUtf8& toUtf8, std::string* text,
                    const PageLayout* layout = nullptr);

// Streams pages as plain text (appendPageText), each page after the first starting with a form
// feed.
class TextWriter {
 public:
  explicit TextWriter(const Cp850ToUtf8& toUtf8) : toUtf8_(toUtf8) {}
  // The device's layout: what it leaves off the paper is left out of the text too.
  void setLayout(const PageLayout& layout) {
    layout_ = layout;
    laidOut_ = true;
  }
  // Through a temporary file renamed into place.
  bool beginFile(const std::string& path, std::string* error);
  bool beginFile(const ConfinedFolder& folder, const std::string& name, std::string* error);
  bool beginMemory(std::string* out, std::string* error);
  void addPage(const SpoolPage& page);
  bool finish(std::string* error);

 private:
  const Cp850ToUtf8& toUtf8_;
  RenderTarget target_;
  PageLayout layout_;
  bool laidOut_ = false;
  std::string text_;
  int pages_ = 0;
};

// Streams the list of the documents that would be mailed (those whose SEND line names an
// address), one line each after a heading line: address, document path, description and the
// pages they fill ("3", "3-4", or "-" for none), separated by tabs, in UTF-8. Fed with every page
// and every page-less document in spool order, as the spool reader gives them.
class MailListWriter {
 public:
  explicit MailListWriter(const Cp850ToUtf8& toUtf8) : toUtf8_(toUtf8) {}
  bool beginFile(const std::string& path, std::string* error);
  bool beginFile(const ConfinedFolder& folder, const std::string& name, std::string* error);
  bool beginMemory(std::string* out, std::string* error);
  void addPage(const SpoolPage& page);
  void addPagelessDocument(const SpoolDocument& document);
  bool finish(std::string* error);
  // The documents listed so far.
  int mailedCount() const { return mailed_; }

 private:
  bool begin();
  void writeEntry();

  const Cp850ToUtf8& toUtf8_;
  RenderTarget target_;
  // The document of the latest page: its line goes out once its last page is known.
  SpoolDocument document_;
  int firstPage_ = 0;
  int lastPage_ = 0;
  int mailed_ = 0;
};

}  // namespace qor

#endif  // QOR_RENDER_TEXT_RENDERING_H_
