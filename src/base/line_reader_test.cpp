/*
 * Holds the three ways of splitting lines against each other: the copying reader, the view reader
 * and splitLines(). linesOf() runs the same bytes through all three and returns the lines, so each
 * test that uses it checks their agreement as well as its own expectation. plainLinesOf() is a
 * byte by byte model of the rule for generated data, and the last tests read files directly for
 * the limit and for failed opens.
 */
#include "base/line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/installation.h"

namespace qor {
namespace {

// The lines of a file holding `bytes`; the reader's views must give the very same lines.
std::vector<std::string> linesOf(const std::string& bytes) {
  // The readers need a real file, so the bytes go through a temporary folder.
  testing::TempFolder dir;
  testing::writeFile(dir.path() + "f.txt", bytes);
  LineReader reader;
  EXPECT_TRUE(reader.open(dir.path() + "f.txt"));
  std::vector<std::string> lines;
  std::string line;
  while (reader.readLine(&line)) lines.push_back(line);

  LineReader viewReader;
  EXPECT_TRUE(viewReader.open(dir.path() + "f.txt"));
  std::vector<std::string> viewed;
  // The type of the pointer picks the view overload. Each view is copied at once, because the next
  // call may overwrite what it shows.
  std::string_view view;
  while (viewReader.readLine(&view)) viewed.emplace_back(view);
  EXPECT_EQ(viewed, lines);

  // The same bytes split in memory.
  LineSpans spans;
  splitLines(bytes, &spans);
  std::vector<std::string> split;
  for (const auto& [at, length] : spans) split.push_back(bytes.substr(at, length));
  EXPECT_EQ(split, lines);
  return lines;
}

TEST(LineReaderTest, EndsLinesAtCrAndDataAtByte26) {
  using V = std::vector<std::string>;
  EXPECT_EQ(linesOf(""), V{});
  EXPECT_EQ(linesOf("abc"), V{"abc"});
  EXPECT_EQ(linesOf("a\r\nb\r\n"), (V{"a", "b"}));
  EXPECT_EQ(linesOf("a\rb\r"), (V{"a", "b"}));
  // An LF without a CR before it stays in the line.
  EXPECT_EQ(linesOf("a\nb\r\n"), V{"a\nb"});
  EXPECT_EQ(linesOf("a\r\n\r\nb"), (V{"a", "", "b"}));
  EXPECT_EQ(linesOf("a\r\n\r\n"), (V{"a", ""}));
  // The literal is split after \x1a because the c would otherwise be read as a further hex digit.
  EXPECT_EQ(linesOf("a\r\nb\x1a"
                    "c\r\nd"),
            (V{"a", "b"}));
  // A byte 26 at the start of a line ends the data without adding an empty line, even when a CR
  // follows it.
  EXPECT_EQ(linesOf("a\r\n\x1a\r\nb"), V{"a"});
  // Here the byte after the CR is 26 rather than an LF, so the LF behind it is never reached.
  EXPECT_EQ(linesOf("a\r\x1a\nb\r\n"), V{"a"});
  EXPECT_EQ(linesOf("\r\n"), V{""});
}

TEST(LineReaderTest, ReadsLinesLongerThanItsBufferAndRewinds) {
  std::string longLine(200000, 'x');
  // Chunks are 65536 bytes, so offset 131071 is the last of the second one.
  longLine[131071] = '\r';  // a CR at the end of the second chunk, its LF in the third
  longLine[131072] = '\n';
  std::vector<std::string> lines = linesOf(longLine);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(131071, 'x'));
  // 131071 letters, the CR and the LF come before it, which leaves 68927 bytes.
  EXPECT_EQ(lines[1], std::string(200000 - 131073, 'x'));

