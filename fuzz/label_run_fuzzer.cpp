// A whole label run (Opcio "E") in a temporary installation: QorMerge.ini, TumoTerm.ini and the
// data source come from the input, separated by 0 bytes. QorMerge.ini gets the lines
// "[MailMerge]", "Opcio=E" and "Merge=" naming the data source in front of its fuzzed rest.
// Afterwards the work folder holds exactly the files the run names, the spool starts with its
// device line and PriEti is "1" unless the device is "P".

#include <cstdint>
#include <string>
#include <vector>

#include "merge/label_run.h"
#include "settings/merge_options.h"
#include "settings/profile_file.h"
#include "settings/session.h"
#include "testing/faults.h"
#include "testing/fuzz_input.h"
#include "testing/installation.h"

namespace {

// The run writes what the options ask for: a sheet of 32767 labels of 32767 lines is a valid
// request of a thousand million lines. Such inputs say nothing new and would only time out, so
// the harness passes over inputs whose output would exceed about a million spool lines or bytes.
bool withinBudget(const qor::MergeOptions& o, const std::string& data) {
  int64_t records = 1;
  for (size_t i = 0; i < data.size(); ++i) {
    if (data[i] == '*' && (i == 0 || data[i - 1] == '\r' || data[i - 1] == '\n')) ++records;
  }
  const int64_t rows = o.PagFil < 1 ? 1 : o.PagFil;
  const int64_t columns = o.PagCol < 1 ? 1 : o.PagCol;
  const int64_t skip = o.PriEti > 1 ? (o.PriEti - 1) % (rows * columns) : 0;
  const int64_t labels = skip + records * (o.MaxCop > 0 ? o.MaxCop : 0);
  const int64_t rowLines = 5 * (columns + 1) + (o.EtiLin > 5 ? o.EtiLin : 0);
  const int64_t width = o.EtiCar > 0 ? o.EtiCar : 0;
  const int64_t cost = (labels / columns + 1) * rowLines + labels * 5 * (width + 1) / 64;
  return cost < 1000 * 1000;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  std::vector<std::string> in = qor::fuzz::splitInput(data, size, 3);
  qor::testing::TempFolder root;
  const std::string work = root.path() + "work/";
  const std::string dataFile = root.path() + "data/Etiquetes.dat";
  qor::testing::writeFile(
      work + "QorMerge.ini",
      "[MailMerge]\r\nOpcio=E\r\nMerge=" + root.systemPath() + "data\\Etiquetes.dat\r\n" + in[0]);
  qor::testing::writeFile(work + "TumoTerm.ini", in[1]);
  qor::testing::writeFile(dataFile, in[2]);

  const std::string workSystem = root.systemPath() + "work\\";
  if (!withinBudget(qor::readMergeOptions(workSystem), in[2])) return -1;
  const std::string device = qor::readProfileValue(work + "TumoTerm.ini", "Sistema", "Sortida");

  // The run is called directly, so an exception escapes as a crash rather than being swallowed
  // by the program; Correu and the print program are the main flow's, tested on their own.
  qor::SessionEnvironment session = qor::setUpSession([&](const std::string& name) {
    return name == "QORTMP" ? workSystem : name == "QORROOT" ? root.systemPath() : std::string();
  });
  qor::runLabels(session, qor::readMergeOptions(session.workFolder));

  qor::fuzz::require(qor::testing::folderEntries(work) ==
                         std::vector<std::string>{"QorMerge.ini", "TumoTerm.ini", "qorprint.tmp"},
                     "the run writes only the files it names");
  qor::fuzz::require(qor::testing::readFile(work + "qorprint.tmp").rfind("DEVICE", 0) == 0,
                     "the spool starts with its device line");
  if (device != "P") {
    qor::fuzz::require(qor::readProfileValue(work + "QorMerge.ini", "MailMerge", "PriEti") == "1",
                       "PriEti is reset to 1");
  }
  return 0;
}
