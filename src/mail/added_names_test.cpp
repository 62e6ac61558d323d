/*
 * Feeds AddedNames lists of file names and checks that names() and forEach() give back each
 * distinct name once, whether it was kept as a bit or as text, and that clear() leaves nothing
 * behind.
 */
#include "mail/added_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "mail/outbox.h"

namespace qor {
namespace {

const std::string kDigest = "6dabb0fe218c67c4099924a10f2c29b82d50d461";

std::string keyed(int index) { return messageKey(kDigest, index) + ".eml"; }

// Whatever the names, what comes back is each name once, in the order of their text.
TEST(AddedNamesTest, GivesBackEveryNameOnceInOrder) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
  };
  // Numbers 63 and 64 lie on either side of a 64-bit word boundary. In text order 1000000 comes
  // before 999999. In the last list the other spool's name shares number 3 with keyed(3), so it
  // must be told apart by its stem.
  const std::vector<Case> cases = {
      {"a spool's documents, out of order and twice", {keyed(5), keyed(0), keyed(64), keyed(5), keyed(63)}},
      {"numbers past six digits", {keyed(999999), keyed(1000000), keyed(12), keyed(2000001)}},
      {"another spool's and unkeyed names among them",
       {keyed(3), messageKey("0123456789abcdef0123456789abcdef01234567", 3) + ".eml",
        "20261221-031500-4242-00000001.eml", keyed(1), "20261221-031500-4242-00000001.eml",
        "x-12.eml", "-000001.eml", "a-0000001.eml", "b-000001.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AddedNames added;
    for (const std::string& name : c.names) added.insert(name);
    std::vector<std::string> expected = c.names;
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    EXPECT_EQ(added.names(), expected);
    std::vector<std::string> visited;
    added.forEach([&visited](const std::string& name) { visited.push_back(name); });
    // forEach() goes by number and then through the other names, so its result is sorted before
    // comparing.
    std::sort(visited.begin(), visited.end());
    EXPECT_EQ(visited, expected);
    added.clear();
    EXPECT_TRUE(added.empty());
    EXPECT_TRUE(added.names().empty());
  }
}

}  // namespace
}  // namespace qor
