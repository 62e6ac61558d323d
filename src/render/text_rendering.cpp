#include "render/text_rendering.h"

#include "base/text.h"

namespace qor {
namespace {

bool isMailed(const PreviewDocument& document) { return !trimBlanks(document.mailAddress).empty(); }

}  // namespace

std::string renderPreviewText(const Preview& preview, const Cp850ToUtf8& toUtf8) {
  std::string text;
  for (size_t p = 0; p < preview.pages.size(); ++p) {
    if (p > 0) text += '\f';
    for (const std::vector<PreviewCell>& cells : preview.pages[p].lines) {
      std::string bytes;
      for (const PreviewCell& cell : cells) bytes += static_cast<char>(cell.byte);
      text += toUtf8.convert(trimRightBlanks(bytes));
      text += '\n';
    }
  }
  return text;
}

std::string renderMailList(const Preview& preview, const Cp850ToUtf8& toUtf8) {
  std::string list = "address\tdocument\tdescription\tpages\n";
  for (size_t d = 0; d < preview.documents.size(); ++d) {
    const PreviewDocument& document = preview.documents[d];
    if (!isMailed(document)) continue;
    size_t first = 0;
    size_t last = 0;
    for (size_t p = 0; p < preview.pages.size(); ++p) {
      if (preview.pages[p].document != static_cast<int>(d)) continue;
      if (first == 0) first = p + 1;
      last = p + 1;
    }
    std::string pages = first == 0      ? "-"
                        : first == last ? std::to_string(first)
                                        : std::to_string(first) + "-" + std::to_string(last);
    list += toUtf8.convert(document.mailAddress) + '\t' + toUtf8.convert(document.documentPath) +
            '\t' + toUtf8.convert(document.description) + '\t' + pages + '\n';
  }
  return list;
}

int mailedDocumentCount(const Preview& preview) {
  int count = 0;
  for (const PreviewDocument& document : preview.documents) count += isMailed(document) ? 1 : 0;
  return count;
}

}  // namespace qor
