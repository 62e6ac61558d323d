#include "mail/mail_sender.h"

#include <curl/curl.h>
#include <arpa/inet.h>
#include <idn2.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "base/text.h"
#include "base/visible_text.h"
#include "platform/boot_identity.h"
#include "platform/error_text.h"
#include "platform/host_fs.h"
#include "mail/curl_handles.h"
#include "mail/mail_credentials.h"
#include "mail/send_pace.h"
#include "mail/smtp_transaction.h"
#include "mail/transfer_verdict.h"
#include "platform/replacing_file.h"

namespace qor {
namespace {

// How many pending names a run holds at once, whatever the mailing's size.
constexpr size_t kQueueBatch = 512;
// How many messages are taken into enviant/ with one flush of the disk, and how many a
// connection may have there at once.
constexpr size_t kClaimBatch = 16;
// In correu/: the start of the machine (bootIdentity) of the last run that took messages a
// batch at a time.
constexpr const char* kBootFile = ".arrencada";

// What libcurl's callbacks saw while it opened a connection: the greeting, EHLO, STARTTLS
// and the login.
struct Transfer {
  std::string lastCommand;   // the verb of the last command sent, never its arguments
  std::string partialReply;  // the lines of a multi-line reply so far
  std::string lastReply;
  int lastCode = 0;
  std::string ehloReply;     // the lines of the answer to the last EHLO
  bool quitting = false;
  // Set while a connection may go in clear only to this machine: one to an address elsewhere is
  // then refused before a byte goes out, and `refusedElsewhere` says so.
  bool onlyThisMachine = false;
  bool refusedElsewhere = false;
};

// Opens each connection's socket, after judging the address it goes to: a host name says
// nothing of where it leads, the address does.
curl_socket_t openSocket(void* user, curlsocktype, curl_sockaddr* address) {
  Transfer& t = *static_cast<Transfer*>(user);
  if (t.onlyThisMachine && !onThisMachine(&address->addr)) {
    t.refusedElsewhere = true;
    return CURL_SOCKET_BAD;
  }
  return ::socket(address->family, address->socktype, address->protocol);
}

int watchConversation(CURL*, curl_infotype type, char* data, size_t size, void* user) {
  Transfer& t = *static_cast<Transfer*>(user);
  const std::string_view text(data, size);
  if (type == CURLINFO_HEADER_OUT) {
    // Only a known verb is kept: an AUTH line and its continuations carry the credentials.
    static constexpr std::string_view kVerbs[] = {"EHLO", "HELO", "STARTTLS", "AUTH", "MAIL",
                                                  "RCPT", "DATA", "RSET",     "NOOP"};
    const std::string verb = toUpperAscii(text.substr(0, text.find_first_of(" \r\n")));
    // The answer to QUIT says nothing about the message; the one before it does.
    if (verb == "QUIT") t.quitting = true;
    if (verb == "EHLO") t.ehloReply.clear();
    for (std::string_view known : kVerbs) {
      if (verb == known) {
        t.lastCommand = verb;
        t.quitting = false;
      }
    }
    return 0;
  }
  if (type != CURLINFO_HEADER_IN || t.quitting) return 0;
  if (t.lastCommand == "EHLO" && t.ehloReply.size() < 8192) t.ehloReply.append(text);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() < 3 || !std::isdigit(static_cast<unsigned char>(line[0]))) continue;
    if (line.size() > 3 && line[3] == '-') {
      if (t.partialReply.size() < 1024) t.partialReply += line.substr(4) + " ";
      continue;
    }
    t.lastCode = std::atoi(line.substr(0, 3).c_str());
    t.lastReply =
        line.substr(0, 3) + " " + t.partialReply + (line.size() > 4 ? line.substr(4) : "");
    // Escaped at once: the reply is shown in the report and stored beside a refused message.
    t.lastReply = visibleText(trimBlanks(t.lastReply).substr(0, 512));
    t.partialReply.clear();
  }
  return 0;
}

std::string lowerScheme(const std::string& url) {
  const size_t colon = url.find("://");
  return colon == std::string::npos ? "" : toLowerAscii(url.substr(0, colon));
}

enum class Outcome { kSent, kRefused, kPending, kUnconfirmed, kRepeat };

struct Result {
  Outcome outcome = Outcome::kPending;
  bool stopRun = false;  // the server cannot take any message now
  bool needsSmtpUtf8 = false;  // refused here: the address needs SMTPUTF8, the server lacks it
  std::string problem;
  long long firstSent = 0;  // for a repeat: when its recipient first had the same pages
};

// What every sending thread shares; `mutex` guards the fields below it.
struct Run {
  Run(Outbox& o, const MailSettings& s, const MailCredentials& c, const std::function<void(int)>& p,
      std::string shown)
      : outbox(o),
        settings(s),
        credentials(c),
        progress(p),
        server(std::move(shown)),
        pace(s.perMinute, s.perDay, o.record(), s.paceMinuteSeconds) {}

