/*
 * Checks that the mailing generator gives well-formed data that depends on its seed, and that an
 * installation written to disk holds that same data and the templates. Both tests cut CR LF texts
 * with splitLines and tell lines apart by the characters they begin with.
 */
#include "testing/mailing_generator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/installation.h"

namespace qor::testing {
namespace {

std::vector<std::string> splitLines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  // Only CR LF ends a line here: a lone CR or LF stays inside the piece, where the first test's
  // search for stray control bytes finds it.
  for (size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(bytes.substr(start, end - start));
  }
  EXPECT_EQ(start, bytes.size()) << "the last line has no CR LF";
  return lines;
}

TEST(MailingGeneratorTest, DataSourcesAreWellFormedAndTheSameForTheSameSeed) {
  for (MailingKind kind : {MailingKind::kLetters, MailingKind::kLabels}) {
    const std::string bytes = mailingDataSource(kind, 500, 7);
    EXPECT_EQ(bytes, mailingDataSource(kind, 500, 7));
    EXPECT_NE(bytes, mailingDataSource(kind, 500, 8));
    long recordEnds = 0, continuations = 0, accented = 0;
    for (const std::string& line : splitLines(bytes)) {
      ASSERT_FALSE(line.empty());
      ASSERT_NE(std::string("-+*").find(line[0]), std::string::npos) << line;
      EXPECT_EQ(line.find_first_of("\r\n\x7f\xff"), std::string::npos) << line;
      // The header alone is five '+' lines and one '*' line, so counting the '*' lines counts the
      // records.
      recordEnds += line[0] == '*';
      continuations += line[0] == '-';
      // Plain char may be signed: without the cast a byte such as 0x87 would compare as -121 and
      // not be counted.
      for (char c : line) accented += static_cast<unsigned char>(c) >= 128;
    }
    EXPECT_EQ(recordEnds, 501);  // the header and 500 records
    EXPECT_GT(continuations, 10);
    EXPECT_GT(accented, 100);
  }
  EXPECT_EQ(mailingDataSource(MailingKind::kLabels, 0, 1),
            "+DES0\r\n+DES1\r\n+DES2\r\n+DES3\r\n+DES4\r\n*NIF\r\n");
}

TEST(MailingGeneratorTest, TheInstallationHoldsWhatARunNeeds) {
  TempFolder dir;
  MailingInstallation inst = writeMailingInstallation(dir.path(), MailingKind::kLetters, 20, 1);
  EXPECT_EQ(readFile(inst.dataSource), mailingDataSource(MailingKind::kLetters, 20, 1));
  EXPECT_EQ(readFile(inst.rootFolder + "TEXTOS/CARTA.txt"), mailingLetterTemplate());
  EXPECT_EQ(readFile(inst.rootFolder + "TEXTOS/PEU.txt"), mailingFooterTemplate());
  EXPECT_NE(readFile(inst.workFolder + "QorMerge.ini").find("Opcio=C\r\n"), std::string::npos);
  EXPECT_TRUE(fileIsThere(inst.programsFolder + "QORPRINT"));
  EXPECT_EQ(inst.environment().at("QORROOT").back(), '\\');

  const std::vector<std::string> lines = splitLines(mailingLetterTemplate());
  long sections = 0, includes = 0;
  for (const std::string& line : lines) {
    // rfind from position 0 can match only at the start, so a marker further along a line is not
    // counted.
    sections += line.rfind("\x7fI", 0) == 0;
    includes += line.rfind("@+", 0) == 0;
  }
  EXPECT_EQ(sections, 6);
  EXPECT_EQ(includes, 1);
}

}  // namespace
}  // namespace qor::testing
