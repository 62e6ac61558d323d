#ifndef QOR_MAIL_MAIL_RECORD_H_
#define QOR_MAIL_MAIL_RECORD_H_

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mail/shared_flush.h"

namespace qor {

// One message a server accepted, as the record of what was sent keeps it. Text is UTF-8.
struct SentMessage {
  long long when = 0;  // seconds since the epoch
  std::string recipient;
  std::string description;
  std::string archivePath;  // empty when the document has none
  std::string pagesDigest;  // of the document's pages as text (documentDigest); may be empty
  std::string messageId;
  std::string name;  // the message's file name in the outbox
};

// The line that keeps `message` in the record: its fields in the order of SentMessage, the time
// as UTC "2026-12-20T15:15:00Z", separated by tabs and ended by LF; a tab or control byte
// inside a field becomes a blank.
std::string formatSentLine(const SentMessage& message);
// Reads a line formatSentLine wrote (without its LF); false for any other, such as the torn
// last line of a run that was killed while appending.
bool parseSentLine(std::string_view line, SentMessage* message);

// The outbox's record of what was sent (correu/enviats.txt): one line for each message a server
// accepted, appended in one write and forced to the disk soon after (see appendUnforced), and
// never rewritten, so that it survives every run and tells a new mailing what its recipients have
// already had. Read whole when opened; appends from several threads at once are safe.
class SentRecord {
 public:
  SentRecord() = default;
  ~SentRecord();
  SentRecord(const SentRecord&) = delete;
  SentRecord& operator=(const SentRecord&) = delete;

  // Opens (creating it when missing) the record at `hostPath` and reads what it holds.
  bool open(const std::string& hostPath, std::string* error);
  bool isOpen() const { return fd_ >= 0; }
  void close();

  // Writes the message's line and forces it to the disk.
  bool append(const SentMessage& message, std::string* error);
  // Writes the line alone; force() puts it on the disk later, with the lines written meanwhile.
  // A sending run forces them in the flush it makes before each message's last bytes go out
  // and once at its end, so a power cut can lose at most the lines of the last moments.
  bool appendUnforced(const SentMessage& message, std::string* error);
  // Forces the lines written so far to the disk; threads that ask at once share one flush.
  // True at once when every line is on the disk already.
  bool force(std::string* error);

  // The first time, at `since` or later, that a document with `pagesDigest` went to
  // `recipient` (compared without regard to the case of A-Z); nothing when it did not, or when
  // the digest is empty.
  std::optional<long long> firstSending(const std::string& recipient,
                                        const std::string& pagesDigest, long long since) const;
  // How many messages were sent at `since` or later, and when.
  long sentSince(long long since) const;
  std::vector<long long> timesSince(long long since) const;

 private:
  // A line as the record keeps it in memory: the key of its recipient and digest (0 when it
  // has no digest) and its time.
  struct Sending {
    uint64_t key;
    long long when;
  };
  void remember(const SentMessage& message);

  std::string path_;
  SharedFlush flush_;         // the appends of several threads share a flush
  mutable std::mutex mutex_;  // guards everything below
  int fd_ = -1;
  bool endsInsideLine_ = false;  // a torn last line: the next append starts a line of its own
  bool unforced_ = false;        // a line was written since the last flush began
  // Every line, in blocks of kBlock: each full block sorted by key, the last one in the order
  // written. So a line costs 16 bytes, and no block is ever copied as the record grows.
  std::vector<std::vector<Sending>> blocks_;
};

}  // namespace qor

#endif  // QOR_MAIL_MAIL_RECORD_H_
