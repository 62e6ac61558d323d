// Large generated mailings, run through the whole program, must give exactly the bytes that the
// plain program gave before its output was made fast: every buffer, cache and reuse of a file
// or a string lies on these paths. The digests below were recorded with that plain program
// (each file read whole, merge.tmp reopened for every record, each template line written byte by
// byte); a run that changes one byte of a spool changes its digest.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "settings/profile_file.h"
#include "testing/installation.h"
#include "testing/mailing_generator.h"

namespace qor {
namespace {

using testing::MailingKind;

// FNV-1a, 64 bits.
uint64_t digestOf(const std::string& bytes) {
  uint64_t h = 14695981039346656037ull;
  for (char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

struct LargeRun {
  const char* name;
  MailingKind kind;
  long records;
  std::vector<std::pair<std::string, std::string>> options;  // QorMerge.ini values to change
  std::vector<std::pair<std::string, std::string>> formats;  // template definitions to change
  uint64_t spoolDigest;
  size_t spoolSize;
  uint64_t mergeDigest;  // of merge.tmp; 0 when the run writes none
};

void PrintTo(const LargeRun& run, std::ostream* out) { *out << run.name; }

class LargeMailingTest : public ::testing::TestWithParam<LargeRun> {};

TEST_P(LargeMailingTest, GivesTheBytesOfThePlainProgram) {
  const LargeRun& run = GetParam();
  testing::TempFolder dir;
  testing::MailingInstallation inst =
      testing::writeMailingInstallation(dir.path(), run.kind, run.records, 20241015);
  for (const auto& [key, value] : run.options) {
    writeProfileValue(inst.workFolder + "QorMerge.ini", "MailMerge", key, value);
  }
  if (!run.formats.empty()) {
    std::string text = testing::mailingLetterTemplate();
    for (const auto& [from, to] : run.formats) {
      size_t at = text.find(from);
      ASSERT_NE(at, std::string::npos) << from;
      text.replace(at, from.size(), to);
    }
    testing::writeFile(inst.rootFolder + "TEXTOS/CARTA.txt", text);
  }

  testing::ProgramRun r = testing::runQorMergeProgram(inst.folder, inst.environment());
  EXPECT_EQ(r.exitStatus, 0);
  // The SEND lines name archive paths under the root folder, which differs from run to run.
  std::string spool = testing::readFile(inst.spoolPath());
  const std::string root = inst.environment().at("QORROOT");
  for (size_t at = 0; (at = spool.find(root, at)) != std::string::npos; at += 6) {
    spool.replace(at, root.size(), "\\ROOT\\");
  }
  EXPECT_EQ(spool.size(), run.spoolSize);
  EXPECT_EQ(digestOf(spool), run.spoolDigest);
  if (run.mergeDigest == 0) {
    EXPECT_FALSE(testing::fileIsThere(inst.mergeFilePath()));
  } else {
    EXPECT_EQ(digestOf(testing::readFile(inst.mergeFilePath())), run.mergeDigest);
  }
  EXPECT_EQ(testing::readFile(inst.workFolder + "QORPRINT.INI"), run.kind == MailingKind::kLetters
                                                                     ? "[Opcions]\r\nCorreu=S\r\n"
                                                                     : "[Opcions]\r\nCorreu=N\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Runs, LargeMailingTest,
    ::testing::Values(
        LargeRun{"Letters",
                 MailingKind::kLetters,
                 1500,
                 {},
                 {},
                 382641267612555733ull,
                 6631286,
                 15589517531438530324ull},
        // Two copies; a hanging indent with dashes and a centred format in place of the two.
        LargeRun{"LettersInOtherFormats",
                 MailingKind::kLetters,
                 400,
                 {{"MaxCop", "2"}},
                 {{"1080  5A", "1080 -4N"}, {"5090  0D", "2070  3C"}},
                 15087870305392931991ull,
                 3605184,
                 6433628661202780713ull},
        LargeRun{
            "Labels", MailingKind::kLabels, 20000, {}, {}, 16930540328859104319ull, 4527604, 0},
        // Wide labels cut by the row, blank positions first, copies, and lines below the five.
        LargeRun{
            "LabelsOnAnotherSheet",
            MailingKind::kLabels,
            5000,
            {{"PriEti", "5"}, {"MaxCop", "2"}, {"EtiCar", "50"}, {"EtiLin", "8"}, {"PagCol", "2"}},
            {},
            6454155434024891097ull,
            3346994,
            0}),
    [](const ::testing::TestParamInfo<LargeRun>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qor