  Outbox& outbox;
  const MailSettings& settings;
  const MailCredentials& credentials;
  const std::function<void(int)>& progress;
  std::string server;  // as it may be shown
  long tls = CURLUSESSL_TRY;
  // Messages are taken into enviant/ a batch at a time with one flush, which needs the machine's
  // start to be known (see kBootFile); else each is forced into per-confirmar/ by itself.
  bool batched = false;
  // For an smtp:// server that must not be spoken to in clear unless it is on this machine:
  // `elsewhere` is set once a connection was found to go to an address elsewhere, and from then
  // on TLS is required (`tls`).
  bool judgePlace = false;
  mutable std::atomic<bool> elsewhere{false};
  // The pending names are taken a bounded batch at a time, in name order, up to the last one
  // pending when the run began: what the run moves back to pendents/ sorts before `queuedUpTo`,
  // so it is never taken twice.
  std::vector<std::string> queue;  // under mutex
  std::string queuedUpTo;          // the last name taken into `queue`; under mutex
  std::string lastPending;         // the last name pending when the run began
  SendPace pace;
  // Whether the server offers SMTPUTF8, asked once, when the first address with accents comes.
  mutable std::once_flag utf8Asked;
  mutable bool serverUtf8 = false;

  std::mutex mutex;
  size_t next = 0;
  bool stop = false;
  int done = 0;
  SendReport report;
  // Names handed to the run while it sends (MailSending::add), taken once the listing is done.
  std::deque<std::string> fed;      // under mutex
  bool listed = false;              // the pending names of the run's start are all taken
  bool closed = false;              // no name comes any more
  std::condition_variable fedMore;  // a name was fed, the feed closed or the run stopped
  std::condition_variable fedRoom;  // a fed name was taken or the run stopped
  // Messages are taken into enviant/ ahead of the connections, on a thread of its own, so that
  // no connection waits for the flush of a batch. At most `mostTaken` are there at once.
  std::deque<std::string> taken;       // in enviant/, not begun; under mutex
  size_t inSending = 0;                // in enviant/ or being sent, for this run; under mutex
  size_t mostTaken = kClaimBatch;
  bool takingDone = false;             // no more will be taken; under mutex
  std::condition_variable takenMore;   // a batch was taken, taking ended or the run stopped
  std::condition_variable takingRoom;  // a message left enviant/ or the run stopped
};

// libcurl opens the connection and logs in; the messages then go on it by hand (SmtpChannel).
void setUpConnection(CURL* curl, const Run& run, Transfer* t) {
  curl_easy_setopt(curl, CURLOPT_URL, run.settings.server.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  // Until a connection went elsewhere, an smtp:// server is tried in clear on this machine only.
  t->onlyThisMachine = run.judgePlace && !run.elsewhere;
  curl_easy_setopt(curl, CURLOPT_USE_SSL,
                   t->onlyThisMachine ? static_cast<long>(CURLUSESSL_TRY) : run.tls);
  curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, openSocket);
  curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, t);
  if (!run.credentials.user().empty()) {
    curl_easy_setopt(curl, CURLOPT_USERNAME, run.credentials.user().c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, run.credentials.password().c_str());
  }
  curl_easy_setopt(curl, CURLOPT_CONNECT_ONLY, 1L);
  curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
  curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, watchConversation);
  curl_easy_setopt(curl, CURLOPT_DEBUGDATA, t);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
  curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, 120L);
}

// How long a connection may wait for the server, to connect, to answer or to take bytes.
constexpr int kServerSeconds = 120;

// One sending thread's connection, kept from one message to the next.
class Connection {
 public:
  bool isOpen() const { return channel_ != nullptr; }
  // Opens it; on failure libcurl's code, with what the conversation showed in transfer().
  CURLcode open(const Run& run) {
    close(true);
    transfer_ = Transfer();
    curl_ = std::make_unique<CurlEasy>();
    if (curl_->get() == nullptr) return CURLE_OUT_OF_MEMORY;
    setUpConnection(curl_->get(), run, &transfer_);
    curl_easy_setopt(curl_->get(), CURLOPT_ERRORBUFFER, error_);
    error_[0] = '\0';
    const CURLcode code = curl_easy_perform(curl_->get());
    if (code != CURLE_OK) {
      curl_.reset();
      return code;
    }
    channel_ = std::make_unique<SmtpChannel>(curl_->get(), kServerSeconds);
    offer_ = readSmtpOffer(transfer_.ehloReply);
    return CURLE_OK;
  }
  // Ends it: with QUIT, or `cut` at once (a connection that broke or went out of step).
  void close(bool cut) {
    if (cut && channel_ != nullptr) channel_->cut();
    channel_.reset();
    curl_.reset();
  }
  SmtpChannel& channel() { return *channel_; }
  const SmtpOffer& offer() const { return offer_; }
  const Transfer& transfer() const { return transfer_; }
  const char* error() const { return error_; }

