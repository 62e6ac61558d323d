#ifndef QOR_PRINT_DOCUMENT_DIGEST_H_
#define QOR_PRINT_DOCUMENT_DIGEST_H_

#include <string>
#include <vector>

#include "spool/spool_reader.h"

namespace qor {

// The SHA-256, in lowercase hex, of a document's pages as text: each line's bytes without its
// trailing blanks, lines ended by LF, pages by a form feed. The same letter merged again gives
// the same digest; a letter with one byte of text changed gives another. Attributes (bold,
// underline) and the page's place in the spool do not count.
std::string documentDigest(const std::vector<SpoolPage>& pages);

// The SHA-256, in lowercase hex, of the bytes of the file at `path` (a system path): what a
// spool holds, whatever its file's times, inode or copies say. Empty when it cannot be read.
std::string fileDigest(const std::string& path);

}  // namespace qor

#endif  // QOR_PRINT_DOCUMENT_DIGEST_H_
