/*
 * Checks composed mail by reading it back: documents and settings with awkward values go through
 * composeMessage, and the headers, MIME parts and file names of the result are decoded and
 * compared with what went in. The line rules are checked on the raw bytes, since a reader that
 * unfolds would hide a line that is too long. Other tests cover the refusal of senders and
 * recipients, the document facts that takeDocumentFacts strips off again, and the choice of body
 * by language. Each test builds its own document, so none depends on the order they run in.
 */
#include "mail/mail_message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/mail_reading.h"

namespace qor {
namespace {

using testing::decodeBase64;
using testing::decodeHeader;
using testing::MimePart;
using testing::mimeParts;

// The sender has a display name and an address, so that tests see both handled, and the body has
// bare LF line ends, so that the change to CR LF shows.
MailSettings settings() {
  MailSettings s;
  s.from = "Gestoria Pujol <factures@pujol.cat>";
  s.bodyUtf8 = "Benvolgut client,\nus adjuntem el document.\n";
  return s;
}

TEST(ComposeMessage, WritesHeadersBodyAndAttachmentThatReadBack) {
  MailDocument d;
  // The blanks around the address must be gone from the To header below.
  d.addressCp850 = "  joan@exemple.cat  ";
  d.descriptionCp850 = "Factura n\xA3m. 5 \x87";  // ú and ç in code page 850
  d.attachmentName = "F0005.pdf";
  // The sample holds CR LF, a lone LF, a zero byte and 0xFF, so an attachment treated as text or
  // as a C string would come back changed. The length is given as sizeof less one: that drops the
  // closing zero but keeps the one inside.
  static constexpr char kPdf[] = "%PDF-1.4\r\n.\r\n\0\xff binary";
  d.pdf = std::string(kPdf, sizeof kPdf - 1);
  std::string error;
  const std::string m = composeMessage(d, settings(), &error);
  ASSERT_FALSE(m.empty()) << error;

  // Every line ends with CR LF and stays within the 78 characters mail asks for.
  size_t start = 0;
  // Steps from one CR LF to the next over the whole message, base64 bodies included. A last line
  // without its CR LF fails the first check, and a bare LF inside a line fails the third.
  while (start < m.size()) {
    const size_t end = m.find("\r\n", start);
    ASSERT_NE(end, std::string::npos) << "unterminated line at " << start;
    EXPECT_LE(end - start, 78u) << m.substr(start, end - start);
    EXPECT_EQ(m.substr(start, end - start).find('\n'), std::string::npos);
    start = end + 2;
  }
  EXPECT_EQ(headerValue(m, "To"), "joan@exemple.cat");
  EXPECT_EQ(headerValue(m, "From"), "\"Gestoria Pujol\" <factures@pujol.cat>");
  // Byte A3 of code page 850 is C3 BA in UTF-8, and 87 is C3 A7. The header is decoded first
  // because text outside ASCII travels as encoded words.
  EXPECT_EQ(decodeHeader(headerValue(m, "Subject")), "Factura n\xC3\xBAm. 5 \xC3\xA7");
  EXPECT_EQ(headerValue(m, "MIME-Version"), "1.0");
  EXPECT_NE(headerValue(m, "Date"), "");
  // The domain of the Message-ID comes from the sender's address, not from the recipient's.
  EXPECT_NE(headerValue(m, "Message-ID").find("@pujol.cat>"), std::string::npos);

  const std::vector<MimePart> parts = mimeParts(m);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_NE(parts[0].headers.find("text/plain; charset=UTF-8"), std::string::npos);
  // Both LF line ends of the settings' body come back as CR LF.
  EXPECT_EQ(decodeBase64(parts[0].body), "Benvolgut client,\r\nus adjuntem el document.\r\n");
  EXPECT_NE(parts[1].headers.find("application/pdf"), std::string::npos);
  EXPECT_NE(parts[1].headers.find("filename=\"F0005.pdf\""), std::string::npos);
  EXPECT_EQ(decodeBase64(parts[1].body), d.pdf);

  // Two messages never share an identity or a boundary.
  const std::string again = composeMessage(d, settings(), &error);
  EXPECT_NE(headerValue(again, "Message-ID"), headerValue(m, "Message-ID"));
  EXPECT_NE(headerValue(again, "Content-Type"), headerValue(m, "Content-Type"));
}

// Lines of the header block that are longer than mail's 78 characters.
std::vector<std::string> longHeaderLines(const std::string& message) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < message.size()) {
    size_t end = message.find("\r\n", start);
    // An empty line, where CR LF stands right at the start position, ends the header block, so
    // body lines are not measured.
    if (end == start || end == std::string::npos) break;
    if (end - start > 78) lines.push_back(message.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

TEST(ComposeMessage, LongPlainSubjectIsFoldedBeforeBlanks) {
  MailDocument d;
  d.addressCp850 = "a@b.cat";
  std::string description;
  // Gives 289 characters of ASCII, far beyond one line, with blanks between the words where the
  // line can be folded.
  for (int i = 0; i < 30; ++i) description += (i ? " paraula" : "Paraula") + std::to_string(i);
  d.descriptionCp850 = description;
  std::string error;
  const std::string m = composeMessage(d, settings(), &error);
  EXPECT_TRUE(longHeaderLines(m).empty());
  // A fold puts CR LF before a blank that is already there, so unfolding must give back the very
  // same text, with no blank added or lost.
  EXPECT_EQ(headerValue(m, "Subject"), description);
  EXPECT_NE(m.find("\r\n paraula"), std::string::npos);
}

TEST(ComposeMessage, LongAccentedSubjectIsFoldedIntoWholeCharacters) {
  MailDocument d;
  d.addressCp850 = "a@b.cat";
  std::string description;
  // Makes 80 accented letters without a blank, which are 160 bytes in UTF-8. One encoded word
  // cannot hold them: of its 75 characters 12 are the frame, and the 63 left carry at most 60 of
  // base64, which is 45 bytes.
  for (int i = 0; i < 40; ++i) description += "\x82\x85";  // é à
  d.descriptionCp850 = description;
  std::string error;
  const std::string m = composeMessage(d, settings(), &error);
  EXPECT_TRUE(longHeaderLines(m).empty());
  const std::string subject = headerValue(m, "Subject");
  std::string expected;
  for (int i = 0; i < 40; ++i) expected += "\xC3\xA9\xC3\xA0";
  EXPECT_EQ(decodeHeader(subject), expected);
  // Each encoded word is at most 75 characters and decodes to whole UTF-8 characters.
  size_t pos = 0;
  int words = 0;
  while ((pos = subject.find("=?UTF-8?B?", pos)) != std::string::npos) {
    // The search for the end starts after the 10 characters of the opening mark, whose own last
    // question mark must not be taken for the closing one.
    const size_t end = subject.find("?=", pos + 10);
    ASSERT_NE(end, std::string::npos);
    EXPECT_LE(end + 2 - pos, 75u);
    const std::string bytes = decodeBase64(subject.substr(pos + 10, end - pos - 10));
    // A byte of the form 10xxxxxx continues a UTF-8 character, so a word starting with one would
    // have cut a letter in two. As every letter here takes two bytes, an odd length would show the
    // same cut at the end of the word.
    EXPECT_NE(static_cast<unsigned char>(bytes[0]) & 0xC0, 0x80u);
    EXPECT_EQ(bytes.size() % 2, 0u);
    pos = end;
    ++words;
  }
  EXPECT_GT(words, 1);
}

TEST(ComposeMessage, OutsideTextCannotAddHeaders) {
  MailDocument d;
  d.addressCp850 = "a@b.cat";
  // Line breaks are put in the description, the attachment name and the sender's display name in
  // turn. These are free text, so the message is still composed, but none of them may start a
  // header line of its own.
  d.descriptionCp850 = "Rebut\r\nBcc: tothom@altre.cat";
  d.attachmentName = "x\r\nBcc: tothom@altre.cat\".pdf";
  MailSettings s = settings();
  s.from = "Pujol\r\nBcc: tothom@altre.cat <factures@pujol.cat>";
  std::string error;
  const std::string m = composeMessage(d, s, &error);
  ASSERT_FALSE(m.empty()) << error;
  EXPECT_EQ(m.find("\r\nBcc:"), std::string::npos);
  EXPECT_EQ(headerValue(m, "Bcc"), "");

  // In the address a line break is not smoothed over: the whole message is refused, with an empty
  // result and the reason in error.
  d.addressCp850 = "a@b.cat\r\nBcc: tothom@altre.cat";
  EXPECT_EQ(composeMessage(d, settings(), &error), "");
  EXPECT_NE(error.find("not a plausible mail address"), std::string::npos);
}

TEST(ComposeMessage, AttachmentNames) {
  // Folders are dropped at either kind of slash, so only the last part of a path is sent. A name
  // outside plain ASCII goes percent-encoded with its character set: the blank becomes %20 and the
  // two bytes of the letter become %C3%A7.
  const struct {
    std::string given, expected;
  } cases[] = {
      {"", "filename=\"document.pdf\""},
      {"DOCUMENT\\FAC\\F001.pdf", "filename=\"F001.pdf\""},
      {"../../etc/F001.pdf", "filename=\"F001.pdf\""},
      {"Factura \xC3\xA7.pdf", "filename*=UTF-8''Factura%20%C3%A7.pdf"},
  };
  for (const auto& c : cases) {
    MailDocument d;
    d.addressCp850 = "a@b.cat";
    d.attachmentName = c.given;
    std::string error;
    const std::string m = composeMessage(d, settings(), &error);
    EXPECT_NE(m.find(c.expected), std::string::npos) << c.given;
  }
}

// The file name of an attachment part: its RFC 2231 sections joined and percent-decoded.
std::string attachmentFileNameOf(const std::string& headers) {
  std::string encoded;
  for (int k = 0;; ++k) {
    // Sections are numbered from 0 and each begins a folded line after a blank: filename*0*=,
    // filename*1*= and so on. The first number not found ends the loop.
    const std::string key = " filename*" + std::to_string(k) + "*=";
    size_t at = headers.find(key);
    if (at == std::string::npos) break;
    at += key.size();
    // The character set mark stands in the first section alone and is no part of the name.
    if (k == 0 && headers.compare(at, 7, "UTF-8''") == 0) at += 7;
    encoded += headers.substr(at, headers.find_first_of(";\r", at) - at);
  }
  // A short name has no numbered sections but a single filename*= parameter; the 17 skipped below
  // are the length of that parameter's start with its character set mark.
  if (encoded.empty()) {
    const size_t at = headers.find("filename*=UTF-8''");
    if (at == std::string::npos) return "";
    encoded = headers.substr(at + 17, headers.find('\r', at) - at - 17);
  }
  std::string out;
  for (size_t i = 0; i < encoded.size(); ++i) {
    // Decoding happens after the sections are joined: %C3%A7 gives the two bytes C3 and A7, and
    // each escape moves the index three places in all.
    if (encoded[i] == '%' && i + 2 < encoded.size()) {
      out += static_cast<char>(std::stoi(encoded.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += encoded[i];
    }
  }
  return out;
}

// Every header line of the message and of its parts: none over the 998 bytes a server takes,
// none of blanks alone.
void expectHeaderLinesFit(const std::string& message) {
  // The 2 added keeps the CR LF of the last header line, without which the loop below would not
  // see that line.
  std::vector<std::string> blocks = {message.substr(0, message.find("\r\n\r\n") + 2)};
  for (const MimePart& part : mimeParts(message)) blocks.push_back(part.headers);
  for (const std::string& block : blocks) {
    size_t start = 0;
    for (size_t end; (end = block.find("\r\n", start)) != std::string::npos; start = end + 2) {
      const std::string line = block.substr(start, end - start);
      EXPECT_LE(line.size(), 998u) << line.substr(0, 80);
      EXPECT_NE(line.find_first_not_of(" \t"), std::string::npos) << "a line of blanks alone";
    }
  }
}

// Long descriptions and archive names used to give lines a server refuses, and blanks in a
// subject folded lines of white space only: each value now comes back whole from short lines.
TEST(ComposeMessage, LongValuesGiveShortHeaderLinesThatReadBackWhole) {
  // The subjects strain folding in different ways: no blank to fold at, a run of 1500 blanks that
  // could fill lines by itself, repeated runs of four blanks, one blank between two long words,
  // and accented letters that double in size as UTF-8.
  std::string spaced;
  for (int i = 0; i < 60; ++i) spaced += "mot    ";
  const std::string subjects[] = {
      std::string(3000, 'x'),
      "Factura" + std::string(1500, ' ') + "gener",
      spaced + "fi",
      std::string(700, 'a') + " " + std::string(700, 'b'),
      std::string(900, '\x87'),  // ç
  };
  for (const std::string& subject : subjects) {
    MailDocument d;
    d.addressCp850 = "a@b.cat";
    d.descriptionCp850 = subject;
    std::string error;
    const std::string m = composeMessage(d, settings(), &error);
    ASSERT_FALSE(m.empty()) << error;
    expectHeaderLinesFit(m);
    std::string expected = subject;
    // The accented subject is compared in UTF-8, where its 900 bytes of code page 850 become 1800.
    if (subject[0] == '\x87') {
      expected.clear();
      for (size_t i = 0; i < subject.size(); ++i) expected += "\xC3\xA7";
    }
    EXPECT_EQ(decodeHeader(headerValue(m, "Subject")), expected) << subject.substr(0, 20);
  }

  const std::string names[] = {
      std::string(500, 'n') + ".pdf",
      std::string(300, 'N') + "\xC3\xA7" + std::string(200, 'e') + ".pdf",
      "Factura \xC3\xA7.pdf",
      "F" + std::string(300, '\xBD') + ".pdf",  // no UTF-8: a lone run of continuation bytes
  };
  for (const std::string& name : names) {
    MailDocument d;
    d.addressCp850 = "a@b.cat";
    d.attachmentName = name;
    std::string error;
    const std::string m = composeMessage(d, settings(), &error);
    ASSERT_FALSE(m.empty()) << error;
    expectHeaderLinesFit(m);
    const std::vector<MimePart> parts = mimeParts(m);
    ASSERT_EQ(parts.size(), 2u);
    // The name must come back byte for byte, even the one that is not valid UTF-8 and so has no
    // character boundary to cut at.
    EXPECT_EQ(attachmentFileNameOf(parts[1].headers), name);
    // The same name is also given in a quoted name parameter, written as encoded words, and must
    // read back whole from there too. The 6 skipped are the length of name= and its opening quote.
    const size_t quote = parts[1].headers.find("name=\"");
    ASSERT_NE(quote, std::string::npos);
    const std::string old = parts[1].headers.substr(quote + 6);
    EXPECT_EQ(decodeHeader(old.substr(0, old.find('"'))), name);
  }
}

TEST(ComposeMessage, RefusesImplausibleSender) {
  MailDocument d;
  d.addressCp850 = "a@b.cat";
  MailSettings s = settings();
  std::string error;
  // An empty sender and one whose address has no domain are both refused, and the message names
  // the sender's setting, not the recipient. A bare address without a display name is enough.
  s.from = "";
  EXPECT_EQ(composeMessage(d, s, &error), "");
  EXPECT_NE(error.find("Remitent"), std::string::npos);
  s.from = "Pujol <factures>";
  EXPECT_EQ(composeMessage(d, s, &error), "");
  EXPECT_NE(error.find("Remitent"), std::string::npos);
  s.from = "factures@pujol.cat";
  EXPECT_NE(composeMessage(d, s, &error), "");
}

TEST(PlausibleMailAddress, Cases) {
  // The domain needs a dot inside it, no empty label and no label that starts with a hyphen.
  // Blanks, line breaks, angle brackets, commas and bytes outside ASCII are refused anywhere, so
  // one address cannot carry a second one or a command.
  const struct {
    const char* address;
    bool plausible;
  } cases[] = {
      {"joan@exemple.cat", true},
      {"joan.puig+factures@mail.exemple.cat", true},
      {"o'brien@x-y.ie", true},
      {"joan@exemple", false},
      {"joan", false},
      {"@exemple.cat", false},
      {"joan@", false},
      {"joan@@exemple.cat", false},
      {"jo an@exemple.cat", false},
      {".joan@exemple.cat", false},
      {"jo..an@exemple.cat", false},
      {"joan@-exemple.cat", false},
      {"joan@exemple..cat", false},
      {"joan@exemple.cat.", false},
      {"<joan@exemple.cat>", false},
      {"joan@exemple.cat\r\nRCPT TO:<x@y.cat>", false},
      {"jos\xC3\xA9@exemple.cat", false},
      {"joan@exemple.cat,pere@exemple.cat", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(plausibleMailAddress(c.address), c.plausible) << c.address;
  }
  // The part before the @ may have 64 characters at most; both sides of that limit are tried.
  EXPECT_FALSE(plausibleMailAddress(std::string(65, 'a') + "@exemple.cat"));
  EXPECT_TRUE(plausibleMailAddress(std::string(64, 'a') + "@exemple.cat"));
}

}  // namespace
}  // namespace qor

namespace qor {
namespace {

TEST(ComposeMessage, TheDocumentsFactsComeBackWholeAndLeaveAPlainMessage) {
  MailDocument d;
  d.addressCp850 = "joan@exemple.cat";
  // The values hold the very characters the facts line uses as separators, namely the semicolon,
  // the equals sign, the percent sign and the blank, so they survive only if they are escaped.
  d.descriptionCp850 = "Factura n\xA3m. 5; 50% = pagat\r\nBcc: x@y.cat";
  d.pdf = "%PDF-1.4";
  d.pagesDigest = "0123abcd";
  d.archivePath = "DOCUMENT\\F 26\\0001;=%";
  std::string error;
  std::string m = composeMessage(d, settings(), &error);
  ASSERT_FALSE(m.empty()) << error;
  EXPECT_EQ(m.compare(0, 16, "X-Qor-Document: "), 0) << m.substr(0, m.find("\r\n"));
  // An item a folded line, whose values hold no blank, control byte or separator of their own.
  for (const char* value : {"X-Qor-Document: pages=0123abcd;\r\n",
                            " archive=DOCUMENT\\F%2026\\0001%3B%3D%25;\r\n",
                            " description*0=Factura%20n%C3%BAm.%205%3B%2050%25%20%3D%20pagat"}) {
    EXPECT_NE(m.find(value), std::string::npos) << value << " in " << m.substr(0, 200);
  }
  const DocumentFacts facts = takeDocumentFacts(&m);
  EXPECT_EQ(facts.pagesDigest, "0123abcd");
  EXPECT_EQ(facts.archivePath, "DOCUMENT\\F 26\\0001;=%");
  // CR and LF each became a blank, hence the two blanks before Bcc.
  EXPECT_EQ(facts.description, "Factura n\xC3\xBAm. 5; 50% = pagat  Bcc: x@y.cat");
  // With the facts taken out, the message starts at its From header, with no empty line or rest of
  // a fold before it.
  EXPECT_EQ(m.compare(0, 6, "From: "), 0);
  EXPECT_EQ(headerValue(m, "To"), "joan@exemple.cat");
  EXPECT_EQ(headerValue(m, "Bcc"), "");

  // A description of any length keeps every line of the stored message well within 998 bytes,
  // in sections that never split a %XX, and comes back whole.
  std::string longDescription, longUtf8;
  // Every three steps add a letter that escapes to 6 characters, a pair that escapes to 4 and a
  // percent sign that escapes to 3. Section ends therefore fall at changing places among the
  // escapes, 1735 characters in all.
  for (int i = 0; i < 400; ++i) {
    longDescription += i % 3 == 0 ? "\xA3" : i % 3 == 1 ? "x " : "%";
    longUtf8 += i % 3 == 0 ? "\xC3\xBA" : i % 3 == 1 ? "x " : "%";
  }
  d.descriptionCp850 = longDescription;
  d.archivePath = std::string(240, '\x82');
  std::string long_ = composeMessage(d, settings(), &error);
  // From is the first header after the facts, so the CR LF found here closes the last facts line,
  // and the loop measures all the lines up to it.
  const size_t headerEnd = long_.find("\r\nFrom: ");
  ASSERT_NE(headerEnd, std::string::npos);
  for (size_t at = 0; at < headerEnd;) {
    const size_t eol = long_.find("\r\n", at);
    EXPECT_LE(eol - at, 78u) << long_.substr(at, eol - at);
    at = eol + 2;
  }
  EXPECT_NE(long_.find("description*1="), std::string::npos);
  const DocumentFacts longFacts = takeDocumentFacts(&long_);
  EXPECT_EQ(longFacts.pagesDigest, "0123abcd");
  // Unlike the description, the archive path is not converted from code page 850: its bytes come
  // back as they were given.
  EXPECT_EQ(longFacts.archivePath, std::string(240, '\x82'));
  EXPECT_EQ(longFacts.description, longUtf8);
  EXPECT_EQ(long_.compare(0, 6, "From: "), 0);
  // A message stored as one line before is read the same way.
  std::string oneLine =
      "X-Qor-Document: pages=ab; archive=A%20B; description=x%3By\r\nFrom: a@b.cat\r\n";
  const DocumentFacts old = takeDocumentFacts(&oneLine);
  EXPECT_EQ(old.pagesDigest + "|" + old.archivePath + "|" + old.description, "ab|A B|x;y");
  EXPECT_EQ(oneLine, "From: a@b.cat\r\n");

  // Without a digest there is no such line, and nothing is taken.
  d.pagesDigest.clear();
  std::string plain = composeMessage(d, settings(), &error);
  const std::string before = plain;
  EXPECT_EQ(takeDocumentFacts(&plain).pagesDigest, "");
  EXPECT_EQ(plain, before);
}

}  // namespace
}  // namespace qor

namespace qor {
namespace {

TEST(ComposeMessage, EachLetterGetsTheBodyOfItsLanguageElseTheCommonOne) {
  MailSettings s = settings();
  // Only Spanish has a body of its own. Catalan, which has no entry, and an unknown language both
  // fall back to the common text.
  s.languageBodiesUtf8["SPA"] = "Estimado cliente:\nle adjuntamos el documento.\n";
  struct Case {
    const char* language;
    const char* body;
  } cases[] = {
      {"SPA", "Estimado cliente:\r\nle adjuntamos el documento.\r\n"},
      {"CAT", "Benvolgut client,\r\nus adjuntem el document.\r\n"},
      {"", "Benvolgut client,\r\nus adjuntem el document.\r\n"},
  };
  for (const Case& c : cases) {
    MailDocument d;
    d.addressCp850 = "joan@exemple.cat";
    d.pdf = "%PDF-1.4";
    d.language = c.language;
    std::string error;
    const std::string m = composeMessage(d, s, &error);
    const std::vector<MimePart> parts = mimeParts(m);
    ASSERT_EQ(parts.size(), 2u) << c.language;
    EXPECT_EQ(decodeBase64(parts[0].body), c.body) << c.language;
  }
}

}  // namespace
}  // namespace qor
