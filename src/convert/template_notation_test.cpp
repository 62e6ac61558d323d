/*
 * Checks both directions of the notation against each other and against fixed texts. The fixture
 * sets up the two converters anew for each test. Tables pin the exact spelling of escapes, the
 * variants a person may type and the errors with their lines; then single bytes, pairs, corpus
 * files and generated strings go through expectRoundTrip, which needs no expected text. The last
 * test compares the demo's templates with their stored text forms.
 */
#include "convert/template_notation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "testing/installation.h"

namespace qor {
namespace {

using testing::readFile;

class TemplateNotationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // A failed assertion in SetUp skips the test body, so no test runs with an unopened converter.
    ASSERT_TRUE(fromUtf8_.open(InputEncoding::kUtf8, false, &error)) << error;
    ASSERT_TRUE(toUtf8_.ready());
  }

  std::string decode(std::string_view bytes) { return decodeTemplate(bytes, toUtf8_); }

  // The bytes of `text`, or "FAILED" and the first error's line and text.
  std::string encode(std::string_view text) {
    std::string bytes;
    ImportMessages messages;
    if (encodeTemplate(text, fromUtf8_, &bytes, &messages)) return bytes;
    const Problem& first = messages.shown().at(0);
    return "FAILED " + std::to_string(first.line) + ": " + first.message;
  }

  // encode(decode(x)) == x, and decode(x) is text an editor shows: UTF-8 whose only control
  // character is the line break.
  void expectRoundTrip(const std::string& bytes, const std::string& what) {
    const std::string text = decode(bytes);
    // Ends only this helper on a mismatch; a caller's loop goes on to its next input.
    ASSERT_EQ(encode(text), bytes) << what;
    for (size_t i = 0; i < text.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      // Bytes from 128 up pass as parts of UTF-8 characters; of those below 32 only the line break
      // may appear.
      ASSERT_TRUE(c >= 32 || c == '\n') << what << " at " << i;
      ASSERT_NE(c, 127) << what << " at " << i;
    }
  }

  Cp850Converter fromUtf8_;
  Cp850ToUtf8 toUtf8_;
};

TEST_F(TemplateNotationTest, ShowsEveryControlByteAsAnEscape) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  // Literals are split after a hex escape where a digit or a letter from a to f follows, as C++
  // would read that character into the escape.
  const Case cases[] = {
      {"\x7FP66\r\n\x7F"
       "1095 -4C\r\n",
       "{D}P66\n{D}1095 -4C\n"},
      {"\x02\x10@MEM1\x10\r\n\x01\r\n\x09x\r\n", "{F1}{B}@MEM1{B}\n{F0}\n{F8}x\n"},
      {"a\x11u\x11 \x12i\x12\r\n", "a{U}u{U} {I}i{I}\n"},
      {"Matar\x80, Pla\x87"
       "a\r\n",
       "Matar\xC3\x87, Pla\xC3\xA7"
       "a\n"},
      {"a\tb\nc\r\n", "a{TAB}b{LF}c\n"},
      {"a\x7F\x02{b}\r\n", "a{x7F}{x02}{{b}\n"},
      {"1\xFF"
       "000\xF0\r\n",
       "1{xFF}000{xF0}\n"},
      {"a\rb\r\n\r\n", "a{CR}\nb\n\n"},
      {"end\x1A junk", "end{x1A} junk{END}\n"},
      {"", ""},
  };
  // Each pair is tested both ways, so the text must be the exact spelling decodeTemplate picks.
  for (const Case& c : cases) {
    EXPECT_EQ(decode(c.bytes), c.text);
    EXPECT_EQ(encode(c.text), c.bytes);
  }
}

TEST_F(TemplateNotationTest, EncodeTakesWhatAnEditorMakesOfTheText) {
  struct Case {
    std::string text;
    std::string bytes;
  };
  // These run one way only, as decoding gives another spelling: {d} comes back as {D}, a typed tab
  // as {TAB}.
  const Case cases[] = {
      {"{d}P66\r\nabc", "\x7FP66\r\nabc\r\n"},    // CR LF, no last line break
      {"\xEF\xBB\xBF{F1}x\n", "\x02x\r\n"},       // a byte-order mark
      {"a{x1a}\t\xC2\xA0\n", "a\x1A\t\xFF\r\n"},  // a typed tab and no-break space
      {"{END}", ""},
      {"x{CR}\r\n", "x\r"},
  };
  for (const Case& c : cases) EXPECT_EQ(encode(c.text), c.bytes) << c.text;
}