 private:
  // Declared first so that it outlives the handle, whose QUIT the callbacks still watch.
  Transfer transfer_;
  char error_[CURL_ERROR_SIZE] = "";
  std::unique_ptr<CurlEasy> curl_;
  std::unique_ptr<SmtpChannel> channel_;
  SmtpOffer offer_;
};

int collectReplies(CURL*, curl_infotype type, char* data, size_t size, void* user) {
  if (type == CURLINFO_HEADER_IN) static_cast<std::string*>(user)->append(data, size);
  return 0;
}

// Connects to the server (with STARTTLS when it offers it) and reads whether its answer to EHLO
// offers SMTPUTF8 (RFC 6531).
bool offersSmtpUtf8(const Run& run) {
  CurlEasy curl;
  if (curl.get() == nullptr) return false;
  std::string replies;
  curl_easy_setopt(curl.get(), CURLOPT_URL, run.settings.server.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  // No login and no letter: the answer to EHLO says it already, so nothing secret goes on this
  // connection, which may stay in clear where the server offers no STARTTLS.
  curl_easy_setopt(curl.get(), CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
  curl_easy_setopt(curl.get(), CURLOPT_CONNECT_ONLY, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_VERBOSE, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_DEBUGFUNCTION, collectReplies);
  curl_easy_setopt(curl.get(), CURLOPT_DEBUGDATA, &replies);
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, 30L);
  curl_easy_setopt(curl.get(), CURLOPT_SERVER_RESPONSE_TIMEOUT, 120L);
  if (curl_easy_perform(curl.get()) != CURLE_OK) return false;
  for (size_t at = replies.find("250"); at != std::string::npos; at = replies.find("250", at + 3)) {
    const size_t end = replies.find('\n', at);
    const std::string line = toUpperAscii(replies.substr(at + 4, end - at - 4));
    if (trimBlanks(line.substr(0, line.find_first_of(" \r"))) == "SMTPUTF8") return true;
  }
  return false;
}

// The domain of `address` as IDNA (xn--), for a server that takes ASCII addresses alone; empty
// when it cannot be written so.
std::string asciiDomainAddress(const std::string& address) {
  const size_t at = address.rfind('@');
  char* ace = nullptr;
  if (idn2_to_ascii_8z(address.c_str() + at + 1, &ace, IDN2_NONTRANSITIONAL) != IDN2_OK) {
    return "";
  }
  const std::string result = address.substr(0, at + 1) + ace;
  idn2_free(ace);
  return result;
}

Result refuse(const Run& run, const std::string& name, MailState from, const std::string& to,
              const std::string& reply) {
  Result r;
  ReplacingFile note;
  const std::string base = name.substr(0, name.size() - 4);
  if (note.open(run.outbox.path(MailState::kRefused, base + ".txt"), 0600)) {
    note.write("recipient: " + to + "\r\nserver: " + run.server + "\r\nreply: " + reply + "\r\n");
    note.commit();
  }
  if (!run.outbox.move(name, from, MailState::kRefused)) {
    const std::string stays = run.outbox.path(from, name);
    r.outcome = from == MailState::kUnconfirmed ? Outcome::kUnconfirmed : Outcome::kPending;
    if (from == MailState::kSending) run.outbox.move(name, from, MailState::kPending);
    r.problem = stays + ": refused by the server (" + reply +
                ") but cannot be moved to rebutjats/: " + errorText(errno);
    return r;
  }
  r.outcome = Outcome::kRefused;
  r.problem = run.outbox.path(MailState::kRefused, name) + ": the server refused " + to + " (" +
              reply + "); correct the address, then mail the document again";
  return r;
}

// Moves the message to where the verdict puts it and words what a person has to know. The
// message is in per-confirmar/ once it was handed whole to libcurl, else in enviant/.
Result settle(const Run& run, const std::string& name, const TransferVerdict& verdict,
              bool handed, const std::string& lastReply, const std::string& to,
              const std::string& from, const std::string& why, SentMessage record) {
  using Fate = TransferVerdict::Fate;
  using Reason = TransferVerdict::Reason;
  const Outbox& outbox = run.outbox;
  const MailState at = handed ? MailState::kUnconfirmed : MailState::kSending;
  Result r;
  r.stopRun = verdict.stopRun;
  switch (verdict.fate) {
    case Fate::kSent:
      r.outcome = Outcome::kSent;
      record.when = static_cast<long long>(::time(nullptr));
      // Forced with the next message's flush before its last bytes, or at the run's end.
      if (std::string error; !run.outbox.record().appendUnforced(record, &error)) {
        r.problem = outbox.path(MailState::kUnconfirmed, name) + ": sent, but " + error +
                    "; a later mailing of the same pages to " + to + " is not seen as a repeat";
      }
      if (!outbox.move(name, MailState::kUnconfirmed, MailState::kSent)) {
        // Each further message would end up here too, waiting for a person.
        r.outcome = Outcome::kUnconfirmed;
        r.stopRun = true;
        r.problem = outbox.path(MailState::kUnconfirmed, name) +
                    ": sent, but cannot be moved to enviats/: " + errorText(errno) +
                    "; move it there by hand";
      }
      return r;
    case Fate::kRefused:
      return refuse(run, name, at, to, lastReply);
    case Fate::kUnconfirmed:
      r.outcome = Outcome::kUnconfirmed;
      r.problem = outbox.path(MailState::kUnconfirmed, name) + ": the connection to " + run.server +
                  " ended (" + why + ") after the whole message had gone out, so " +
                  "it may have been delivered; ask " + to +
                  ", then move the file to pendents/ to send it again";
      return r;
    case Fate::kPending:
    case Fate::kRetry:
      break;
  }
  outbox.move(name, at, MailState::kPending);
  switch (verdict.reason) {
    case Reason::kPutOff:
      r.problem = outbox.path(MailState::kPending, name) + ": the server put off " + to + " (" +
                  why + "); it stays pending for qorprint --resend";
      break;
    case Reason::kNotForced:
      r.problem = outbox.path(MailState::kPending, name) +
                  ": cannot be moved to per-confirmar/ and forced to the disk, so it was not "
                  "sent; check the work folder's disk, then run qorprint --resend";
      break;
    case Reason::kLogin:
      r.problem = "the server " + run.server + " refused the login (" + why +
                  "); check the user and password in the file that [Correu] Credencials names";
      break;
    case Reason::kNoEncryption:
      r.problem = "the server " + run.server +
                  " is not on this machine and offers no encryption, and neither letters nor a "
                  "password go in the clear to such a server; use an smtps:// server or one "
                  "that offers STARTTLS (for a relay of a trusted network without a login, "
                  "[Correu] TextPla=S allows letters in the clear)";
      break;
    case Reason::kSender:
      r.problem = "the server " + run.server + " refused the sender " + from + " (" + why +
                  "); correct [Correu] Remitent";
      break;
    case Reason::kCertificate:
      r.problem = "the certificate of " + run.server + " cannot be trusted (" + why +
                  "); add the authority that signed it to the system's certificate store "
                  "(update-ca-certificates) or correct [Correu] Servidor, then run qorprint "
                  "--resend";
      break;
    default:
      r.problem = "cannot send to " + run.server + " (" + why +
                  "); the messages stay pending: check [Correu] Servidor and the network, then "
                  "run qorprint --resend";
      break;
  }
  return r;
}

// Sends the message `name`, which this thread took into enviant/.
Result sendOne(Connection& connection, const Run& run, const std::string& name) {
  Outbox& outbox = run.outbox;
  Result r;
  std::string message;
  if (std::string why; !outbox.read(MailState::kSending, name, &message, &why)) {
    // Not this outbox's message, or not one at all: said, left where it was, never sent.
    outbox.move(name, MailState::kSending, MailState::kPending);
    r.problem = why;
    return r;
  }
  const DocumentFacts facts = takeDocumentFacts(&message);
  std::string to = senderAddress(headerValue(message, "To"));
  const std::string from = senderAddress(headerValue(message, "From"));
  if (!plausibleMailAddress(to, AddressCharacters::kInternational) ||
      !plausibleMailAddress(from)) {
    return refuse(run, name, MailState::kSending, to, "no plausible To or From address");
  }
  if (isInternationalAddress(to)) {
    std::call_once(run.utf8Asked, [&run] { run.serverUtf8 = offersSmtpUtf8(run); });
    if (!run.serverUtf8) {
      // Accents in the domain alone can go as IDNA; in the local part only with SMTPUTF8.
      const std::string local = to.substr(0, to.rfind('@'));
      const std::string ascii = isInternationalAddress(local) ? "" : asciiDomainAddress(to);
      if (ascii.empty()) {
        Result r = refuse(run, name, MailState::kSending, to,
                          "the server does not offer SMTPUTF8, which this address needs; the "
                          "document is printed instead, or mail it through a server that does");
        r.needsSmtpUtf8 = r.outcome == Outcome::kRefused;
        return r;
      }
      const size_t line = message.find("\r\nTo: ");
      if (line != std::string::npos) {
        message.replace(line + 6, message.find("\r\n", line + 2) - line - 6, ascii);
      }
      to = ascii;
    }
  }
  if (run.settings.repeatDays > 0 && !run.settings.sendRepeats) {
    const long long since = static_cast<long long>(::time(nullptr)) -
                            static_cast<long long>(run.settings.repeatDays) * 86400;
    if (auto first = outbox.record().firstSending(to, facts.pagesDigest, since)) {
      if (outbox.move(name, MailState::kSending, MailState::kRepeat)) {
        r.outcome = Outcome::kRepeat;
        r.firstSent = *first;
      } else {
        outbox.move(name, MailState::kSending, MailState::kPending);
        r.problem = outbox.path(MailState::kPending, name) +
                    ": a repeat that cannot be moved to repeticions/: " + errorText(errno);
      }
      return r;
    }
  }
  SentMessage record;
  record.recipient = to;
  record.description = facts.description;
  record.archivePath = facts.archivePath;
  record.pagesDigest = facts.pagesDigest;
  record.messageId = headerValue(message, "Message-ID");
  record.name = name;
  // From the last bytes on the server may accept the message at any moment: it leaves enviant/
  // first, so no run after a kill sends it again. Taken a batch at a time, it was forced into
  // enviant/, which a run after a restart treats as per-confirmar/; taken alone, the move is
  // forced here.
  auto handOver = [&outbox, &run, &name] {
    if (!outbox.move(name, MailState::kSending, MailState::kUnconfirmed)) return false;
    if (!run.batched && !outbox.syncWithRecord(MailState::kUnconfirmed)) {
      outbox.move(name, MailState::kUnconfirmed, MailState::kSending);
      return false;
    }
    return true;
  };
  size_t pauses = 0;  // waits after a server's "slow down" so far
  for (bool retried = false;; retried = true) {
    TransferEnd end;
    end.retried = retried;
    SmtpTransaction sent;
    std::string failure;  // what broke, where no reply says it
    if (!connection.isOpen()) {
      end.code = connection.open(run);
      if (connection.transfer().refusedElsewhere) {
        // The server is not on this machine: the message goes again, encrypted or not at all.
        run.elsewhere = true;
        continue;
      }
      if (end.code != CURLE_OK) {
        end.replyCode = connection.transfer().lastCode;
        end.command = connection.transfer().lastCommand;
        sent.reply = connection.transfer().lastReply;
        sent.replyCode = end.replyCode;
        failure = visibleText(connection.error()[0] ? connection.error()
                                                    : curl_easy_strerror(end.code));
      }
    }
    if (connection.isOpen()) {
      sent = sendMessage(connection.channel(), connection.offer(), from, to, message, handOver);
      if (sent.broken) connection.close(true);
      end.code = sent.accepted ? CURLE_OK : CURLE_SEND_ERROR;
      end.replyCode = sent.replyCode;
      end.command = sent.command;
      end.handed = sent.handed;
      end.repliedAfterHanded = sent.repliedAfterHanded;
      end.markFailed = sent.markFailed;
      failure = "the connection ended or the server did not answer for " +
                std::to_string(kServerSeconds) + " s";
    }
    const TransferVerdict verdict = judgeTransfer(end);
    if (verdict.fate == TransferVerdict::Fate::kRetry) continue;
    // A server that asks the sender to slow down (421, 451, 452 before the message was whole)
    // gets a growing pause and the message again, a few times, before it stays pending.
    const bool slowDown = end.replyCode == 421 || end.replyCode == 451 || end.replyCode == 452;
    if (slowDown && !sent.handed && verdict.fate == TransferVerdict::Fate::kPending &&
        pauses < run.settings.slowDownPauses.size()) {
      std::this_thread::sleep_for(
          std::chrono::duration<double>(run.settings.slowDownPauses[pauses++]));
      continue;
    }
    const std::string why =
        !sent.reply.empty() && sent.replyCode >= 400 ? sent.reply : failure;
    return settle(run, name, verdict, sent.handed, sent.reply, to, from, why, record);
  }
}

// Under run.mutex: every thread, and whoever feeds names, stops waiting.
void stopRun(Run& run) {
  run.stop = true;
  run.fedMore.notify_all();
  run.fedRoom.notify_all();
  run.takenMore.notify_all();
  run.takingRoom.notify_all();
}

// The next names to take, from the listing of pendents/ at the run's start and then
// from those handed over, at most `most`; waits for a name to be handed over. Empty when the
// run is done or stopped.
std::vector<std::string> takeNames(Run& run, size_t most) {
  std::vector<std::string> names;
  std::unique_lock<std::mutex> lock(run.mutex);
  while (!run.stop && !run.listed && names.size() < most) {
    if (run.next >= run.queue.size()) {
      run.queue = run.lastPending.empty()
                      ? std::vector<std::string>()
                      : run.outbox.listBetween(MailState::kPending, run.queuedUpTo,
                                               run.lastPending, kQueueBatch);
      run.next = 0;
      if (run.queue.empty()) {
        run.listed = true;
        break;
      }
      run.queuedUpTo = run.queue.back();
    }
    names.push_back(run.queue[run.next++]);
  }
  if (!names.empty() || run.stop) return names;
  run.fedMore.wait(lock, [&run] { return run.stop || run.closed || !run.fed.empty(); });
  while (!run.stop && !run.fed.empty() && names.size() < most) {
    names.push_back(std::move(run.fed.front()));
    run.fed.pop_front();
  }
  run.fedRoom.notify_all();
  return names;
}

// Takes the run's next messages into enviant/: a batch with one shared flush of the folder
// (and of the lines of the record of sent mail written so far), or one message. False when
// there is none left or the run stopped.
bool claim(Run& run, std::vector<std::string>* claimed) {
  Outbox& outbox = run.outbox;
  for (;;) {
    claimed->clear();
    const std::vector<std::string> names = takeNames(run, run.batched ? kClaimBatch : 1);
    if (names.empty()) return false;
    for (const std::string& name : names) {
      if (outbox.move(name, MailState::kPending, MailState::kSending)) {
        claimed->push_back(name);
      } else if (errno != ENOENT) {
        std::lock_guard<std::mutex> lock(run.mutex);
        run.report.problems.push_back(outbox.path(MailState::kPending, name) +
                                      ": cannot be taken for sending: " + errorText(errno));
      }
      // Not there: a name added while the run listed pendents/ comes both ways, and goes once.
    }
    if (claimed->empty()) continue;
    // Both folders: where renames are not kept by a journal, pendents/ could show a taken
    // message again after a restart.
    if (!run.batched ||
        (outbox.syncWithRecord(MailState::kSending) && outbox.syncFolder(MailState::kPending))) {
      return true;
    }
    for (const std::string& name : *claimed) {
      outbox.move(name, MailState::kSending, MailState::kPending);
    }
    std::lock_guard<std::mutex> lock(run.mutex);
    // A thread that shared another's flush has no errno of its own to tell.
    run.report.problems.push_back(
        "cannot force " + outbox.folder(MailState::kSending) + " and " +
        outbox.folder(MailState::kPending) +
        " to the disk; nothing more was sent: check the work folder's disk, then run qorprint "
        "--resend");
    stopRun(run);
    return false;
  }
}

// The taking thread: batches into enviant/, each forced to the disk, while the connections
// send what was taken before.
void takeAhead(Run& run) {
  const size_t batch = run.batched ? kClaimBatch : 1;
  std::vector<std::string> claimed;
  while (true) {
    {
      std::unique_lock<std::mutex> lock(run.mutex);
      run.takingRoom.wait(
          lock, [&run, batch] { return run.stop || run.inSending + batch <= run.mostTaken; });
      if (run.stop) break;
    }
    if (!claim(run, &claimed)) break;
    std::lock_guard<std::mutex> lock(run.mutex);
    run.inSending += claimed.size();
    for (std::string& name : claimed) run.taken.push_back(std::move(name));
    run.takenMore.notify_all();
  }
  std::lock_guard<std::mutex> lock(run.mutex);
  run.takingDone = true;
  run.takenMore.notify_all();
}

// The next message taken for sending, in `name`; false when there is none left or the run stopped.
bool nextTaken(Run& run, std::string* name) {
  std::unique_lock<std::mutex> lock(run.mutex);
  run.takenMore.wait(lock, [&run] { return run.stop || run.takingDone || !run.taken.empty(); });
  if (run.stop || run.taken.empty()) return false;
  *name = std::move(run.taken.front());
  run.taken.pop_front();
  return true;
}

void sendFromQueue(Run& run) {
  // A server that closes a TLS connection under a write must not end the process with SIGPIPE;
  // curl leaves that signal alone once told not to use signals, so this thread blocks it.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  Connection connection;
  std::string name;
  while (nextTaken(run, &name)) {
    if (!run.pace.take()) {
      // The day's messages are used: this one and the rest wait in pendents/ for another day.
      run.outbox.move(name, MailState::kSending, MailState::kPending);
      std::lock_guard<std::mutex> lock(run.mutex);
      --run.inSending;
      run.report.dayLimitReached = true;
      run.report.resumeAt = run.pace.nextDay();
      stopRun(run);
      break;
    }
    const Result r = sendOne(connection, run, name);
    std::lock_guard<std::mutex> lock(run.mutex);
    --run.inSending;
    run.takingRoom.notify_one();
    if (r.outcome == Outcome::kSent) ++run.report.sent;
    if (r.outcome == Outcome::kRefused) ++run.report.refused;
    if (r.needsSmtpUtf8) run.report.needSmtpUtf8.push_back(name);
    if (r.outcome == Outcome::kRepeat) {
      if (run.report.repeats++ == 0 || r.firstSent < run.report.firstRepeated) {
        run.report.firstRepeated = r.firstSent;
      }
    }
    // A problem that stops the run is said once, by the first thread that met it.
    const bool saidAlready = r.stopRun && run.stop && r.outcome != Outcome::kUnconfirmed;
    if (!r.problem.empty() && !saidAlready) run.report.problems.push_back(r.problem);
    if (r.stopRun) stopRun(run);
    ++run.done;
    if (run.progress) run.progress(run.done);
    if (run.stop) break;
  }
}

}  // namespace

