/*
 * Turns profile entries into typed merge options and letterhead lines. readMergeOptions loads the
 * profile once and passes each value through the conversion its field needs; the letterhead
 * overload taking a folder only opens the profile and delegates to the other.
 */
#include "settings/merge_options.h"

#include "base/packed_digits.h"
#include "base/text.h"
#include "settings/profile_file.h"

namespace qor {

MergeRun parseMergeRun(std::string_view opcio) {
  if (opcio == "C") return MergeRun::kLetters;
  if (opcio == "E") return MergeRun::kLabels;
  return MergeRun::kNone;
}

MergeOptions readMergeOptions(const std::string& workFolder) {
  const ProfileFile file(workFolder + "QorMerge.ini");
  auto text = [&](const char* key) { return file.value("MailMerge", key); };
  auto number = [&](const char* key) { return readInt16(text(key)); };
  MergeOptions o;
  o.Opcio = parseMergeRun(text("Opcio"));
  o.DatExp = packDigits(text("DatExp"));
  o.Circular = text("Circular");
  o.MaxCop = number("MaxCop");
  o.PriEti = number("PriEti");
  o.MarSup = number("MarSup");
  o.MarEsq = number("MarEsq");
  o.PagFil = number("PagFil");
  o.PagCol = number("PagCol");
  o.EtiLin = number("EtiLin");
  o.EtiCar = number("EtiCar");
  o.Merge = text("Merge");
  return o;
}

Letterhead readLetterhead(const std::string& rootFolder) {
  return readLetterhead(ProfileFile(rootFolder + "Tumo.ini"));
}

Letterhead readLetterhead(const ProfileFile& userProfile) {
  Letterhead lines;
  for (int i = 0; i < 8; ++i) {
    // Array index 0 holds MEM1 and index 7 holds MEM8, so the key number is one more than the
    // index.
    lines[static_cast<size_t>(i)] = userProfile.value("Capcalera", "MEM" + std::to_string(i + 1));
  }
  return lines;
}

}  // namespace qor
