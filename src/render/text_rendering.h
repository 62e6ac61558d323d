#ifndef QOR_RENDER_TEXT_RENDERING_H_
#define QOR_RENDER_TEXT_RENDERING_H_

#include <string>

#include "render/code_page.h"
#include "spool/spool_reader.h"

namespace qor {

// The pages as plain UTF-8 text: every line of a page (its PAGE length) without trailing blanks
// and ending with LF, each page after the first starting with a form feed. The attributes have
// no plain-text form and are left out.
std::string renderPreviewText(const Preview& preview, const Cp850ToUtf8& toUtf8);

// The documents that would be mailed (those whose SEND line names an address), one line each
// after a heading line: address, document path, description and the preview pages they fill
// ("3", "3-4", or "-" for none), separated by tabs, in UTF-8.
std::string renderMailList(const Preview& preview, const Cp850ToUtf8& toUtf8);

// The number of mailed documents renderMailList lists.
int mailedDocumentCount(const Preview& preview);

}  // namespace qor

#endif  // QOR_RENDER_TEXT_RENDERING_H_