bool onThisMachine(const sockaddr* address) {
  switch (address->sa_family) {
    case AF_UNIX:
      return true;
    case AF_INET: {
      const auto* in = reinterpret_cast<const sockaddr_in*>(address);
      return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
    }
    case AF_INET6: {
      const in6_addr& a = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
      if (IN6_IS_ADDR_LOOPBACK(&a)) return true;
      return IN6_IS_ADDR_V4MAPPED(&a) && a.s6_addr[12] == 127;
    }
    default:
      return false;
  }
}

std::string displayedServer(const std::string& url) {
  const size_t scheme = url.find("://");
  const size_t hostStart = scheme == std::string::npos ? 0 : scheme + 3;
  const size_t hostEnd = std::min(url.find('/', hostStart), url.size());
  const size_t at = url.rfind('@', hostEnd);
  if (at == std::string::npos || at < hostStart) return url;
  return url.substr(0, hostStart) + url.substr(at + 1);
}

// Everything a sending run holds from start() to finish(); on the heap, as the threads keep
// references into it.
struct MailSending::State {
  State(Outbox& o, const MailSettings& given, std::function<void(int)> p)
      : outbox(o), settings(withTrimmedServer(given)), progress(std::move(p)) {}
  static MailSettings withTrimmedServer(MailSettings settings) {
    settings.server = trimBlanks(settings.server);
    return settings;
  }
  Outbox& outbox;
  MailSettings settings;
  std::function<void(int)> progress;
  MailCredentials credentials;
  SendReport report;  // what stopped the run before it began
  std::unique_ptr<CurlGlobal> curlGlobal;
  // Made at once, so that names handed over before start() wait in it.
  Run run{outbox, settings, credentials, progress, displayedServer(settings.server)};
  std::vector<std::thread> threads;
  bool dryRun = false;  // start() found no server: add() moves each message to proves/
  std::atomic<int> dryRunMoved{0};  // by add(), on the threads that call it
  bool finished = false;
};

