#ifndef QOR_RENDER_PDF_RENDERING_H_
#define QOR_RENDER_PDF_RENDERING_H_

#include <string>

#include "render/code_page.h"
#include "spool/spool_reader.h"

namespace qor {

// Writes the pages as a PDF through cairo, one A4 page per spool page: 96 columns of a monospaced
// font across the printable width and the page's lines down its height, bold, underline and
// italic as the spool switched them. The file goes through the host layer. False, with a reason
// in `error`, when the file cannot be written or cairo fails.
bool writePreviewPdf(const Preview& preview, const Cp850ToUtf8& toUtf8, const std::string& path,
                     std::string* error);

}  // namespace qor

#endif  // QOR_RENDER_PDF_RENDERING_H_
