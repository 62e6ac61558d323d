#include "check/text_file_check.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/installation.h"

namespace qor {
namespace {

// The findings of checkTextFile on `bytes`, the folder's path left out, one a line.
std::string findingsOf(const std::string& bytes, TextFileFacts* facts = nullptr) {
  testing::TempFolder folder;
  testing::writeFile(folder.path() + "file.txt", bytes);
  FindingList findings;
  const TextFileFacts got = checkTextFile(folder.path() + "file.txt", findings);
  if (facts != nullptr) *facts = got;
  std::string text;
  for (const Problem& f : findings.all()) {
    text += formatProblem("", f).substr(folder.path().size()) + "\n";
  }
  return text;
}

// What a finding of each kind begins with, after the file's name.
const char kOneLine[] = "file.txt:1: error: lines end with LF alone";
const char kLoneFeed[] = " LF bytes stand without a CR before them";
const char kUtf8[] = ": error: the text is UTF-8 (\"";
const char kEndOfData[] = ": warning: a byte 26 ends the data here";

// The file is read a buffer at a time: what a buffer's end cuts (a CR LF, a UTF-8 sequence, the
// bytes after a byte 26) reads as it does in one piece, and lines are counted across buffers.
TEST(TextFileCheckTest, ReadsAcrossTheEndsOfItsBuffers) {
  const size_t kBuffer = 65536;
  for (size_t at : {size_t{0}, size_t{1}, kBuffer - 3, kBuffer - 2, kBuffer - 1, kBuffer,
                    2 * kBuffer - 1}) {
    SCOPED_TRACE(at);
    // Lines of "x" and blanks up to `at`, so that what follows starts there.
    std::string lines;
    long n = 1;
    while (lines.size() + 3 <= at) {
      lines += "x\r\n";
      ++n;
    }
    lines += std::string(at - lines.size(), ' ');
    const std::string line = std::to_string(n);
    const std::string next = std::to_string(n + 1);

    EXPECT_EQ(findingsOf(lines + "\r\nsegona\r\n"), "");
    EXPECT_EQ(findingsOf(lines + "N\xc3\xbaria\r\n"),
              "file.txt:" + line + kUtf8 + "N\xc3\xbaria\"), but the programs read code page " +
                  "850: each such letter prints as two or three others and lines lose their " +
                  "alignment; save the file in code page 850 (for instance with iconv -f UTF-8 " +
                  "-t CP850)\n");
    EXPECT_EQ(findingsOf(lines + "\xe2\x82\xac\r\n").find("file.txt:" + line + kUtf8 +
                                                          "\xe2\x82\xac\")"),
              0u);
    // A byte 26 ends the data: what follows it is only said to be there.
    EXPECT_EQ(findingsOf(lines + "\x1a"), "");
    EXPECT_EQ(findingsOf(lines + "\x1a\xc3\xba\n").find("file.txt:" + line + kEndOfData), 0u)
        << findingsOf(lines + "\x1a\xc3\xba\n");
    EXPECT_EQ(findingsOf(lines + "\r\n\x1a" + std::string(kBuffer, 'y'))
                  .find("file.txt:" + next + kEndOfData),
              0u);
    EXPECT_NE(findingsOf(lines + "\n\r\n").find("file.txt:" + line + ": warning: 1" + kLoneFeed),
              std::string::npos);
  }
}

TEST(TextFileCheckTest, TellsTheBytesTheProgramsReadWrong) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string findings;
  } cases[] = {
      {"code page 850", "N\xa3ria\r\nPe\xa4" "a\r\n", ""},
      {"LF alone", "a\nb\n", std::string(kOneLine)},
      {"a lead byte alone", "a\xc3 b\r\n", ""},
      {"a sequence cut by the end", "ab\xe2\x82", ""},
      {"a sequence cut by a CR", "ab\xe2\x82\r\n", ""},
      {"UTF-8 beside other high bytes",
       "\xa4\r\nsegona l\xc3\xadnia\r\n",
       "file.txt:2: warning: part of the text is UTF-8 (\"l\xc3\xadnia\")"},
      // The first byte that begins no sequence does not hide the sequence after it.
      {"a false lead before a sequence", "x\xc3y Gir\xc3\xb3na\r\n",
       "file.txt:1: warning: part of the text is UTF-8 (\"Gir\xc3\xb3na\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string got = findingsOf(c.bytes);
    if (c.findings.empty()) {
      EXPECT_EQ(got, "");
    } else {
      EXPECT_EQ(got.find(c.findings), 0u) << got;
    }
  }
  TextFileFacts facts;
  findingsOf("a\nb\n", &facts);
  EXPECT_TRUE(facts.read);
  EXPECT_TRUE(facts.oneLine);
  findingsOf("a\r\nb\n", &facts);
  EXPECT_FALSE(facts.oneLine);
}

// A word of any length around the first sequence is shown by its bytes nearest the sequence.
TEST(TextFileCheckTest, ShowsABoundedWordAroundTheFirstSequence) {
  const std::string before(5000, 'a');
  const std::string after(5000, 'b');
  const std::string got = findingsOf(before + "\xc3\xa9" + after + "\r\n");
  const std::string start = "file.txt:1" + std::string(kUtf8);
  ASSERT_EQ(got.find(start), 0u) << got.substr(0, 200);
  const std::string word = got.substr(start.size(), got.find('"', start.size()) - start.size());
  EXPECT_LT(word.size(), 200u);
  EXPECT_NE(word.find("a\xc3\xa9" "b"), std::string::npos);
}

}  // namespace
}  // namespace qor
