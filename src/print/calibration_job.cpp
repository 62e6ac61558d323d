/*
 * Draws one device's calibration page and turns each outcome into report lines and an exit status.
 * The name is settled first, then the layout. Device P ends with a PDF kept in the preview folder,
 * while another name goes through a PDF in the work folder that is sent to CUPS and then removed.
 * One PrintReport collects the problems from start to end, and its count decides the status once
 * the page is out.
 */
#include "print/calibration_job.h"

#include <vector>

#include "base/text.h"
#include "paper/device_page.h"
#include "platform/host_fs.h"
#include "print/cups_job.h"
#include "print/print_report.h"
#include "print/print_settings.h"
#include "render/calibration_page.h"

namespace qor {

int printCalibrationPage(const SessionEnvironment& session, const std::string& device,
                         const std::string& previewSetting, std::ostream& err) {
  PrintReport report(err);
  // The choice comes before the trimming, so a device given as blanks only does not fall back to
  // Sortida: it becomes empty and is refused below.
  const std::string name = trimBlanks(device.empty() ? session.Sortida : device);
  if (name.empty()) {
    report.problem("", "no device to calibrate: name it (qorprint --calibrate L1) or set Sortida "
                       "in TumoTerm.ini");
    return 1;
  }
  std::vector<Problem> problems;
  // An error in the set-up does not stop the page: it is still drawn with the layout returned
  // here.
  const PageLayout layout = calibrationLayout(session.workFolder, name, &problems);
  for (const Problem& problem : problems) {
    if (problem.severity == Severity::kError) {
      report.problem(problem);
    } else {
      report.line(formatProblem("", problem));
    }
  }
  std::string error;
  CalibrationFonts fonts;
  if (name == "P") {
    const std::string folder = previewSetting.empty() ? session.workFolder + "preview\\"
                                                      : normaliseFolder(previewSetting);
    const std::string path = folder + "calibratge.pdf";
    // When createFolder fails, the page is not attempted and error stays empty, which is how the
    // message below tells the two failures apart.
    if (!createFolder(folder) || !writeCalibrationPage(layout, name, path, fonts, &error)) {
      report.problem(hostPathForLookup(path),
                     (error.empty() ? "cannot create the preview folder" : error) +
                         ": make the folder writable and run qorprint --calibrate again");
      return 1;
    }
    report.line("the calibration page of device P is " + hostPathForLookup(path));
    return report.problems() == 0 ? 0 : 1;
  }
  // The destination is checked before the page is drawn, so an unknown queue leaves no file to
  // remove.
  const std::string destination = printDestination(session.workFolder, name);
  if (!destinationKnown(destination, &error)) {
    report.problem(hostPathForLookup(session.workFolder + "QORPRINT.INI"), error);
    return 1;
  }
  const std::string path = session.workFolder + "qorprint-calibratge.pdf";
  if (!writeCalibrationPage(layout, name, path, fonts, &error)) {
    report.problem(hostPathForLookup(path),
                   error + ": free disk space or make the work folder writable, then run "
                           "qorprint --calibrate again");
    return 1;
  }
  PrintJobResult result;
  const bool printed = printPdfFile(destination, "qorprint: calibration page of " + name,
                                    hostPathForLookup(path), &result, &error);
  // Removed before the outcome is looked at, so a failed job leaves no PDF behind either. CUPS was
  // sent the bytes, not the path.
  removeFile(path);
  if (!printed) {
    report.problem("", error + "; run qorprint --calibrate again");
    return 1;
  }
  report.line("printed the calibration page of device " + name + " on " + result.destination +
              ", job " + std::to_string(result.jobId));
  if (result.queueStopped) {
    report.problem("", "the queue " + result.destination + " is stopped: the page waits in it "
                       "until the queue is started (cupsenable " + result.destination + ")");
  }
  return report.problems() == 0 ? 0 : 1;
}

}  // namespace qor
