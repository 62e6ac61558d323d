#include "print/mail_sender.h"

#include <gtest/gtest.h>

namespace qor {
namespace {

TEST(DisplayedServer, DropsUserAndPassword) {
  EXPECT_EQ(displayedServer("smtp://mail.pujol.cat:587"), "smtp://mail.pujol.cat:587");
  EXPECT_EQ(displayedServer("smtps://joan:secret@mail.pujol.cat/"), "smtps://mail.pujol.cat/");
}

}  // namespace
}  // namespace qor
