#include "mail/smtp_transaction.h"

#include <gtest/gtest.h>

namespace qor {
namespace {

TEST(SmtpTransactionTest, DataDoublesLeadingDotsAndEndsOnce) {
  struct Case {
    std::string message, data;
  };
  const Case cases[] = {
      {"A: b\r\n\r\ntext\r\n", "A: b\r\n\r\ntext\r\n.\r\n"},
      {"A: b\r\n\r\ntext", "A: b\r\n\r\ntext\r\n.\r\n"},
      {".first\r\n", "..first\r\n.\r\n"},
      // A line of one dot would end the data early; after a bare line feed too, since some
      // servers take that for a line's end.
      {"a\r\n.\r\nb\r\n", "a\r\n..\r\nb\r\n.\r\n"},
      {"a\n.\r\nb\r\n", "a\n..\r\nb\r\n.\r\n"},
      {"a\r\n..b\r\n.", "a\r\n...b\r\n..\r\n.\r\n"},
      {"a\n.\n.\n", "a\n..\n..\n\r\n.\r\n"},
      {"", "\r\n.\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(dotStuffedWithEnd(c.message), c.data) << c.message;
}

TEST(SmtpTransactionTest, OfferIsReadFromTheAnswerToEhlo) {
  const SmtpOffer offer = readSmtpOffer(
      "250-mail.exemple.cat\r\n250-pipelining\r\n250-SIZE 35882577\r\n250-8BITMIME\r\n"
      "250 SMTPUTF8\r\n");
  EXPECT_TRUE(offer.pipelining);
  EXPECT_TRUE(offer.size);
  EXPECT_TRUE(offer.smtpUtf8);
  // The first line names the server, whatever its name; a word within a line is no offer.
  const SmtpOffer none = readSmtpOffer("250-PIPELINING\r\n250-AUTH PLAIN SIZE\r\n250 HELP\r\n");
  EXPECT_FALSE(none.pipelining);
  EXPECT_FALSE(none.size);
  EXPECT_FALSE(none.smtpUtf8);
}

}  // namespace
}  // namespace qor
