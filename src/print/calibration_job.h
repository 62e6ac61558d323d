#ifndef QOR_PRINT_CALIBRATION_JOB_H_
#define QOR_PRINT_CALIBRATION_JOB_H_

#include <ostream>
#include <string>

#include "settings/session.h"

namespace qor {

// qorprint --calibrate: the calibration page of `device` (the terminal's Sortida when empty) as
// QORPRINT.INI sets the device up, printed on the device's CUPS destination, or for the screen
// "P" written as calibratge.pdf into the preview folder (`previewSetting` when not empty, else
// "preview\" in the work folder). Problems and what was done go to `err`. Returns the exit
// status: 0 when the page was printed or written, 1 otherwise.
int printCalibrationPage(const SessionEnvironment& session, const std::string& device,
                         const std::string& previewSetting, std::ostream& err);

}  // namespace qor

#endif  // QOR_PRINT_CALIBRATION_JOB_H_
