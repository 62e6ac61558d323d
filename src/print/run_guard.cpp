#include "print/run_guard.h"

#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <set>
#include <utility>

#include "mail/outbox.h"
#include "platform/error_text.h"
#include "platform/host_fs.h"
#include "platform/replacing_file.h"
#include "print/document_archive.h"
#include "print/print_report.h"
#include "print/print_run.h"
#include "print/print_settings.h"
#include "spool/spool_reader.h"

namespace qor {
namespace {

// The child's status when an exception left the run: it is finished here as a crash is.
constexpr int kEscaped = 70;

constexpr MailState kAddedInto[] = {MailState::kPending, MailState::kHeld};

bool isFolder(const std::string& hostPath) {
  struct stat st;
  return ::stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string folderOf(const std::string& hostPath) {
  const size_t slash = hostPath.rfind('/');
  return slash == std::string::npos ? "" : hostPath.substr(0, slash + 1);
}

std::string nameOf(const std::string& hostPath) {
  const size_t slash = hostPath.rfind('/');
  return slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
}

// The messages in the folders a run adds into, with their folder's state.
std::set<std::pair<MailState, std::string>> addedMessages(const Outbox& outbox) {
  std::set<std::pair<MailState, std::string>> names;
  if (!outbox.isOpen()) return names;
  for (MailState state : kAddedInto) {
    for (const std::string& name : outbox.list(state)) names.insert({state, name});
  }
  return names;
}

std::string signalText(int signal) {
  const char* text = ::strsignal(signal);  // this process has no other thread
  return "signal " + std::to_string(signal) + (text != nullptr ? std::string(" (") + text + ")" : "");
}

// What the run was writing when it ended: the temporary files ReplacingFile leaves when its
// process goes first, and the job's PDF, which is the run's alone.
int removeTemporaries(const GuardedRun& guarded, Outbox* outbox) {
  const SessionEnvironment& session = guarded.session;
  const std::string job = hostPathForLookup(session.workFolder + "qorprint-job.pdf");
  int removed = removeLeftTemporaries(folderOf(job), nameOf(job));
  removed += removeHostFile(job) ? 1 : 0;
  const std::string preview =
      hostPathForLookup(guarded.previewSetting.empty() ? session.workFolder + "preview\\"
                                                       : normaliseFolder(guarded.previewSetting));
  const std::string previewFolder = preview.empty() || preview.back() == '/' ? preview : preview + "/";
  for (const char* name : {"qorprint.pdf", "qorprint.txt", "correu.txt"}) {
    removed += removeLeftTemporaries(previewFolder, name);
  }
  if (outbox->isOpen()) {
    for (MailState state : {MailState::kPending, MailState::kSending, MailState::kUnconfirmed,
                            MailState::kSent, MailState::kRefused, MailState::kDryRun,
                            MailState::kHeld, MailState::kRepeat}) {
      removed += removeLeftTemporaries(outbox->folder(state), "");
    }
  }
  // The archive's: beside each of the spool's documents, under its own name only, since other
  // runs may be archiving other documents into the same folders.
  if (readPrintSettings(session.workFolder, session.rootFolder).archive) {
    const DocumentArchive archive(session.rootFolder);
    SpoolReader reader;
    SpoolPage page;
    if (reader.open(session.workFolder + "qorprint.tmp")) {
      while (reader.nextPage(&page)) {
        if (!page.firstOfDocument || page.document.index < 0) continue;
        const std::string path = archive.archivePath(page.document.documentPath);
        if (path.empty()) continue;
        const std::string host = hostPathForLookup(path);
        removed += removeLeftTemporaries(folderOf(host), nameOf(host));
      }
    }
  }
  return removed;
}

}  // namespace

int runGuarded(const GuardedRun& guarded, std::ostream& err,
               const std::function<int(const RunCommitted& committed)>& run) {
  const SessionEnvironment& session = guarded.session;
  const std::string correu = hostPathForLookup(session.workFolder + "correu");
  Outbox outbox;
  std::string error;
  // Opened only when there is one, so that a run that mails nothing makes none.
  if (isFolder(correu)) outbox.open(session.workFolder, &error);
  const std::set<std::pair<MailState, std::string>> before = addedMessages(outbox);

  // Closed on exec, so that no program the run starts keeps the guard waiting for its end.
  int committedPipe[2];
  if (::pipe(committedPipe) != 0) return run([] {});
  ::fcntl(committedPipe[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(committedPipe[1], F_SETFD, FD_CLOEXEC);
  std::cout.flush();
  err.flush();
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(committedPipe[0]);
    ::close(committedPipe[1]);
    return run([] {});
  }
  if (child == 0) {
    ::close(committedPipe[0]);
#ifdef __linux__
    // A guard that is killed takes its run with it, as a run without a guard would go.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(1);
#endif
    const int fd = committedPipe[1];
    if (guarded.committedFromStart) (void)!::write(fd, "c", 1);
    int status = kEscaped;
    try {
      status = run([fd] { (void)!::write(fd, "c", 1); });
    } catch (const std::exception& e) {
      err << "qorprint: error: " << e.what() << "\n";
    } catch (...) {
      err << "qorprint: error: unexpected failure\n";
    }
    std::cout.flush();
    err.flush();
    ::_exit(status);
  }
  ::close(committedPipe[1]);
  // The terminal's interrupt reaches the run too; this process stays to finish it.
  struct sigaction ignore = {}, oldInt = {}, oldQuit = {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGINT, &ignore, &oldInt);
  ::sigaction(SIGQUIT, &ignore, &oldQuit);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  bool committed = false;
  char byte;
  while (::read(committedPipe[0], &byte, 1) == 1) committed = true;
  ::close(committedPipe[0]);
  ::sigaction(SIGINT, &oldInt, nullptr);
  ::sigaction(SIGQUIT, &oldQuit, nullptr);
  if (WIFEXITED(status) && WEXITSTATUS(status) != kEscaped) return WEXITSTATUS(status);

  PrintReport report(err);
  const std::string how =
      WIFSIGNALED(status) ? signalText(WTERMSIG(status)) : std::string("an unexpected failure");
  if (!outbox.isOpen() && isFolder(correu)) outbox.open(session.workFolder, &error);
  const int removed = removeTemporaries(guarded, &outbox);
  if (!committed) {
    int withdrawn = 0;
    for (const auto& [state, name] : addedMessages(outbox)) {
      if (before.count({state, name}) == 0) {
        withdrawn += removeHostFile(outbox.path(state, name)) ? 1 : 0;
      }
    }
    report.problem("", "the run stopped early, ended by " + how +
                           ": nothing was printed or mailed; " + std::to_string(withdrawn) +
                           " message(s) it had written were taken back out of the outbox and " +
                           std::to_string(removed) +
                           " unfinished file(s) removed: run qorprint again");
  } else {
    // Those it was handing to the server never reached it whole: pending again, as the next
    // sending run would make them.
    int waiting = 0;
    if (outbox.isOpen()) {
      for (const std::string& name : outbox.list(MailState::kSending)) {
        outbox.move(name, MailState::kSending, MailState::kPending);
      }
      outbox.syncFolder(MailState::kPending);
      waiting = static_cast<int>(outbox.count(MailState::kPending));
    }
    // The run notes a printed job until it has written every message.
    const bool unwritten =
        outbox.isOpen() && ::access((outbox.root() + kPrintedJobNote).c_str(), F_OK) == 0;
    report.problem("", "the run stopped while it was mailing, ended by " + how + "; " +
                           std::to_string(waiting) +
                           " message(s) wait in correu/pendents of the work folder and " +
                           std::to_string(removed) + " unfinished file(s) were removed: " +
                           (unwritten ? "run qorprint again: it writes and mails the messages "
                                        "not written yet, and does not print the job again"
                                      : "run qorprint --resend"));
  }
  return 1;
}

}  // namespace qor
