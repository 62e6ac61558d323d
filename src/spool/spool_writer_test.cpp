#include "spool/spool_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "spool/justification.h"
#include "testing/installation.h"

namespace qor {
namespace {

class SpoolWriterTest : public ::testing::Test {
 protected:
  std::string spoolPath() { return dir_.path() + "qorprint.tmp"; }
  std::string written() {
    spool_.close();
    return testing::readFile(spoolPath());
  }
  testing::TempFolder dir_;
  SpoolWriter spool_;
};

TEST_F(SpoolWriterTest, WritesEveryLineKind) {
  spool_.open(spoolPath(), "LPT1");
  spool_.writePage(66);
  spool_.writeSend("a@b.cat,C:\\DOC\\X,Factura");
  spool_.writeComment("@");
  spool_.writeText(10, "", 0);
  spool_.writeText(0, "a,b\t\r\n\x7f\xff\x87", 1);
  spool_.writeText(-3, "x", -2);
  EXPECT_EQ(written(),
            "DEVICELPT1\r\n"
            "PAGE 66 \r\n"
            "SENDa@b.cat,C:\\DOC\\X,Factura\r\n"
            "*@\r\n"
            " 10 ,, 0 \r\n"
            " 0 ,a,b     \x87, 1 \r\n"
            "-3 ,x,-2 \r\n");
  EXPECT_EQ(spool_.linesUsed(), -1);
  EXPECT_EQ(spool_.pageLength(), 66);
}

TEST_F(SpoolWriterTest, TextLinesOfEveryByteAndLengthAreWrittenByThePlainRule) {
  // Texts of all 256 byte values, short ones and ones longer than a line is put together in.
  std::string expected = "DEVICE\r\nPAGE 10 \r\n";
  spool_.open(spoolPath(), "");
  spool_.writePage(10);
  for (size_t length : {0, 1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 255, 493, 494, 495, 600, 70000}) {
    std::string text;
    for (size_t i = 0; i < length; ++i) text += static_cast<char>((i * 7 + length) % 256);
    spool_.writeText(-32768, text, -1);
    std::string blanked = text;
    for (char& c : blanked) {
      unsigned char u = static_cast<unsigned char>(c);
      if (u < 32 || u == 127 || u == 255) c = ' ';
    }
    expected += "-32768 ," + blanked + ",-1 \r\n";
  }
  EXPECT_EQ(written(), expected);
}

TEST_F(SpoolWriterTest, RendersNumbersOfEveryLength) {
  spool_.open(spoolPath(), "");
  spool_.writePage(INT16_MAX);
  std::string expected = "DEVICE\r\nPAGE 32767 \r\n";
  for (int16_t n : {0, 9, 10, 99, 100, 999, 1000, 32767, -1, -9, -10, -99, -100, -32768}) {
    spool_.writeText(n, "", 0);
    expected += (n < 0 ? "" : " ") + std::to_string(n) + " ,, 0 \r\n";
  }
  EXPECT_EQ(written(), expected);
}

TEST_F(SpoolWriterTest, ShortLinesEndingAtEveryPlaceOfTheBufferAreWhole) {
  // Lines of the longest short form, two-digit numbers, fill the file's buffer many times over
  // and end at each of its last bytes in turn.
  spool_.open(spoolPath(), "");
  std::string expected = "DEVICE\r\n";
  for (int i = 0; i < 20000; ++i) {
    if (i % 300 == 0) {
      spool_.writePage(INT16_MAX);
      expected += "PAGE 32767 \r\n";
    }
    const std::string text(static_cast<size_t>(i % 41), static_cast<char>('a' + i % 26));
    spool_.writeText(99, text, 99);
    expected += " 99 ," + text + ", 99 \r\n";
  }
  EXPECT_EQ(written(), expected);
}

TEST_F(SpoolWriterTest, APrintedLineIsItsThreeLines) {
  // Against the three lines written one by one: short and long texts with control bytes, every
  // kind of number, long codes, and pages that fill up on the way.
  SpoolWriter plain;
  spool_.open(spoolPath(), "");
  plain.open(dir_.path() + "plain.tmp", "");
  spool_.writePage(7);
  plain.writePage(7);
  int round = 0;
  for (size_t length : {0, 1, 15, 16, 17, 95, 127, 128, 129, 300}) {
    for (int16_t column : {0, 9, 10, 99, 100, -1, 32767}) {
      for (int16_t advance : {1, 0, 2, 99, 100, -1}) {
        for (const char* code : {"E", "N 11 \\-\\", ""}) {
          std::string text;
          for (size_t i = 0; i < length; ++i) text += static_cast<char>((i * 13 + round) % 256);
          const std::string longCode = std::string(200, 'N');
          const std::string_view normal = round % 11 == 0 ? std::string_view(longCode) : code;
          spool_.writePrintedLine(column, normal, text, advance);
          plain.writeText(column, "", 0);
          plain.writeJustificationLine(normal);
          plain.writeText(0, text, advance);
          ASSERT_EQ(spool_.linesUsed(), plain.linesUsed());
          ++round;
        }
      }
    }
  }
  plain.close();
  EXPECT_EQ(written(), testing::readFile(dir_.path() + "plain.tmp"));
}

TEST_F(SpoolWriterTest, ARenderedPrintedLineIsWhatTheSpoolGets) {
  // Short lines render to the bytes written for them; long texts or codes and numbers beyond
  // two digits render nothing.
  spool_.open(spoolPath(), "");
  spool_.writePage(INT16_MAX);
  std::string rendered;
  const struct {
    int16_t column;
    std::string code;
    std::string text;
    int16_t advance;
    bool renders;
  } cases[] = {{0, "E", "", 1, true},
               {9, "N 11 \\-\\", "a\x01b", 1, true},
               {99, "A", std::string(128, 'x'), 99, true},
               {10, "E", std::string(129, 'x'), 1, false},
               {100, "E", "x", 1, false},
               {-1, "E", "x", 1, false},
               {5, "E", "x", 100, false},
               {5, std::string(129, 'N'), "x", 1, false}};
  for (const auto& c : cases) {
    const size_t before = rendered.size();
    EXPECT_EQ(SpoolWriter::renderPrintedLine(c.column, c.code, c.text, c.advance, &rendered),
              c.renders)
        << c.column << " " << c.text.size();
    if (c.renders) {
      spool_.writePrintedLine(c.column, c.code, c.text, c.advance);
    } else {
      EXPECT_EQ(rendered.size(), before);
    }
  }
  const std::string start = "DEVICE\r\nPAGE 32767 \r\n";
  EXPECT_EQ(written(), start + rendered);

  spool_.open(spoolPath(), "");
  spool_.writePage(INT16_MAX);
  spool_.writeRendered(rendered, 7);
  EXPECT_EQ(spool_.linesUsed(), 7);
  EXPECT_EQ(written(), start + rendered);
}

TEST_F(SpoolWriterTest, StartsAPageWhenTheCurrentOneIsUsedUp) {
  spool_.open(spoolPath(), "");
  spool_.writeText(0, "first", 1);  // no page yet: length 0
  spool_.writePage(2);
  spool_.writeText(0, "a", 2);  // reaches the end exactly: no page by itself
  EXPECT_EQ(spool_.linesUsed(), 2);
  spool_.writeText(0, "b", 1);
  spool_.writeSend("");
  EXPECT_EQ(written(),
            "DEVICE\r\n"
            "PAGE 0 \r\n"
            " 0 ,first, 1 \r\n"
            "PAGE 2 \r\n"
            " 0 ,a, 2 \r\n"
            "PAGE 2 \r\n"
            " 0 ,b, 1 \r\n"
            "SEND\r\n");
}

TEST_F(SpoolWriterTest, CountsPagesDocumentsAndMailAsItWrites) {
  spool_.open(spoolPath(), "");
  spool_.writeSend("anna@exemple.cat,DOCUMENT\\NOM\\A,Factura, 1");
  spool_.writePage(2);
  spool_.writeText(0, "a", 2);
  spool_.writeText(0, "b", 1);  // starts a page of its own
  spool_.writeSend("   ,DOCUMENT\\NOM\\B,Factura");
  spool_.writeSend("");
  spool_.writeSend(" l@x.es");
  spool_.writePage(66);
  EXPECT_EQ(spool_.tally().pages, 3);
  EXPECT_EQ(spool_.tally().documents, 4);
  EXPECT_EQ(spool_.tally().mailed, 2);
  spool_.open(spoolPath(), "");
  EXPECT_EQ(spool_.tally().pages, 0);
  EXPECT_EQ(spool_.tally().documents, 0);
}

// A watched spool as the letter run writes one: lines of its own, and pieces laid out apart
// (two documents over three pages; a piece of no page). Every SEND line is handed on in spool
// order, whichever way it was written, and text that only holds "SEND" or "PAGE" is no line of
// its own; the file keeps the first pages asked for, whole, up to the next PAGE line, and is
// closed there, while the counting and watching go on past it.
TEST_F(SpoolWriterTest, AWatchedSpoolHandsOnEverySendLineAndKeepsItsFirstPages) {
  std::vector<std::string> sent;
  const auto writeMailing = [](SpoolWriter& spool) {
    spool.writeSend("a@b.cat,X,1");
    spool.writePage(2);
    spool.writeText(0, "SENDnot", 1);
    std::string scratch, bytes;
    SpoolWriter apart;
    apart.openInMemory(&scratch);
    apart.writeInto(&bytes);
    apart.writeSend("b@b.cat,Y,2");
    apart.writePage(2);
    apart.writeText(0, "x", 2);
    apart.writeText(0, "PAGE 9 ", 1);  // on a page of its own
    apart.writeComment("PAGE");
    apart.writeComment("SEND");
    apart.writeSend(" c@b.cat ,Z,3");
    apart.writePage(3);
    apart.writeText(0, "z", 1);
    apart.writeInto(&scratch);
    SpoolWriter::Piece piece;
    piece.bytes = bytes;
    piece.pages = apart.tally().pages;
    piece.documents = apart.tally().documents;
    piece.mailed = apart.tally().mailed;
    piece.linesUsed = apart.linesUsed();
    piece.pageLength = apart.pageLength();
    spool.writePiece(piece);
    spool.writeSend(",W,4");
    spool.writePage(1);
    spool.writeText(0, "w", 1);
    bytes.clear();
    apart.writeInto(&bytes);
    apart.writeJustificationLine("L");
    apart.writeInto(&scratch);
    piece = SpoolWriter::Piece();
    piece.bytes = bytes;
    spool.writePiece(piece);
  };
  SpoolWatch all;
  all.send = [&sent](std::string_view rest) { sent.emplace_back(rest); };
  spool_.open(spoolPath(), "LPT1", &all);
  writeMailing(spool_);
  const std::string whole = written();
  EXPECT_EQ(sent,
            (std::vector<std::string>{"a@b.cat,X,1", "b@b.cat,Y,2", " c@b.cat ,Z,3", ",W,4"}));
  ASSERT_EQ(spool_.tally().pages, 5) << whole;

  for (int64_t kept = 0; kept <= 6; ++kept) {
    SCOPED_TRACE(kept);
    sent.clear();
    SpoolWatch first = all;
    first.keptPages = kept;
    // Said once, with the file as it stays.
    int keptCalls = 0;
    std::string atKept;
    first.kept = [&] {
      ++keptCalls;
      atKept = testing::readFile(spoolPath());
    };
    spool_.open(spoolPath(), "LPT1", &first);
    writeMailing(spool_);
    EXPECT_EQ(keptCalls, kept < 5 ? 1 : 0);
    EXPECT_TRUE(spool_.close());
    EXPECT_EQ(keptCalls, 1);
    EXPECT_EQ(atKept, written());
    // Up to the PAGE line of page kept + 1.
    size_t end = 0;
    for (int64_t page = 0; page <= kept && end != std::string::npos; ++page) {
      end = whole.find("\r\nPAGE", end + 1);
    }
    EXPECT_EQ(written(), whole.substr(0, end == std::string::npos ? end : end + 2));
    EXPECT_EQ(sent.size(), 4u);
    EXPECT_EQ(spool_.tally().pages, 5);
    EXPECT_EQ(spool_.tally().documents, 4);
    EXPECT_EQ(spool_.tally().mailed, 3);
  }
}

TEST_F(SpoolWriterTest, OpeningAgainEmptiesTheFile) {
  spool_.open(spoolPath(), "A");
  spool_.writeComment("e");
  spool_.close();
  spool_.open(spoolPath(), "B");
  EXPECT_EQ(written(), "DEVICEB\r\n");
}

TEST_F(SpoolWriterTest, ASpoolThatCannotBeCreatedLosesItsLines) {
  spool_.open(dir_.path() + "missing/qorprint.tmp", "X");
  spool_.writePage(66);
  spool_.writeText(0, "a", 1);
  EXPECT_FALSE(spool_.close());
  EXPECT_EQ(spool_.linesUsed(), 1);  // the page arithmetic goes on
  EXPECT_FALSE(testing::fileIsThere(dir_.path() + "missing"));
  // Nor is it whole when it would have been cut.
  SpoolWatch none;
  none.keptPages = 0;
  spool_.open(dir_.path() + "missing/qorprint.tmp", "X", &none);
  spool_.writePage(66);
  EXPECT_FALSE(spool_.close());
}

TEST(JustificationTest, NormalisesEveryCode) {
  struct Case {
    const char* code;
    const char* normal;
  } cases[] = {
      {"C", "C"},
      {"c", "C"},
      {"r", "D"},
      {"D", "D"},
      {" b ", "A"},
      {"A", "A"},
      {"x", "E"},
      {"", "E"},
      {"   ", "E"},
      {"E", "E"},
      {"N 96 \\-\\", "N 96 \\-\\"},
      {"N-12.7\\*\\", "N 12 \\*\\"},
      {"N", "N 0 "},
      {"n5", "N 5 "},
      {" N 3 \\ab\\cd\\", "N 3 \\ab\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(normaliseJustification(c.code), c.normal) << c.code;

  testing::TempFolder dir;
  SpoolWriter spool;
  spool.open(dir.path() + "s", "");
  std::string code = "r";
  writeJustification(spool, code);
  EXPECT_EQ(code, "D");
  spool.close();
  EXPECT_EQ(testing::readFile(dir.path() + "s"), "DEVICE\r\nJUSD\r\n");
}

}  // namespace
}  // namespace qor