MailSending::MailSending(Outbox& outbox, const MailSettings& settings,
                         std::function<void(int done)> progress)
    : state_(std::make_unique<State>(outbox, settings, std::move(progress))) {}

MailSending::~MailSending() { finish(); }

bool MailSending::start() {
  State& st = *state_;
  if (st.outbox.isOpen() && st.settings.server.empty()) {
    // A dry run: what was added so far goes to proves/ now, what add() is given then.
    st.outbox.forEachAdded([&st](const std::string& name) {
      if (st.outbox.move(name, MailState::kPending, MailState::kDryRun)) ++st.report.dryRun;
    });
    st.dryRun = true;
  }
  if (!begin()) {
    std::lock_guard<std::mutex> lock(state_->run.mutex);
    stopRun(state_->run);
    return false;
  }
  return true;
}

bool MailSending::begin() {
  State& st = *state_;
  Outbox& outbox = st.outbox;
  const MailSettings& settings = st.settings;
  SendReport& report = st.report;
  if (!outbox.isOpen()) {
    report.problems.push_back("the outbox is not open");
    return false;
  }
  if (settings.server.empty()) return false;
  const std::string shown = displayedServer(settings.server);
  const std::string scheme = lowerScheme(settings.server);
  if (scheme != "smtp" && scheme != "smtps") {
    report.problems.push_back("[Correu] Servidor '" + shown +
                              "' is not an smtp:// or smtps:// URL; correct it");
    return false;
  }
  if (shown != settings.server) {
    report.problems.push_back(
        "[Correu] Servidor holds a user or password; remove them and "
        "write them into the file that [Correu] Credencials names");
    return false;
  }
  if (!settings.credentialsFile.empty()) {
    std::string error;
    if (!st.credentials.read(settings.credentialsFile, &error)) {
      report.problems.push_back(error);
      return false;
    }
  }
  std::string error;
  if (!outbox.lockForSending(&error)) {
    report.problems.push_back(error);
    return false;
  }
  // Left by a run that ended: a message in per-confirmar/ may have been delivered and is left
  // for a person; one in enviant/ never reached the server whole, so it is pending again.
  for (const std::string& name : outbox.list(MailState::kUnconfirmed)) {
    report.problems.push_back(outbox.path(MailState::kUnconfirmed, name) +
                              ": an earlier run ended after handing it whole to the server, so "
                              "it may have been delivered; check with its recipient, then move "
                              "it to pendents/ to send it again or to enviats/");
  }
  // Unless the machine restarted since that run took it a batch at a time: its move on to
  // per-confirmar/, which was not forced, may be what the restart lost.
  const std::string bootFile = outbox.root() + kBootFile;
  const std::string boot = bootIdentity();
  std::string lastBoot;
  const bool restarted = readWholeFile(bootFile, &lastBoot) && lastBoot != boot + "\n";
  for (const std::string& name : outbox.list(MailState::kSending)) {
    if (!restarted) {
      outbox.move(name, MailState::kSending, MailState::kPending);
    } else if (outbox.move(name, MailState::kSending, MailState::kUnconfirmed)) {
      report.problems.push_back(outbox.path(MailState::kUnconfirmed, name) +
                                ": the machine stopped while an earlier run was sending it, so "
                                "it may have been delivered; check with its recipient, then "
                                "move it to pendents/ to send it again or to enviats/");
    }
  }
  // On the disk before the first batch is taken.
  ReplacingFile bootNote;
  const bool batched = !boot.empty() && bootNote.openHost(bootFile, 0600) &&
                       (bootNote.write(boot + "\n"), bootNote.commit());

  st.curlGlobal = std::make_unique<CurlGlobal>();
  Run& run = st.run;
  run.batched = batched;
  // Neither letters nor a password travel in the clear: an smtp:// server must offer STARTTLS
  // unless it is on this machine, or unless [Correu] TextPla allows a relay of a trusted network
  // the letters in clear (never the password).
  if (scheme == "smtp" && (!settings.plainText || !st.credentials.user().empty())) {
    run.tls = CURLUSESSL_ALL;
    run.judgePlace = true;
  }
  run.lastPending = outbox.lastName(MailState::kPending);
  // Every connection has a thread of its own, so the caller's signal mask stays as it was.
  const size_t threads = static_cast<size_t>(std::clamp(settings.connections, 1, 64));
  run.mostTaken = threads * (batched ? kClaimBatch : 1);
  st.threads.emplace_back([&run] { takeAhead(run); });
  for (size_t i = 0; i < threads; ++i) {
    st.threads.emplace_back([&run] { sendFromQueue(run); });
  }
  return true;
}