  testing::TempFolder dir;
  testing::writeFile(dir.path() + "f.txt", "one\r\ntwo\r\n");
  LineReader reader;
  ASSERT_TRUE(reader.open(dir.path() + "f.txt"));
  std::string line;
  // Reads to the end on purpose, so that rewind() has to clear the ended state as well as the
  // position.
  while (reader.readLine(&line)) {
  }
  reader.rewind();
  ASSERT_TRUE(reader.readLine(&line));
  EXPECT_EQ(line, "one");
}

// The line rule byte by byte, to hold the reader's chunked search against.
std::vector<std::string> plainLinesOf(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string pending;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == 26) break;
    if (bytes[i] != '\r') {
      pending += bytes[i];
      continue;
    }
    lines.push_back(pending);
    pending.clear();
    if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
  }
  // An unended last line counts only when it holds something, so data ending in a line end adds no
  // empty line.
  if (!pending.empty()) lines.push_back(pending);
  return lines;
}

TEST(LineReaderTest, ChunkedSearchFindsTheLinesOfThePlainRule) {
  // Line ends, lone LFs and long lines fall on and across every chunk boundary.
  uint32_t state = 12345;
  // A fixed seed and wrapping unsigned arithmetic give the same bytes on every run. The shift
  // leaves 16 bits, so a value is at most 65535.
  auto next = [&state]() { return (state = state * 1103515245u + 12345u) >> 16; };
  for (int round = 0; round < 4; ++round) {
    std::string bytes;
    while (bytes.size() < 300000) {
      uint32_t r = next() % 100;
      if (r < 3) {
        bytes += '\r';
      } else if (r < 5) {
        bytes += '\n';
      } else if (r < 6) {
        // A run of up to 65535 bytes is nearly a whole chunk, so lines often span a boundary.
        bytes.append(next() % 70000, 'x');
      } else {
        bytes += static_cast<char>(r < 50 ? 'a' : 0x85);
      }
    }
    // Rounds 1 to 3 each force one case: data ending inside the fourth chunk, a CR and its LF
    // split between the second and third chunks, and a byte 26 as the last byte of the first
    // chunk. Round 0 stays as generated.
    if (round == 1) bytes[200000] = 26;
    if (round == 2) bytes[131071] = '\r', bytes[131072] = '\n';
    if (round == 3) bytes[65535] = 26;
    EXPECT_EQ(linesOf(bytes), plainLinesOf(bytes)) << "round " << round;
  }
}

// A limited reader gives the same lines cut to the limit, in place or copied, and says which.
TEST(LineReaderTest, CutsLinesLongerThanItsLimitAndSaysSo) {
  // The long line spans several chunks and must be copied, while the later ones can be shown in
  // place. 1001 bytes is just over the limit and is cut; 1000 is exactly at it and is not.
  std::string bytes = "short\r\n" + std::string(200000, 'y') + "\r\nafter\r\n" +
                      std::string(1001, 'z') + "\r" + std::string(1000, 'w') + "\r\n";
  testing::TempFolder dir;
  testing::writeFile(dir.path() + "f.txt", bytes);
  std::vector<std::string> expected;
  std::vector<bool> expectedCuts;
  for (const std::string& line : plainLinesOf(bytes)) {
    expected.push_back(line.substr(0, 1000));
    expectedCuts.push_back(line.size() > 1000);
  }
  for (bool views : {false, true}) {
    LineReader reader;
    // Set before open(), which must not reset it.
    reader.limitLineLength(1000);
    ASSERT_TRUE(reader.open(dir.path() + "f.txt"));
    std::vector<std::string> lines;
    std::vector<bool> cuts;
    std::string line;
    std::string_view view;
    while (views ? reader.readLine(&view) : reader.readLine(&line)) {
      lines.emplace_back(views ? std::string(view) : line);
      cuts.push_back(reader.lineWasCut());
    }
    EXPECT_EQ(lines, expected) << views;
    EXPECT_EQ(cuts, expectedCuts) << views;
  }
}

TEST(LineReaderTest, AFileThatCannotBeOpenedHasNoLines) {
  testing::TempFolder dir;
  LineReader reader;
  EXPECT_FALSE(reader.open(dir.path() + "missing.txt"));
  EXPECT_TRUE(reader.missing());
  // Opening a folder must fail just as a missing file does.
  EXPECT_FALSE(reader.open(dir.path()));  // a folder
  std::string line;
  EXPECT_FALSE(reader.readLine(&line));
}

}  // namespace
}  // namespace qor
