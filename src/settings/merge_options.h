#ifndef QOR_SETTINGS_MERGE_OPTIONS_H_
#define QOR_SETTINGS_MERGE_OPTIONS_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "settings/profile_file.h"

namespace qor {

// The run that Opcio names: "C" circular letters, "E" labels, exactly; anything else none.
enum class MergeRun { kNone, kLetters, kLabels };

MergeRun parseMergeRun(std::string_view opcio);

// The run's options, section "MailMerge" of "QorMerge.ini" in the work folder. Each field bears
// the name of its key.
struct MergeOptions {
  MergeRun Opcio = MergeRun::kNone;
  std::string DatExp;    // issue date, packed digits (century, year, month, day)
  std::string Circular;  // letter template name
  int16_t MaxCop = 0;    // copies of each letter or label
  int16_t PriEti = 0;    // sheet position of the first label, from 1
  int16_t MarSup = 0;    // top margin of a label sheet, lines
  int16_t MarEsq = 0;    // left margin of the labels, characters
  int16_t PagFil = 0;    // rows of labels on a sheet
  int16_t PagCol = 0;    // labels side by side
  int16_t EtiLin = 0;    // lines of one label
  int16_t EtiCar = 0;    // width of one label, characters
  std::string Merge;     // path of the data-source file
};

MergeOptions readMergeOptions(const std::string& workFolder);

// The installation's eight letterhead lines, written as "MEM1".."MEM8" into merge.tmp.
using Letterhead = std::array<std::string, 8>;

// Read from `rootFolder` + "Tumo.ini", section "Capcalera", keys "MEM1".."MEM8"; a line the
// installation does not give is empty.
Letterhead readLetterhead(const std::string& rootFolder);
// The same from that file read beforehand.
Letterhead readLetterhead(const ProfileFile& userProfile);

}  // namespace qor

#endif  // QOR_SETTINGS_MERGE_OPTIONS_H_
