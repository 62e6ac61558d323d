#include "platform/confined_path.h"

#include <gtest/gtest.h>

namespace qor {
namespace {

TEST(PathInsideTest, KeepsPathsBelowTheFolderAndRefusesTheRest) {
  const std::string archive = "/srv/qor/DOCUMENT\\";
  struct Case {
    const char* path;
    const char* inside;  // nullptr: refused
  } cases[] = {
      {"/srv/qor/DOCUMENT\\NOM\\N0001", "\\srv\\qor\\DOCUMENT\\NOM\\N0001"},
      {"/srv/qor/document\\nom\\.\\N0001", "\\srv\\qor\\document\\nom\\N0001"},
      {"/srv/qor/DOCUMENT\\\\NOM//N0001", "\\srv\\qor\\DOCUMENT\\NOM\\N0001"},
      {"/srv/qor/DOCUMENT\\NOM\\X\\..\\N0001", "\\srv\\qor\\DOCUMENT\\NOM\\N0001"},
      // "N.." is a name like any other: two ".." then climb back to the folder, no further.
      {"/srv/qor/DOCUMENT\\NOM\\N..\\..\\..\\PRIVAT\\claus", "\\srv\\qor\\DOCUMENT\\PRIVAT\\claus"},
      {"/srv/qor/DOCUMENT\\NOM\\N..\\..\\..\\..\\PRIVAT\\claus", nullptr},
      {"/srv/qor/DOCUMENT\\..\\PRIVAT\\claus", nullptr},
      {"/srv/qor/DOCUMENT\\", nullptr},
      {"/srv/qor/DOCUMENTS\\x", nullptr},
      {"PRIVAT\\NOMINES.PDF", nullptr},
      {"", nullptr},
      {"/srv/qor/DOCUMENT\\NOM\\..\\..\\..\\..\\..\\etc", nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> got = pathInside(archive, c.path);
    if (c.inside == nullptr) {
      EXPECT_FALSE(got.has_value()) << c.path << " gave " << got.value_or("");
    } else {
      EXPECT_EQ(got.value_or("<refused>"), c.inside) << c.path;
    }
  }
}

}  // namespace
}  // namespace qor
