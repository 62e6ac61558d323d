/*
 * Runs one table of addresses through plausibleMailAddress() twice, first with the default
 * character set and then with kInternational, so each row states both verdicts. A row that is
 * false in both columns is refused whatever the server offers. The other two functions are checked
 * after the table, with single calls.
 */
#include "base/mail_address.h"

#include <gtest/gtest.h>

namespace qor {
namespace {

TEST(MailAddressTest, AccentedAddressesArePlausibleOnlyWhereTheServerTakesThem) {
  // The no-break space row splits its literal before the "7" because a hex escape takes in every
  // hex digit after it.
  struct Case {
    const char* address;
    bool ascii, international;
  } cases[] = {
      {"jordi.roca@exemple.cat", true, true},
      {"jordi.roca@", false, false},
      {"@exemple.cat", false, false},
      {"jordi roca@exemple.cat", false, false},
      {"a@b.cat,c@d.cat", false, false},
      {"j\xc3\xb2rdi@exemple.cat", false, true},        // jòrdi
      {"jordi@p\xc3\xa0gina.cat", false, true},         // pàgina
      {"\xc3\xa0@\xc3\xa0.\xc3\xa0", false, true},      // à@à.à
      {"j\xc3@exemple.cat", false, false},              // a cut character
      {"j\xc2\x85@exemple.cat", false, false},          // U+0085, a control character
      {"j\xc0\xaf@exemple.cat", false, false},          // an overlong "/"
      {"a@b.c\xc2\xa0" "7", false, false},              // a no-break space
      {"jordi\xe2\x80\x8b@exemple.cat", false, false},  // a zero-width space
      {"jordi@exemple.cat\r\nBcc: x@y.cat", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plausibleMailAddress(c.address), c.ascii) << c.address;
    EXPECT_EQ(plausibleMailAddress(c.address, AddressCharacters::kInternational), c.international)
        << c.address;
  }
  EXPECT_TRUE(isInternationalAddress("j\xc3\xb2rdi@exemple.cat"));
  EXPECT_FALSE(isInternationalAddress("jordi@exemple.cat"));
  // The display name goes along with the brackets; without brackets only the outer blanks do.
  EXPECT_EQ(senderAddress(" Gestoria Pujol <factures@pujol.cat> "), "factures@pujol.cat");
  EXPECT_EQ(senderAddress(" factures@pujol.cat "), "factures@pujol.cat");
}

}  // namespace
}  // namespace qor
