/*
 * Makes the preview of one spool in a single pass. Pages go from the SpoolReader to the text, PDF
 * and mail list writers one at a time, and the files are finished after the reader has stopped. A
 * writer that cannot begin is passed over while the others go on. Problems are collected in the
 * result as they are met, and its status rises from 0 to 1 or 2 without going back.
 */
#include "render/preview_files.h"

#include <algorithm>

#include "base/code_page.h"
#include "base/text.h"
#include "platform/confined_path.h"
#include "platform/host_fs.h"
#include "paper/device_page.h"
#include "render/pdf_writer.h"
#include "render/text_rendering.h"
#include "settings/profile_file.h"
#include "spool/spool_reader.h"

namespace qor {

// The early returns (no conversion table, no readable spool, no preview folder) leave `finished`
// false. A single file that fails does not: it sets status 2 and the remaining files are still
// tried.
PreviewResult writePreviewFiles(const SessionEnvironment& session,
                                const std::string& folderSetting) {
  PreviewResult result;
  const std::string spoolPath = session.workFolder + "qorprint.tmp";
  const std::string spoolName = hostPathForLookup(spoolPath);

  Cp850ToUtf8 toUtf8;
  if (!toUtf8.ready()) {
    result.problems.push_back("iconv cannot convert code page 850 on this host");
    result.status = 2;
    return result;
  }

  SpoolReader reader;
  if (!reader.open(spoolPath)) {
    result.problems.push_back("cannot read the spool " + spoolName);
    result.status = 2;
    return result;
  }

  // The work folder's preview\ is opened without following a link in its place; a folder the
  // person names in QORPREVIEW is theirs and taken as named.
  const std::string folder =
      folderSetting.empty() ? session.workFolder + "preview\\" : normaliseFolder(folderSetting);
  result.folderName = hostPathForLookup(folder);
  ConfinedFolder previewFolder;
  std::string folderError;
  // The default folder is opened below the work folder and made if need be; a named one is made
  // first and then opened itself, hence the empty name and no create.
  const bool folderMade =
      folderSetting.empty()
          ? previewFolder.open(session.workFolder, "preview", /*create=*/true, &folderError)
          : createFolder(folder) && previewFolder.open(folder, "", false, &folderError);
  result.mail =
      readProfileValue(session.workFolder + "QORPRINT.INI", "Opcions", "Correu") == "S";

  std::string textError;
  std::string pdfError;
  std::string mailError;
  TextWriter text(toUtf8);
  PdfFontPool fonts;
  PdfWriter pdf(toUtf8, fonts);
  MailListWriter mailList(toUtf8);
  // The text file begins before the first page is read, so a spool without pages still replaces
  // it, with an empty one.
  bool textOk = folderMade && text.beginFile(previewFolder, "qorprint.txt", &textError);
  bool pdfOk = true;
  bool pdfBegun = false;
  bool mailOk =
      folderMade && result.mail && mailList.beginFile(previewFolder, "correu.txt", &mailError);
  // Documents without pages do not pass through the loop below; the reader hands them over here,
  // between pages, because the list needs everything in spool order.
  reader.setPagelessDocumentHandler([&](const SpoolDocument& document) {
    if (mailOk) mailList.addPagelessDocument(document);
  });

  // Sets status 1 outright, so it must not run after something has set 2; the last call stands
  // just before the read failure check for that reason.
  auto takeProblems = [&]() {
    for (const Problem& problem : reader.takeProblems()) {
      result.problems.push_back(spoolName + ":" + std::to_string(problem.line) + ": " +
                                problem.message);
      result.status = 1;
    }
  };
  SpoolPage page;
  for (;;) {
    takeProblems();
    if (!reader.nextPage(&page)) break;
    // The layout is chosen once, from the first page and the device known by then, and holds for
    // the whole run.
    if (result.pages++ == 0) {
      // The device's paper, as the print program lays it: a label run's first page is a sheet.
      std::vector<Problem> problems;
      const PageLayout layout =
          devicePageLayout(session.workFolder, reader.device(), page.labelSheet, &problems);
      for (const Problem& problem : problems) {
        result.problems.push_back(formatProblem("", problem));
        result.status = std::max(result.status, 1);
      }
      text.setLayout(layout);
      pdf.setLayout(layout);
    }
    // Without a folder the loop still reads on, so that the page count and the spool's problems
    // are complete.
    if (!folderMade) continue;
    if (textOk) text.addPage(page);
    // The PDF waits for the first page because its layout must be set before begin.
    if (!pdfBegun && pdfOk) {
      pdfBegun = true;
      pdfOk = pdf.beginFile(previewFolder, "qorprint.pdf", &pdfError);
    }
    if (pdfOk) pdf.addPage(page);
    if (mailOk) mailList.addPage(page);
  }
  // Picks up what the last nextPage, the one that returned false, has found.
  takeProblems();
  if (reader.readFailed()) {
    // The failure lies on the line after the last one read: with 120 lines read, it is reported at
    // 121.
    result.problems.push_back(spoolName + ":" + std::to_string(reader.linesRead() + 1) +
                              ": read error");
    result.status = 2;
  }
  if (!folderMade) {
    // A refusal over a symbolic link keeps its own message, which says more than the general one.
    result.problems.push_back(folderError.find("symbolic link") != std::string::npos
                                  ? folderError
                                  : "cannot create the preview folder " + result.folderName);
    result.status = 2;
    return result;
  }

  if (pdf.overflow().cells > 0) {
    result.problems.push_back(spoolName + ": " +
                              pdf.layout().describe(pdf.overflow(), trimBlanks(reader.device())));
    // max keeps the 2 of a read error from being lowered to 1.
    result.status = std::max(result.status, 1);
  }

  auto failed = [&](const std::string& name, const std::string& why) {
    result.problems.push_back(previewFolder.hostPath() + name + ": " + why);
    result.status = 2;
  };
  if (!textOk || !text.finish(&textError)) failed("qorprint.txt", "cannot write the file");
  if (!pdfBegun) {
    // No page came, so no PDF was begun; one from an earlier run would pass for this spool's.
    previewFolder.removeFile("qorprint.pdf");
  } else if (!pdfOk || !pdf.finish(&pdfError)) {
    failed("qorprint.pdf", pdfError);
  }
  if (!result.mail) {
    previewFolder.removeFile("correu.txt");
  } else if (!mailOk || !mailList.finish(&mailError)) {
    failed("correu.txt", "cannot write the file");
  }
  // Taken after finish, which may still add the last document to the count.
  result.toMail = mailList.mailedCount();
  result.finished = true;
  return result;
}

std::string previewSummary(const PreviewResult& result) {
  std::string line = std::to_string(result.pages) + " page(s)";
  if (result.mail) line += ", " + std::to_string(result.toMail) + " document(s) to mail";
  return line + ", in " + result.folderName;
}

}  // namespace qor
