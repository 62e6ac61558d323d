/*
 * Checks the spool text emitLine writes for letter lines: page starts, start columns,
 * justification and split text. Tests set a format table and page state, emit lines and compare
 * the spool's text, so a missing, extra or reordered line fails. In a text line such as " 0 ,ab, 1
 * " the last number is the lines advanced, and the sum of these decides when a page breaks.
 */
#include "merge/letter_output.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "testing/installation.h"

namespace qor {
namespace {

std::string crlf(std::initializer_list<std::string> lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

std::string padded(const std::string& s, size_t width) {
  return s + std::string(width - s.size(), ' ');
}

class EmitLineTest : public ::testing::Test {
 protected:
  EmitLineTest() { spool.open(folder.path() + "qorprint.tmp", ""); }

  // Works on the fixture's own objects, so the page count and selected entry carry over between
  // calls.
  void emit(const std::string& line) {
    LetterContext letter{page, formats, state, send};
    emitLine(letter, line);
  }

  // A page of the current document already started and not full.
  void pageStarted(int16_t length = 66) {
    spool.writePage(length);
    page.documentPageCount = 1;
  }

  // What was written after the DEVICE line.
  std::string written() {
    // Closed first so that the file is complete; 8 is DEVICE with its CR LF.
    spool.close();
    return testing::readFile(folder.path() + "qorprint.tmp").substr(8);
  }

  testing::TempFolder folder;
  SpoolWriter spool;
  LetterPage page{spool};
  FormatTable formats;
  TemplateState state;
  SendData send;
};

TEST_F(EmitLineTest, LeadingBlanksMoveTheStartColumnForCodeI) {
  pageStarted();
  emit("  abc");
  // Two blanks move column 1 to 3, and columns 3 to 95 hold 93 characters.
  EXPECT_EQ(written(), crlf({"PAGE 66 ", " 3 ,, 0 ", "JUSE", " 0 ," + padded("abc", 93) + ", 1 "}));
}

TEST_F(EmitLineTest, FirstLineOfADocumentStartsItsFirstPage) {
  send = {"joan@example.cat", "C:\\QOR\\DOCUMENT\\NOM\\N1", "Carta"};
  state.page.topLines = 3;
  state.page.pageHeader = "Full 1";
  state.page.templatePageLength = 60;
  emit("x");
  EXPECT_EQ(page.documentPageCount, 1);
  // Past templatePageLength - 8 the next line starts a page without SEND and «*@».
  spool.writeText(0, "", 47);
  emit("y");
  EXPECT_EQ(page.documentPageCount, 2);
  const std::string header = " 89 ,Full 1, 2 ";
  EXPECT_EQ(written(),
            crlf({"SENDjoan@example.cat,C:\\QOR\\DOCUMENT\\NOM\\N1,Carta", "PAGE 60 ", "*@", "*e",
                  " 0 ,, 3 ", header, " 1 ,, 0 ", "JUSE", " 0 ," + padded("x", 95) + ", 1 ",
                  " 0 ,, 47 ", "PAGE 60 ", "*e", " 0 ,, 3 ", header, " 1 ,, 0 ", "JUSE",
                  " 0 ," + padded("y", 95) + ", 1 "}));
}

TEST_F(EmitLineTest, HeaderLongerThan95StartsAtANegativeColumn) {
  // The header starts at 95 less its length: 95 - 100 = -5, the minus replacing the leading blank.
  state.page.pageHeader = std::string(100, 'h');
  emit("");
  EXPECT_EQ(written(),
            crlf({"SEND,,", "PAGE 66 ", "*@", "*e", " 0 ,, 0 ",
                  "-5 ," + std::string(100, 'h') + ", 2 ", " 1 ,, 0 ", "JUSE", " 0 ,, 1 "}));
}

TEST_F(EmitLineTest, ContinuationLinesBreakPagesAndSelectionPersists) {
  // Start column 1, end column 4, indent 0: a width of 4 - 1 + 1 = 4. A leading byte 2 selects
  // this entry.
  formats[1] = FormatEntry{1, 4, 0, 'E'};
  state.page.templatePageLength = 12;
  pageStarted(12);
  // Four lines are not yet past 12 - 8 = 4, so aaaa still fits; it makes 5 and bbbb opens a page.
  // There header 2, bbbb 1 and cccc 1 make 4, dd makes 5, and ee opens another.
  spool.writeText(0, "", 4);
  emit(
      "\x02"
      "aaaa bbbb cccc");
  emit("dd");  // still entry 1
  emit(
      "\x01"
      "ee");  // back to entry 0
  const std::string newPage = "PAGE 12 \r\n*e\r\n 0 ,, 0 \r\n 95 ,, 2 \r\n";
  EXPECT_EQ(written(),
            crlf({"PAGE 12 ", " 0 ,, 4 ", " 1 ,, 0 ", "JUSE", " 0 ,aaaa, 1 "}) + newPage +
                crlf({" 1 ,, 0 ", "JUSE", " 0 ,bbbb, 1 ", " 1 ,, 0 ", "JUSE", " 0 ,cccc, 1 ",
                      " 1 ,, 0 ", "JUSE", " 0 ,dd  , 1 "}) +
                newPage + crlf({" 1 ,, 0 ", "JUSE", " 0 ," + padded("ee", 95) + ", 1 "}));
}

TEST_F(EmitLineTest, JustificationLineFollowsTheCodeExactly) {
  struct Case {
    char code;
    std::string justification;
    std::string text;
  };
  // Lower-case d and n still shape the text, to the right or with dashes, but get JUSE: the
  // justification depends on the exact capital. A gives JUSE here because ab is its own last
  // piece.
  const std::vector<Case> cases = {
      {'I', "JUSE", "ab  "}, {'E', "JUSE", "ab  "}, {'L', "JUSE", "ab  "},
      {'D', "JUSD", "  ab"}, {'R', "JUSE", "  ab"}, {'C', "JUSC", " ab "},
      {'A', "JUSE", "ab"},   {'B', "JUSE", "ab"},   {'N', "JUSN 5 \\-\\", "ab"},
      {'x', "JUSE", "ab"},   {'d', "JUSE", "  ab"}, {'n', "JUSE", "ab--"},
  };
  for (const Case& c : cases) {
    testing::TempFolder other;
    SpoolWriter out;
    out.open(other.path() + "qorprint.tmp", "");
    out.writePage(66);
    FormatTable table;
    table[0] = FormatEntry{1, 4, 0, c.code};
    LetterPage pages{out, 1};
    TemplateState settings;
    LetterContext letter{pages, table, settings, send};
    emitLine(letter, "ab");
    out.close();
    EXPECT_EQ(testing::readFile(other.path() + "qorprint.tmp"),
              crlf({"DEVICE", "PAGE 66 ", " 1 ,, 0 ", c.justification, " 0 ," + c.text + ", 1 "}))
        << c.code;
  }
}

TEST_F(EmitLineTest, CodeNNamesTheColumnPastTheEndWithoutItsSign) {
  // End column -6 plus 1 is -5, written as 5.
  formats[0] = FormatEntry{1, -6, 0, 'N'};
  pageStarted();
  emit("ab");
  EXPECT_EQ(written(), crlf({"PAGE 66 ", " 1 ,, 0 ", "JUSN 5 \\-\\", " 0 ,ab, 1 "}));
}

TEST_F(EmitLineTest, WidenedLinesAreJustifiedAButTheLastPiece) {
  formats[0] = FormatEntry{1, 5, 0, 'A'};
  pageStarted();
  emit("a b cdefg");
  EXPECT_EQ(written(), crlf({"PAGE 66 ", " 1 ,, 0 ", "JUSA", " 0 ,a   b, 1 ", " 1 ,, 0 ", "JUSE",
                             " 0 ,cdefg, 1 "}));
}

TEST_F(EmitLineTest, AttributeBytesSplitSegmentsWithoutAdvancing) {
  // Only the last segment advances, and it names column 10 + 1 = 11; an empty line gets JUSE
  // despite code N.
  formats[0] = FormatEntry{1, 10, 0, 'N'};
  pageStarted();
  emit(
      "ab \x10"
      "cd\x11 ef");
  emit("");
  EXPECT_EQ(written(),
            crlf({"PAGE 66 ", " 1 ,, 0 ", "JUSA", " 0 ,ab, 0 ", "*b", "JUSA", " 0 ,cd, 0 ", "*u",
                  "JUSN 11 \\-\\", " 0 , ef, 1 ", " 1 ,, 0 ", "JUSE", " 0 ,, 1 "}));
}

TEST_F(EmitLineTest, AttributeByteRightAfterABreakGivesAnEmptySegment) {
  // The text fills the width of 2 and goes out without advancing, so the empty segment must follow
  // to end the line.
  formats[0] = FormatEntry{1, 2, 0, 'E'};
  pageStarted();
  emit("ab\x12");
  EXPECT_EQ(written(),
            crlf({"PAGE 66 ", " 1 ,, 0 ", "JUSE", " 0 ,ab, 0 ", "*i", "JUSE", " 0 ,, 1 "}));
}

TEST_F(EmitLineTest, ControlBytesCountHereButNotInTheLayout) {
  // The layout leaves the tab uncounted: "abc " and "de  " are its two lines of four. With the tab
  // that is nine bytes, cut here into 4, 4 and 1, the tab printed as a blank.
  formats[0] = FormatEntry{1, 4, 0, 'E'};
  pageStarted();
  emit("a\tbc de");
  EXPECT_EQ(written(), crlf({"PAGE 66 ", " 1 ,, 0 ", "JUSE", " 0 ,a bc, 1 ", " 1 ,, 0 ", "JUSE",
                             " 0 , de , 1 ", " 1 ,, 0 ", "JUSE", " 0 , , 1 "}));
}

TEST_F(EmitLineTest, NegativeIndentMovesTheStartColumnLeft) {
  // Both pieces start at 10 - 4 = 6 and hold 20 - 6 + 1 = 15 characters; four blanks bring dddd
  // back to column 10.
  formats[0] = FormatEntry{10, 20, -4, 'E'};
  pageStarted();
  emit("aaaa bbbb cccc dddd");
  EXPECT_EQ(written(), crlf({"PAGE 66 ", " 6 ,, 0 ", "JUSE", " 0 ,aaaa bbbb cccc , 1 ", " 6 ,, 0 ",
                             "JUSE", " 0 ,    dddd       , 1 "}));
}

TEST_F(EmitLineTest, WidthZeroEnds) {
  // The width is 4 - 5 + 1 = 0: the first piece takes nothing, then the text goes out whole, so
  // the splitting ends.
  formats[0] = FormatEntry{5, 4, 0, 'E'};
  pageStarted();
  emit("ab");
  EXPECT_EQ(written(),
            crlf({"PAGE 66 ", " 5 ,, 0 ", "JUSE", " 0 ,, 1 ", " 5 ,, 0 ", "JUSE", " 0 ,ab, 1 "}));
}

}  // namespace
}  // namespace qor
