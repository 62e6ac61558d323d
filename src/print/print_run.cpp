#include "print/print_run.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/code_page.h"
#include "base/text.h"
#include "mail/mail_message.h"
#include "mail/mail_sender.h"
#include "mail/message_corrections.h"
#include "mail/outbox.h"
#include "paper/device_page.h"
#include "platform/error_text.h"
#include "platform/host_fs.h"
#include "platform/process.h"
#include "platform/replacing_file.h"
#include "print/cups_job.h"
#include "print/document_archive.h"
#include "print/document_digest.h"
#include "print/document_queue.h"
#include "print/print_job_parts.h"
#include "print/print_report.h"
#include "print/print_settings.h"
#include "render/pdf_writer.h"
#include "render/preview_files.h"
#include "render/text_rendering.h"
#include "spool/run_outcome.h"
#include "spool/spool_reader.h"

namespace qor {
namespace {

// Threads that write the print job at most: over 10,000 pages a second on this kind of machine,
// within the program's 32 MiB.
constexpr long kJobWriters = 6;
// In a run that mails, the mail waits for the job: its writers take more cores while it is
// drawn, and the workers that render the messages take them back once it is printed.
constexpr long kMailRunJobWriters = 12;

// A file of the work folder without a name (openUnnamedFile) that a job is written into and
// printed from through its descriptor: no other account can swap it for a link between the two,
// and it goes with the run, however the run ends.
class UnnamedFile {
 public:
  explicit UnnamedFile(const std::string& workFolder)
      : fd_(openUnnamedFile(hostPathForLookup(workFolder))) {}
  ~UnnamedFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  UnnamedFile(const UnnamedFile&) = delete;
  UnnamedFile& operator=(const UnnamedFile&) = delete;
  int fd() const { return fd_; }
  bool write(std::string_view bytes) {
    while (fd_ >= 0 && !bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return fd_ >= 0;
  }

 private:
  int fd_;
};

// Why the merge program's run must not be printed, or nothing when it may be.
std::optional<std::string> refusal(const std::string& variable) {
  const std::string tail = ": nothing is printed or mailed";
  std::optional<RunOutcome> outcome = parseRunOutcome(variable);
  if (!outcome) {
    return std::string(kRunOutcomeVariable) + " cannot be read (\"" + variable +
           "\"): start qorprint from the merge program or by hand without it" + tail;
  }
  if (outcome->busy) {
    const std::string holder = outcome->busyHolder > 0
                                   ? "process " + std::to_string(outcome->busyHolder)
                                   : std::string("another run");
    return holder +
           " of the merge program held the work folder for the whole wait, so this run did "
           "nothing; wait until that run's print program has ended (or end that process), then "
           "run the mailing again" +
           tail;
  }
  if (outcome->run == RunOutcome::Run::kNone) {
    return "the merge program made no run (Opcio of QorMerge.ini is neither C nor E, or the "
           "file cannot be read), so qorprint.tmp is an earlier run's spool; correct "
           "QorMerge.ini and run the mailing again" +
           tail;
  }
  if (outcome->spool == RunOutcome::Spool::kNone) {
    return "the merge program could not write the spool qorprint.tmp; make the work folder "
           "writable and run the mailing again" +
           tail;
  }
  if (outcome->spool == RunOutcome::Spool::kCut) {
    return "the merge program's spool qorprint.tmp was cut short by a failed write; free disk "
           "space (or raise the file size limit) and run the mailing again" +
           tail;
  }
  if (!outcome->correuWritten) {
    return "the merge program could not write Correu into QORPRINT.INI; make the file "
           "writable and run the mailing again" +
           tail;
  }
  return std::nullopt;
}

// True when no page holds a character that is not a blank.
bool isBlank(const std::vector<SpoolPage>& pages) {
  for (const SpoolPage& page : pages) {
    for (const std::vector<SpoolCell>& line : page.lines) {
      for (const SpoolCell& cell : line) {
        if (cell.byte != ' ') return false;
      }
    }
  }
  return true;
}

std::string counted(long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The job's name: what the job holds, the letters printed (not those mailed) or the labels, as
// the merge program's word tells the kind of run; the spool's name when there is no such word.
// With counts below 0, the kind alone.
std::string jobName(const std::string& variable, long documents, long pages) {
  std::optional<RunOutcome> outcome = parseRunOutcome(variable);
  if (variable.empty() || !outcome) return "qorprint: qorprint.tmp";
  const bool labels = outcome->run == RunOutcome::Run::kLabels;
  if (pages < 0) return labels ? "qorprint: labels" : "qorprint: letters";
  if (labels) {
    return "qorprint: labels, " + counted(outcome->labels, "label", "labels") + " on " +
           counted(pages, "sheet", "sheets");
  }
  return "qorprint: letters, " + counted(documents, "letter", "letters") + " on " +
         counted(pages, "page", "pages");
}

MailSettings mailSettings(const PrintSettings& settings, const Cp850ToUtf8& toUtf8) {
  MailSettings mail;
  mail.server = settings.server;
  mail.from = toUtf8.convert(settings.fromCp850);
  mail.bodyUtf8 = toUtf8.convert(settings.bodyCp850);
  for (const auto& [code, body] : settings.languageBodiesCp850) {
    mail.languageBodiesUtf8[code] = toUtf8.convert(body);
  }
  mail.repeatDays = settings.repeatDays;
  mail.perMinute = settings.perMinute;
  mail.perDay = settings.perDay;
  if (!settings.credentialsFile.empty()) {
    mail.credentialsFile = hostPathForLookup(settings.credentialsFile);
  }
  mail.connections = settings.connections;
  mail.plainText = settings.plainText;
  return mail;
}

// A moment as the day it fell on where the run is, "2026-12-20".
std::string localDate(long long seconds) {
  const time_t when = static_cast<time_t>(seconds);
  struct tm local;
  ::localtime_r(&when, &local);
  char text[16];
  ::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

void reportSending(const SendReport& sent, PrintReport* report) {
  for (const std::string& problem : sent.problems) report->problem("", problem);
  std::string line = "mail: " + std::to_string(sent.sent) + " sent, " +
                     std::to_string(sent.refused) + " refused, " + std::to_string(sent.pending) +
                     " pending";
  if (sent.unconfirmed > 0) line += ", " + std::to_string(sent.unconfirmed) + " unconfirmed";
  if (sent.dryRun > 0) line += ", " + std::to_string(sent.dryRun) + " written in a dry run";
  if (sent.repeats > 0) line += ", " + std::to_string(sent.repeats) + " repeated";
  report->line(line);
  if (sent.repeats > 0) {
    report->line(std::to_string(sent.repeats) +
                 " message(s) not sent: their recipients had the same pages already, the "
                 "first on " +
                 localDate(sent.firstRepeated) +
                 "; they wait in correu/repeticions: qorprint --resend --again sends them");
  }
  if (sent.dayLimitReached) {
    report->line("the day's messages ([Correu] PerDia) are all sent: the " +
                 std::to_string(sent.pending) +
                 " left wait in correu/pendents; qorprint --resend sends them from " +
                 localDate(sent.resumeAt) + " on");
  } else if (sent.pending > 0) {
    report->problem("", std::to_string(sent.pending) +
                            " message(s) wait in correu/pendents of the work folder: run "
                            "qorprint --resend once the mail server answers");
  }
  if (sent.refused > 0) {
    report->problem("", std::to_string(sent.refused) +
                            " message(s) refused by the server are in correu/rebutjats, each "
                            "with the server's reply beside it: correct the addresses");
  }
}

int resend(const SessionEnvironment& session, const ResendOptions& options, bool terminal,
           PrintReport* report) {
  Cp850ToUtf8 toUtf8;
  const PrintSettings settings = readPrintSettings(session.workFolder, session.rootFolder);
  Outbox outbox;
  std::string error;
  if (!outbox.open(session.workFolder, &error)) {
    report->problem(hostPathForLookup(session.workFolder), error);
    return 1;
  }
  MailSettings mail = mailSettings(settings, toUtf8);
  auto release = [&](MailState from, const char* what) {
    int released = 0;
    for (const std::string& name : outbox.list(from)) {
      released += outbox.move(name, from, MailState::kPending) ? 1 : 0;
    }
    outbox.syncFolder(MailState::kPending);
    report->line("released " + std::to_string(released) + " " + what + " message(s) from correu/" +
                 mailStateFolder(from));
  };
  if (!options.refusedMessage.empty()) {
    std::string name;
    MailState state;
    if (!findOutboxMessage(outbox, options.refusedMessage, {MailState::kRefused}, &name, &state,
                           &error) ||
        !readdressRefused(outbox, name, options.readdressTo, &error)) {
      report->problem("", error);
      return 1;
    }
    report->line(name + " goes to " + options.readdressTo + " in place of its refused address");
  }
  if (options.held) release(MailState::kHeld, "held");
  if (options.repeats) {
    release(MailState::kRepeat, "repeated");
    mail.sendRepeats = true;
  }
  const int waiting = static_cast<int>(outbox.count(MailState::kPending));
  SendReport sent = sendPending(outbox, mail, [&](int done) {
    report->progress(terminal,
                     std::to_string(done) + " of " + std::to_string(waiting) + " message(s) sent");
  });
  reportSending(sent, report);
  return report->problems() == 0 ? 0 : 1;
}

// One run over the spool: the pages to print into one PDF file, the documents to mail or
// archive to the workers, then the job to CUPS and the messages to the server.
class PrintRun {
 public:
  PrintRun(const SessionEnvironment& session, const EnvironmentLookup& env, bool terminal,
           PrintReport* report, const MailGate& gate, const std::function<void()>& committed)
      : session_(session),
        env_(env),
        terminal_(terminal),
        report_(report),
        gate_(gate),
        committed_(committed),
        settings_(readPrintSettings(session.workFolder, session.rootFolder)),
        archive_(session.rootFolder),
        spoolPath_(session.workFolder + "qorprint.tmp"),
        spoolName_(hostPathForLookup(spoolPath_)),
        profileName_(hostPathForLookup(session.workFolder + "QORPRINT.INI")) {}

  int run();

 private:
  bool prepare(const std::string& device);
  void readSpool(SpoolReader* reader);
  void dispatch(DocumentPages* current, DocumentQueue* queue);
  void layOut(const std::string& device, const SpoolPage& first);
  void workOn(DocumentPages& document);
  void workOnGuarded(DocumentPages& document);
  bool mailsDocument(const SpoolDocument& document) const;
  bool printsPage(const SpoolPage& page) const;
  long partPages() const;
  long jobWriters() const;
  static int cores() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }
  void beginJob();
  void settleJob();
  bool printJob();
  void withdrawMessages();
  const std::string& spoolDigest();
  bool spoolReadThrough();  // false, said once, when the spool could not be read through
  void printRefused(const std::vector<std::string>& refusedBefore,
                    const std::vector<std::string>* only);

  const SessionEnvironment& session_;
  const EnvironmentLookup& env_;
  const bool terminal_;
  PrintReport* report_;
  const MailGate& gate_;
  const std::function<void()>& committed_;
  const PrintSettings settings_;
  const DocumentArchive archive_;
  const std::string spoolPath_, spoolName_, profileName_;
  Cp850ToUtf8 toUtf8_;
  // Made here, on the run's thread, before any worker renders: fontconfig is asked once.
  PdfFontPool fonts_;

  bool screen_ = false;  // the device "P": the preview instead of a job
  std::string destination_;
  bool mail_ = false;
  bool hold_ = false;  // the check before mail found something: the messages are held
  std::string languages_;  // each document's language, as the merge program told them
  MailSettings mailSettings_;
  Outbox outbox_;
  // Sending begins once the job is printed, while the rest of the messages are still rendered:
  // from then on each message a worker adds is handed to it.
  std::unique_ptr<MailSending> sending_;
  std::atomic<bool> feeding_{false};
  std::atomic<bool> mailWithdrawn_{false};  // the job failed: no more messages are added
  std::atomic<int> sent_{0};                // messages sent so far, for the progress line
  std::atomic<bool> readingDone_{false};
  std::vector<std::string> refusedBefore_;  // rebutjats/ before this run sent anything
  // The digest of the spool's bytes, which the messages' keys come from. It is taken on a
  // thread of its own while the job is drawn, and waited for before the job is printed or a
  // message is named.
  struct SpoolDigest {
    std::string digest;
    int error = 0;  // errno when `digest` is empty
  };
  std::future<SpoolDigest> digestTask_;
  std::once_flag digestTaken_;
  SpoolDigest spoolDigest_;
  bool digestSaid_ = false;

  // The device's paper, from the spool's first page on; the job, the attachments and the archive
  // are all laid on it. Set before the first document goes to a worker and never changed after.
  PageLayout layout_;
  std::string device_;
  LayoutOverflow overflow_;  // what the pages hold beyond the paper

  const std::string jobPdf_ = session_.workFolder + "qorprint-job.pdf";
  std::unique_ptr<PrintJobParts> job_;
  bool jobBegun_ = false;
  bool jobSettled_ = false;  // the job was printed, or failed, and the mail then began or not
  bool jobFailed_ = false;
  bool jobPrintedBefore_ = false;  // by a run of this spool that stopped while it mailed
  long jobPages_ = -1;       // the pages the printed job holds, as its writers counted them
  std::string jobError_;
  int printedPages_ = 0;
  long pages_ = 0;
  int mailed_ = 0;
  int held_ = 0;
  int alreadyInOutbox_ = 0;
  std::mutex countsMutex_;
  int archived_ = 0;
  int withoutReference_ = 0;  // documents whose record names no archive reference (no DES0)
};

int PrintRun::run() {
  SpoolReader reader;
  if (!reader.open(spoolPath_)) {
    report_->problem(spoolName_,
                     "cannot read the spool: run the mailing from the merge program "
                     "first, or set QORTMP to the work folder that holds it");
    return 1;
  }
  auto digest = [path = spoolPath_] {
    SpoolDigest taken;
    taken.digest = fileDigest(path);
    taken.error = taken.digest.empty() ? errno : 0;
    return taken;
  };
  try {
    digestTask_ = std::async(std::launch::async, digest);
  } catch (const std::system_error&) {
    std::promise<SpoolDigest> done;
    done.set_value(digest());
    digestTask_ = done.get_future();
  }
  if (!prepare(reader.device())) return 1;
  if (mail_ && !screen_ && outbox_.isOpen()) {
    std::string note;
    jobPrintedBefore_ = readWholeFile(outbox_.root() + kPrintedJobNote, &note) &&
                        note == spoolDigest() + "\n";
  }
  readSpool(&reader);
  // The messages' names go to the disk once for all of them, not once each.
  if (outbox_.isOpen() && !outbox_.syncAdded()) {
    report_->problem(outbox_.folder(MailState::kPending),
                     std::string("cannot force the outbox to the disk: ") + errorText(errno) +
                         "; check the disk, as a power cut could lose the messages added");
  }
  if (alreadyInOutbox_ > 0) {
    report_->line(std::to_string(alreadyInOutbox_) +
                  " message(s) were already in the outbox from an earlier run of this spool");
  }
  if (held_ > 0) {
    report_->problem("", std::to_string(held_) +
                             " message(s) of this run are held in correu/retinguts and none of "
                             "them is sent: correct what is said above and run the mailing "
                             "again, or send them as they are with qorprint --resend --held");
  }
  if (!jobSettled_) {
    settleJob();
  } else if (jobPages_ > 0 && jobPages_ != printedPages_) {
    // Printed before the run had read the spool through, which then gave other pages.
    report_->problem(spoolName_,
                     "the spool changed while it was printed: check what the job printed");
  }
  if (jobFailed_) {
    withdrawMessages();
  } else if (mail_) {
    SendReport sent = sending_->finish();
    reportSending(sent, report_);
    // An address that needs SMTPUTF8 from a server without it is printed whatever the setting,
    // as an address that cannot be mailed is.
    if (!screen_ && (settings_.printRefused ? sent.refused > 0 : !sent.needSmtpUtf8.empty())) {
      printRefused(refusedBefore_, settings_.printRefused ? nullptr : &sent.needSmtpUtf8);
    }
  }
  if (settings_.archive) {
    std::string line = "archived " + std::to_string(archived_) + " document(s)";
    if (withoutReference_ > 0) {
      line += ", " + std::to_string(withoutReference_) +
              " without an archive reference (no DES0 in the record)";
    }
    report_->line(line);
  }
  return report_->problems() == 0 ? 0 : 1;
}

// Everything that can be checked before a page is rendered is checked here, so that a run that
// cannot be done whole prints and mails nothing.
bool PrintRun::prepare(const std::string& device) {
  bool ready = true;
  if (!toUtf8_.ready()) {
    report_->problem("",
                     "iconv cannot convert code page 850 on this host: install the C "
                     "library's character set modules (gconv)");
    return false;
  }
  if (!fonts_.ready()) {
    report_->problem("", fonts_.error() +
                             ": install the font of the PDFs (fonts-dejavu-core) and run qorprint "
                             "again; nothing printed or mailed");
    return false;
  }
  screen_ = trimBlanks(device) == "P";
  if (!screen_) {
    destination_ = printDestination(session_.workFolder, device);
    if (destination_.empty()) {
      report_->problem(spoolName_ + ":1",
                       "the spool names no device: set Sortida in TumoTerm.ini and run the "
                       "mailing again");
      ready = false;
    } else if (std::string error; !destinationKnown(destination_, &error)) {
      report_->problem(profileName_, error);
      ready = false;
    }
  }
  mail_ = settings_.mail;
  if (mail_) {
    mailSettings_ = mailSettings(settings_, toUtf8_);
    if (!plausibleMailAddress(senderAddress(mailSettings_.from))) {
      report_->problem(profileName_,
                       "the sender \"" + mailSettings_.from +
                           "\" is not a mail address: set Remitent in [Correu] and run "
                           "qorprint again");
      ready = false;
    }
    std::string error;
    if (!outbox_.open(session_.workFolder, &error)) {
      report_->problem(hostPathForLookup(session_.workFolder + "correu"),
                       error + ": make the work folder writable and run qorprint again");
      ready = false;
    }
    if (ready && gate_) {
      for (const Problem& finding : gate_()) {
        report_->problem(finding);
        hold_ = true;
      }
    }
    if (std::optional<RunOutcome> outcome = parseRunOutcome(env_(kRunOutcomeVariable))) {
      languages_ = outcome->languages;
    }
  }
  if (!ready) report_->line("nothing printed or mailed");
  return ready;
}

void PrintRun::readSpool(SpoolReader* reader) {
  if (screen_) {
    // The screen shows the spool as the preview does, by the same code.
    const PreviewResult preview = writePreviewFiles(session_, env_("QORPREVIEW"));
    if (preview.status != 0) {
      std::string shown;
      for (const std::string& problem : preview.problems) shown += "qorpreview: " + problem + "\n";
      if (preview.finished) shown += "qorpreview: " + previewSummary(preview) + "\n";
      report_->problem("", "the preview failed:\n" + shown);
    } else {
      report_->line("device P, the screen: qorpreview: " + previewSummary(preview));
    }
  }
  const bool documentsWanted = mail_ || settings_.archive;
  // The workers render on every core, and the connections that send meanwhile get a core the
  // moment the server answers.
  const bool sending = mail_ && !trimBlanks(mailSettings_.server).empty();
  // The job's writers draw beside the workers: together they take the cores there are.
  const int workers =
      screen_ ? settings_.workers
              : std::max(1, std::min(settings_.workers, cores() - static_cast<int>(jobWriters())));
  // What the job's writers leave in a run whose writers take more cores (kMailRunJobWriters).
  const int workersOnceJobPrinted =
      screen_
          ? workers
          : std::max(workers, std::min(settings_.workers, cores() - static_cast<int>(kJobWriters)));
  DocumentQueue queue(documentsWanted ? workers : 1,
                      [this, sending](DocumentPages& document) {
                        if (sending) yieldToOtherThreads();  // one call a document is cheap
                        workOnGuarded(document);
                      });
  DocumentPages current;
  SpoolPage page;
  for (;;) {
    for (Problem problem : reader->takeProblems()) {
      problem.file = spoolName_;
      problem.message += ": the page is printed without it";
      report_->problem(problem);
    }
    // The job is printed, and the mail begins, as soon as its writers are done.
    if (!jobSettled_ && mail_ && (screen_ || jobPrintedBefore_ || (jobBegun_ && job_->done()))) {
      settleJob();
      if (documentsWanted) queue.addWorkers(workersOnceJobPrinted - workers);
    }
    if (!reader->nextPage(&page)) break;
    if (++pages_ == 1) {
      layOut(reader->device(), page);
      if (!screen_ && !jobPrintedBefore_) beginJob();
    }
    // The screen's preview says for itself what falls off its paper.
    if (!screen_) {
      layout_.account(page.number, page.lines, [](const SpoolCell& c) { return c.byte == ' '; },
                      &overflow_);
    }
    const SpoolDocument& document = page.document;
    if (page.firstOfDocument || document.index != current.document.index) {
      dispatch(&current, &queue);
      current.document = document;
      current.mail = false;
      // A record without DES0 gives the root folder alone as its path: nothing to archive.
      const bool referenced = document.documentPath != session_.rootFolder;
      current.archive = settings_.archive && document.index >= 0 && referenced;
      if (settings_.archive && document.index >= 0 && !referenced) ++withoutReference_;
      if (mail_ && document.index >= 0 && isMailed(document)) {
        current.mail = mailsDocument(document);
        if (!current.mail) {
          const std::string address = toUtf8_.convert(trimBlanks(document.mailAddress));
          report_->problem(spoolName_ + ":" + std::to_string(document.sendLine),
                           "\"" + address +
                               "\" is not a plausible mail address: the document is printed "
                               "instead; correct DESMAIL in its record");
        }
      }
    }
    if (!screen_ && (!current.mail || settings_.printMailed)) {
      ++printedPages_;
    }
    if (current.mail || current.archive) current.pages.push_back(page);
    report_->progress(terminal_, std::to_string(pages_) + " page(s) read, " +
                                     std::to_string(queue.done()) + " document(s) rendered" +
                                     (sending_ ? ", " + std::to_string(sent_) + " sent" : ""));
  }
  for (Problem problem : reader->takeProblems()) {
    problem.file = spoolName_;
    report_->problem(problem);
  }
  if (reader->readFailed()) {
    report_->problem(spoolName_ + ":" + std::to_string(reader->linesRead() + 1),
                     "read error: the pages after it are left out");
  }
  dispatch(&current, &queue);
  queue.finish();
  readingDone_ = true;
  // Every message is written: a run that stops from here on leaves nothing to write.
  if (jobSettled_ && !jobFailed_ && mail_ && !screen_) {
    removeHostFile(outbox_.root() + kPrintedJobNote);
  }
  if (overflow_.cells > 0) {
    report_->problem(spoolName_, layout_.describe(overflow_, device_) +
                                     "; what fits is printed, mailed and archived");
  }
}

// A label run's sheets are known by their first page.
void PrintRun::layOut(const std::string& device, const SpoolPage& first) {
  device_ = trimBlanks(device);
  std::vector<Problem> problems;
  layout_ = devicePageLayout(session_.workFolder, device_, first.labelSheet, &problems);
  // The screen's preview has said these already.
  if (screen_) return;
  for (const Problem& problem : problems) {
    if (problem.severity == Severity::kError) {
      report_->problem(problem);
    } else {
      report_->line(formatProblem("", problem));
    }
  }
}

// Whether the document goes as a message; its address is reported where it is read.
bool PrintRun::mailsDocument(const SpoolDocument& document) const {
  if (!mail_ || document.index < 0 || !isMailed(document)) return false;
  const std::string address = toUtf8_.convert(trimBlanks(document.mailAddress));
  return plausibleMailAddress(address, AddressCharacters::kInternational);
}

// Called by the job's writers on their threads: it reads only what prepare() set.
bool PrintRun::printsPage(const SpoolPage& page) const {
  return !mailsDocument(page.document) || settings_.printMailed;
}

long PrintRun::partPages() const {
  return mail_ ? PrintJobParts::kMailRunPartPages : PrintJobParts::kPartPages;
}

// About 2 KB of spool a page: a writer for each part the spool may give, one a core at most,
// and at most kJobWriters (kMailRunJobWriters in a run that mails).
long PrintRun::jobWriters() const {
  struct stat spool;
  const long long bytes = ::stat(spoolName_.c_str(), &spool) == 0 ? spool.st_size : 0;
  const long parts = static_cast<long>(bytes / (2048 * partPages())) + 1;
  return std::min<long>({parts, mail_ ? kMailRunJobWriters : kJobWriters, cores()});
}

// The job's writers read the spool on their own from here on; the layout is known by now.
void PrintRun::beginJob() {
  jobBegun_ = true;
  // The counts are known only at the end: the file's title names the kind of run.
  job_ = std::make_unique<PrintJobParts>(
      toUtf8_, fonts_, spoolPath_, session_.workFolder, layout_,
      jobName(env_(kRunOutcomeVariable), -1, -1), static_cast<int>(jobWriters()), partPages(),
      [this](const SpoolPage& page) { return printsPage(page); });
  job_->start();
}

// Prints the job, once its writers are done; then, unless it failed, the mail may go: the
// sending begins with what is pending and takes each message added from then on.
void PrintRun::settleJob() {
  jobSettled_ = true;
  // A spool that cannot be read through is not printed or mailed, however far it was drawn.
  if (!spoolReadThrough()) {
    jobFailed_ = true;
    mailWithdrawn_ = true;
    return;
  }
  if (jobPrintedBefore_) {
    report_->line("the print job of this spool was printed by an earlier run, which stopped "
                  "before it had written every message: it is not printed again");
  } else if (!screen_ && !printJob()) {
    jobFailed_ = true;
    mailWithdrawn_ = true;
    return;
  }
  if (!mail_) return;
  if (!screen_ && !readingDone_) {
    ReplacingFile note;
    if (!note.openHost(outbox_.root() + kPrintedJobNote, 0600) ||
        (note.write(spoolDigest() + "\n"), !note.commit())) {
      report_->problem(outbox_.root() + kPrintedJobNote,
                       "cannot note that the job is printed (" + note.error() +
                           "): should the run stop before its end, the next run prints it again");
    }
  }
  if (committed_) committed_();
  refusedBefore_ = outbox_.list(MailState::kRefused);
  sending_ = std::make_unique<MailSending>(outbox_, mailSettings_, [this](int done) {
    sent_ = done;
    if (readingDone_) report_->progress(terminal_, std::to_string(done) + " message(s) sent");
  });
  // Before the sending lists pendents/: a message is then either listed or handed over.
  feeding_ = true;
  sending_->start();
  // From here on what is added is handed over as it comes; a list of it would only grow.
  outbox_.stopKeepingAdded();
}

void PrintRun::dispatch(DocumentPages* current, DocumentQueue* queue) {
  if (!current->pages.empty()) queue->add(std::move(*current));
  *current = DocumentPages();
}

// A document a worker cannot finish (out of memory, say) is reported and left out; the other
// documents go on.
void PrintRun::workOnGuarded(DocumentPages& document) {
  try {
    workOn(document);
  } catch (const std::exception& e) {
    report_->problem(spoolName_ + ":" + std::to_string(document.document.sendLine),
                     std::string("cannot render the document: ") + e.what() +
                         "; the document is neither mailed nor archived");
  }
}

void PrintRun::workOn(DocumentPages& document) {
  const std::string where = spoolName_ + ":" + std::to_string(document.document.sendLine);
  std::string pdf;
  std::string error;
  PdfWriter writer(toUtf8_, fonts_);
  writer.setTitle(toUtf8_.convert(document.document.description));
  writer.setCreator("qorprint");
  writer.setLayout(layout_);
  if (!writer.beginMemory(&pdf, &error)) {
    report_->problem(where, "cannot render the document: " + error);
    return;
  }
  for (const SpoolPage& page : document.pages) writer.addPage(page);
  if (!writer.finish(&error)) {
    report_->problem(where, "cannot render the document: " + error);
    return;
  }
  if (document.archive) {
    std::string problem;
    if (archive_.store(document.document.documentPath, pdf, &problem)) {
      std::lock_guard<std::mutex> lock(countsMutex_);
      ++archived_;
    } else {
      report_->problem(where, problem);
    }
  }
  if (document.mail && !mailWithdrawn_) {
    MailDocument message;
    message.addressCp850 = trimBlanks(document.document.mailAddress);
    message.descriptionCp850 = document.document.description;
    const std::string archived = archive_.archivePath(document.document.documentPath);
    if (!archived.empty()) {
      message.attachmentName =
          toUtf8_.convert(lastPathName(document.document.documentPath)) + ".pdf";
    }
    message.pdf = std::move(pdf);
    if (spoolDigest().empty()) return;  // settleJob says why and takes the run's messages back
    // The same document of the same spool always has the same key, so no re-run adds it twice.
    message.key = messageKey(spoolDigest(), document.document.index);
    message.pagesDigest = documentDigest(document.pages);
    message.archivePath = toUtf8_.convert(archived);
    const size_t index = static_cast<size_t>(document.document.index);
    if (index < languages_.size()) message.language = documentLanguageCode(languages_[index]);
    // A letter with no text on any page is never mailed as it is: its message is held.
    const bool empty = isBlank(document.pages);
    if (empty) {
      report_->problem(where, "the letter to " + toUtf8_.convert(message.addressCp850) +
                                  " has no text on any page: its message is held in "
                                  "correu/retinguts; correct the template and run the mailing "
                                  "again");
    }
    // Workers add at once, so that the disk's flushes of their messages overlap.
    bool already = false;
    const bool held = hold_ || empty;
    const MailState into = held ? MailState::kHeld : MailState::kPending;
    if (outbox_.add(message, mailSettings_, &error, &already, into)) {
      // Added before the sending began, it is among the names the sending lists first.
      if (!already && !held && feeding_) sending_->add(message.key + ".eml");
      std::lock_guard<std::mutex> lock(countsMutex_);
      ++(already ? alreadyInOutbox_ : held ? held_ : mailed_);
    } else {
      report_->problem(where, "the message cannot be written into the outbox: " + error +
                                  "; the document is neither mailed nor printed");
    }
  }
}

bool PrintRun::printJob() {
  std::vector<int> parts;
  const bool written = jobBegun_ && job_->finish(&parts, &jobError_);
  // Each writer read the spool for itself: one that read other pages read another file.
  if (written && (job_->pages() < 0 || (readingDone_ && job_->pages() != printedPages_))) {
    jobError_ = "the spool qorprint.tmp changed while it was printed";
    parts.clear();
  }
  if (written && job_->pages() == 0) {
    report_->line("no pages to print");
    jobPages_ = 0;
    job_.reset();
    return true;
  }
  if (jobBegun_ && parts.empty()) {
    report_->problem(hostPathForLookup(jobPdf_),
                     "cannot write the print job's PDF (" + jobError_ +
                         "): free disk space or raise the file size limit, then run qorprint "
                         "again; nothing was printed or mailed");
    return false;
  }
  if (!jobBegun_) {
    report_->line("no pages to print");
    return true;
  }
  PrintJobResult result;
  std::string error;
  jobPages_ = job_->pages();
  bool printed = printPdfDescriptors(
      destination_, jobName(env_(kRunOutcomeVariable), job_->documents(), jobPages_), parts,
      &result, &error);
  job_.reset();
  if (!printed) {
    report_->problem("", error + "; nothing was printed or mailed: run qorprint again");
    return false;
  }
  report_->line("printed " + std::to_string(jobPages_) + " page(s) on " + result.destination +
                ", job " + std::to_string(result.jobId));
  if (result.queueStopped) {
    report_->problem(
        "", "the queue " + result.destination + " is stopped: job " + std::to_string(result.jobId) +
                " waits in it until the queue is started (cupsenable " + result.destination + ")");
  }
  return true;
}

// ImprimirRebutjats=S: the documents of this spool that the server refused in this run are
// printed from the spool as one job of their own, and their messages move to impresos/, so
// that each is printed once.
// `only`, when given, names the refused messages to print; the others stay in rebutjats/.
void PrintRun::printRefused(const std::vector<std::string>& refusedBefore,
                            const std::vector<std::string>* only) {
  const std::string prefix =
      messageKey(spoolDigest(), 0).substr(0, messageKey(spoolDigest(), 0).size() - 6);
  std::map<int, std::string> refused;  // document index -> message name
  for (const std::string& name : outbox_.list(MailState::kRefused)) {
    if (std::binary_search(refusedBefore.begin(), refusedBefore.end(), name)) continue;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    if (only != nullptr && std::find(only->begin(), only->end(), name) == only->end()) continue;
    refused[std::atoi(name.c_str() + prefix.size())] = name;
  }
  if (refused.empty()) return;
  SpoolReader reader;
  if (!reader.open(spoolPath_)) {
    report_->problem(spoolName_,
                     "cannot read the spool again: the refused letters are not printed");
    return;
  }
  const std::string pdfPath = session_.workFolder + "qorprint-refused.pdf";  // in messages only
  UnnamedFile pdfFile(session_.workFolder);
  PdfWriter job(toUtf8_, fonts_);
  job.setTitle("qorprint: refused letters");
  job.setCreator("qorprint");
  job.setLayout(layout_);
  std::string error;
  if (!job.beginDescriptor(pdfFile.fd(), &error)) {
    report_->problem(hostPathForLookup(pdfPath), error);
    return;
  }
  long pages = 0;
  SpoolPage page;
  while (reader.nextPage(&page)) {
    if (refused.count(page.document.index) == 0) continue;
    job.addPage(page);
    ++pages;
  }
  PrintJobResult result;
  const std::string jobTitle = "qorprint: refused letters, " +
                               counted(static_cast<long>(refused.size()), "letter", "letters") +
                               " on " + counted(pages, "page", "pages");
  const bool printed =
      job.finish(&error) &&
      printPdfDescriptor(destination_, jobTitle, pdfFile.fd(), &result, &error);
  if (!printed) {
    report_->problem("", error + "; the refused letters were not printed: qorprint --print "
                             "prints them from correu/rebutjats");
    return;
  }
  for (const auto& [index, name] : refused) {
    outbox_.move(name, MailState::kRefused, MailState::kPrinted);
  }
  report_->line("printed the " + counted(static_cast<long>(refused.size()), "letter", "letters") +
                " the server refused on " + result.destination + ", job " +
                std::to_string(result.jobId) + "; their messages are kept in correu/impresos");
}

// A run whose job could not be printed mails nothing either, so that running it again does
// the whole of it once.
const std::string& PrintRun::spoolDigest() {
  std::call_once(digestTaken_, [this] { spoolDigest_ = digestTask_.get(); });
  return spoolDigest_.digest;
}

bool PrintRun::spoolReadThrough() {
  if (!spoolDigest().empty()) return true;
  if (!digestSaid_) {
    digestSaid_ = true;
    report_->problem(spoolName_, "cannot read the spool through: " +
                                     errorText(spoolDigest_.error) +
                                     "; check the work folder, then run qorprint again");
  }
  return false;
}

void PrintRun::withdrawMessages() {
  if (!mail_) return;
  outbox_.forEachAdded([this](const std::string& name) {
    removeHostFile(outbox_.path(MailState::kPending, name));
    removeHostFile(outbox_.path(MailState::kHeld, name));
  });
}

}  // namespace

int resendOutbox(const SessionEnvironment& session, const ResendOptions& options, bool terminal,
                 std::ostream& err) {
  PrintReport report(err);
  return resend(session, options, terminal, &report);
}

int printMessages(const SessionEnvironment& session, const std::vector<std::string>& messages,
                  std::ostream& err) {
  PrintReport report(err);
  Outbox outbox;
  std::string error;
  if (!outbox.open(session.workFolder, &error)) {
    report.problem(hostPathForLookup(session.workFolder), error);
    return 1;
  }
  const std::string destination = printDestination(session.workFolder, session.Sortida);
  if (destination.empty() || !destinationKnown(destination, &error)) {
    report.problem(hostPathForLookup(session.workFolder + "TumoTerm.ini"),
                   destination.empty() ? "no output device: set Sortida in [Sistema]" : error);
    return 1;
  }
  const std::string pdfPath = session.workFolder + "qorprint-document.pdf";  // in messages only
  for (const std::string& given : messages) {
    std::string name;
    MailState state;
    std::string message, pdf;
    if (!findOutboxMessage(outbox, given, {MailState::kRefused, MailState::kHeld}, &name,
                           &state, &error)) {
      report.problem("", error);
      continue;
    }
    const std::string path = outbox.path(state, name);
    if (!outbox.read(state, name, &message, &error)) {
      report.problem("", error);
      continue;
    }
    if (!attachedPdf(message, &pdf)) {
      report.problem(path, "holds no readable document: it cannot be printed");
      continue;
    }
    UnnamedFile file(session.workFolder);
    if (!file.write(pdf)) {
      report.problem(hostPathForLookup(pdfPath),
                     "cannot write the document's PDF: " + errorText(errno) +
                         "; free disk space or raise the file size limit");
      continue;
    }
    PrintJobResult result;
    error.clear();
    if (!printPdfDescriptor(destination, "qorprint: " + name, file.fd(), &result, &error)) {
      report.problem(path, error + "; it was not printed");
      continue;
    }
    // Printed once: it leaves the folders a document is printed from.
    outbox.move(name, state, MailState::kPrinted);
    report.line("printed " + name + " on " + result.destination + ", job " +
                std::to_string(result.jobId) + "; it is kept in correu/impresos");
  }
  return report.problems() == 0 ? 0 : 1;
}

int printSpool(const SessionEnvironment& session, const EnvironmentLookup& env, bool terminal,
               std::ostream& err, const MailGate& gate, const std::function<void()>& committed) {
  PrintReport report(err);
  const std::string variable = env(kRunOutcomeVariable);
  if (!variable.empty()) {
    if (std::optional<std::string> why = refusal(variable)) {
      report.problem(hostPathForLookup(session.workFolder + "qorprint.tmp"), *why);
      return 1;
    }
    const std::optional<RunOutcome> outcome = parseRunOutcome(variable);
    if (outcome && outcome->overlong > 0) {
      report.warning(hostPathForLookup(session.workFolder + "qorprint.tmp"),
                     overlongWarning(*outcome));
    }
  }
  return PrintRun(session, env, terminal, &report, gate, committed).run();
}

}  // namespace qor
