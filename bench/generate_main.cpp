// Writes one generated installation, for profiling a single run by hand:
//
//   qor_bench_generate FOLDER letters|labels RECORDS [SEED]
//
// then run qormerge in FOLDER with the QORTMP, QORROOT and QOREXE it prints.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "testing/mailing_generator.h"

int main(int argc, char** argv) {
  using qor::testing::MailingKind;
  if (argc < 4 || (std::string(argv[2]) != "letters" && std::string(argv[2]) != "labels")) {
    std::fprintf(stderr, "usage: qor_bench_generate FOLDER letters|labels RECORDS [SEED]\n");
    return 2;
  }
  MailingKind kind =
      std::string(argv[2]) == "letters" ? MailingKind::kLetters : MailingKind::kLabels;
  long records = std::atol(argv[3]);
  uint64_t seed = argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 20241015;
  std::string folder = std::filesystem::absolute(argv[1]).string() + "/";
  qor::testing::MailingInstallation inst =
      qor::testing::writeMailingInstallation(folder, kind, records, seed);
  for (const auto& [k, v] : inst.environment()) std::printf("%s=%s\n", k.c_str(), v.c_str());
  return 0;
}