void MailSending::add(const std::string& name) {
  State& st = *state_;
  if (st.dryRun) {
    // Moved at once, so that no list of a dry run's messages grows with the mailing.
    if (st.outbox.move(name, MailState::kPending, MailState::kDryRun)) ++st.dryRunMoved;
    return;
  }
  Run& run = st.run;
  std::unique_lock<std::mutex> lock(run.mutex);
  // A bounded number wait, so the names held cost the same for any size of mailing.
  run.fedRoom.wait(lock, [&run] { return run.stop || run.fed.size() < kQueueBatch; });
  if (run.stop || run.closed) return;
  run.fed.push_back(name);
  run.fedMore.notify_one();
}

SendReport MailSending::finish() {
  State& st = *state_;
  Outbox& outbox = st.outbox;
  SendReport report = st.report;
  report.dryRun += st.dryRunMoved;
  if (st.finished) return report;
  st.finished = true;
  if (!st.threads.empty()) {
    Run& run = st.run;
    {
      std::lock_guard<std::mutex> lock(run.mutex);
      run.closed = true;
      run.fedMore.notify_all();
    }
    for (std::thread& thread : st.threads) thread.join();
    // Taken but never begun: pending again.
    for (const std::string& name : run.taken) {
      outbox.move(name, MailState::kSending, MailState::kPending);
    }
    run.taken.clear();
    if (std::string error; !outbox.record().force(&error)) run.report.problems.push_back(error);
    outbox.unlock();
    for (std::string& problem : run.report.problems) report.problems.push_back(std::move(problem));
    report.sent = run.report.sent;
    report.refused = run.report.refused;
    report.needSmtpUtf8 = std::move(run.report.needSmtpUtf8);
    report.repeats = run.report.repeats;
    report.firstRepeated = run.report.firstRepeated;
    report.dayLimitReached = run.report.dayLimitReached;
    report.resumeAt = run.report.resumeAt;
    st.threads.clear();
    st.curlGlobal.reset();
  }
  if (!outbox.isOpen()) return report;
  report.pending = static_cast<int>(outbox.count(MailState::kPending));
  report.unconfirmed = static_cast<int>(outbox.count(MailState::kUnconfirmed));
  if (st.settings.server.empty() && report.pending > 0) {
    report.problems.push_back(std::to_string(report.pending) +
                              " message(s) of earlier runs wait in " +
                              outbox.folder(MailState::kPending) +
                              "; set [Correu] Servidor, then run qorprint --resend");
  }
  return report;
}

SendReport sendPending(Outbox& outbox, const MailSettings& settings,
                       const std::function<void(int done)>& progress) {
  MailSending sending(outbox, settings, progress);
  sending.start();
  return sending.finish();
}

}  // namespace qor