TEST_F(TemplateNotationTest, EncodeSaysByLineWhatCannotBeEncoded) {
  struct Case {
    std::string text;
    std::string failure;
  };
  const Case cases[] = {
      {"ok\n{FOO}\n", "FAILED 2: {FOO} is no escape"},
      {"ok\nok\n{F9}\n", "FAILED 3: {F9} is no escape"},
      {"a { b\n", "FAILED 1: a { has no } on its line"},
      {"\n\n5 \xE2\x82\xAC\n", "FAILED 3: \"\xE2\x82\xAC\" has no form in code page 850"},
      {"caf\xE9\n", "FAILED 1: the line is not UTF-8 text"},
      {"a{END}\nb\n", "FAILED 1: {END} ends the template, yet text follows it"},
      {"a\rb\n", "FAILED 1: a CR stands alone"},
  };
  for (const Case& c : cases) {
    // Only the start is compared, which leaves the advice at the end of each message free to
    // change.
    EXPECT_EQ(encode(c.text).substr(0, c.failure.size()), c.failure) << c.text;
  }
}

TEST_F(TemplateNotationTest, EveryByteStringComesBackFromItsText) {
  // Every byte string of one and two bytes.
  for (int a = 0; a < 256; ++a) {
    expectRoundTrip(std::string(1, static_cast<char>(a)), "byte " + std::to_string(a));
    // Pairs reach the cases where one byte changes the next: CR before LF is a line break, and
    // byte 2 is {F1} after a CR but {x02} after a letter.
    for (int b = 0; b < 256; ++b) {
      std::string bytes = {static_cast<char>(a), static_cast<char>(b)};
      expectRoundTrip(bytes, "bytes " + std::to_string(a) + " " + std::to_string(b));
    }
  }
  // The fuzz corpora: data sources, profiles, templates and whole runs.
  size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(
           std::string(QOR_SOURCE_DIR) + "/fuzz/corpus")) {
    if (!entry.is_regular_file()) continue;
    expectRoundTrip(readFile(entry.path().string()), entry.path().string());
    ++files;
  }
  // An almost empty corpus folder would otherwise pass with little tested.
  EXPECT_GT(files, 20u);
  // Generated templates: template-like pieces, escapes as text and random bytes, mixed.
  const std::vector<std::string> pieces = {"\r\n",
                                           "\r",
                                           "\n",
                                           "\x7F",
                                           "\x7FP66",
                                           "\x7F"
                                           "1095 -4C",
                                           "\x7FICAT",
                                           "\x02",
                                           "\x10",
                                           "\x11",
                                           "\x12",
                                           "@NOM",
                                           "#+PEU",
                                           "@.12",
                                           "{",
                                           "}",
                                           "{{",
                                           "{END}",
                                           "{CR}",
                                           "{x41}",
                                           "\x1A",
                                           "\xFF",
                                           "\x87",
                                           " ",
                                           "text",
                                           "\t",
                                           "\x00"};
  // The seed is fixed and the standard defines mt19937's sequence, so the round number in a
  // failure leads back to the same bytes.
  std::mt19937 random(20261220);
  for (int round = 0; round < 3000; ++round) {
    std::string bytes;
    // Counts draws, not bytes: 0 to 39 of them, about a third single random bytes and the others
    // whole pieces.
    const int length = static_cast<int>(random() % 40);
    for (int k = 0; k < length; ++k) {
      if (random() % 3 == 0) {
        bytes += static_cast<char>(random() % 256);
      } else {
        bytes += pieces[random() % pieces.size()];
      }
    }
    expectRoundTrip(bytes, "generated " + std::to_string(round));
  }
}

TEST_F(TemplateNotationTest, TheDemosTemplatesAgreeWithTheirTextForms) {
  const std::string folder = std::string(QOR_SOURCE_DIR) + "/examples/demo/root/TEXTOS/";
  size_t templates = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".txt") continue;
    std::filesystem::path text = entry.path();
    // Each .txt template needs a .qt file of the same name beside it holding its text form.
    text.replace_extension(".qt");
    SCOPED_TRACE(text.string());
    ASSERT_TRUE(std::filesystem::exists(text));
    const std::string bytes = readFile(entry.path().string());
    const std::string written = readFile(text.string());
    EXPECT_EQ(decode(bytes), written);
    // Both directions must match, so an edit to either file calls for the same edit in the other.
    EXPECT_EQ(encode(written), bytes);
    ++templates;
  }
  EXPECT_GE(templates, 2u);
}

}  // namespace
}  // namespace qor
