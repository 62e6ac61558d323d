#include "print/document_digest.h"

#include <gtest/gtest.h>

namespace qor {
namespace {

SpoolPage page(const std::vector<std::string>& lines) {
  SpoolPage p;
  for (const std::string& text : lines) {
    std::vector<SpoolCell> cells;
    for (char c : text) cells.push_back({static_cast<unsigned char>(c), 0});
    p.lines.push_back(cells);
  }
  p.lineCount = static_cast<int>(lines.size());
  return p;
}

TEST(DocumentDigestTest, TheSameTextGivesTheSameDigestAndOneByteMoreAnother) {
  const std::vector<SpoolPage> letter = {page({"Benvolguda Anna,", "", "Factura 1"}),
                                         page({"Segona plana"})};
  const std::string digest = documentDigest(letter);
  EXPECT_EQ(digest.size(), 64u);
  // Trailing blanks, attributes and the page's place in the spool do not count.
  std::vector<SpoolPage> same = {page({"Benvolguda Anna,   ", "", "Factura 1"}),
                                 page({"Segona plana"})};
  same[0].lines[0][0].attributes = kBold;
  same[1].number = 7;
  EXPECT_EQ(documentDigest(same), digest);
  const std::vector<std::vector<SpoolPage>> others = {
      {page({"Benvolguda Anna,", "", "Factura 2"}), page({"Segona plana"})},
      {page({"Benvolguda Anna,", "", "Factura 1", "Segona plana"})},
      {page({"Benvolguda Anna,", "", "Factura 1"})},
      {page({"Benvolguda Anna,", "Factura 1"}), page({"Segona plana"})},
  };
  for (const std::vector<SpoolPage>& other : others) EXPECT_NE(documentDigest(other), digest);
}

}  // namespace
}  // namespace qor
