#ifndef QOR_MAIL_OUTBOX_H_
#define QOR_MAIL_OUTBOX_H_

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "mail/added_names.h"
#include "mail/mail_message.h"
#include "mail/mail_record.h"
#include "mail/shared_flush.h"
#include "platform/folder_lock.h"

namespace qor {

// Where a message of the outbox stands; each state is a folder under correu/ in the work folder.
enum class MailState {
  kPending,      // pendents/: written whole, not sent yet
  kSending,      // enviant/: taken by a sending run; the server has not had all of it
  kUnconfirmed,  // per-confirmar/: the server has had all of it; its answer is not recorded
  kSent,         // enviats/: the server accepted it
  kRefused,      // rebutjats/: the server refused it; NAME.txt beside it holds the reply
  kDryRun,       // proves/: written by a run with no server; never sent
  kHeld,         // retinguts/: kept back by the check before mail; sent only when released
  kRepeat,       // repeticions/: its recipient already had the same pages; sent only when asked
  kPrinted,      // impresos/: refused or held, then printed instead (qorprint --print)
};

// The folder name of a state under correu/.
const char* mailStateFolder(MailState state);

// The key of the document `index` (0-based, in spool order) of the spool whose bytes have the
// digest `spoolDigest` (hex): the digest's first 40 digits, then the index in 6 digits. The same
// spool's bytes give the same keys, whatever its file's times, inode or copies say, so no re-run
// of it adds a message twice; names sort in spool order within a mailing.
std::string messageKey(const std::string& spoolDigest, int index);

// The largest message the outbox writes or reads: far past what a mail server takes (a few tens
// of MB), and small enough that no file put into the outbox can exhaust the memory of a run.
inline constexpr size_t kMaxMessageBytes = size_t{64} << 20;

// The work folder's outbox: each message is one .eml file, written whole and atomically into
// pendents/ and moved from folder to folder by rename as its sending goes on, so a message is
// always in exactly one state and no run ever loses one or takes one that another run holds.
class Outbox {
 public:
  Outbox() = default;
  ~Outbox();
  Outbox(const Outbox&) = delete;
  Outbox& operator=(const Outbox&) = delete;

  // Opens the outbox of `workFolder` (a system path, as the session gives it), creating
  // correu/ and its folders when they are missing. Whatever is in the outbox is sent with the
  // installation's server, credentials and sender, so correu/ and each of its folders must be
  // this account's alone: a link, a folder of another account, or one that others may write is
  // refused, with `error` naming it and what to do.
  bool open(const std::string& workFolder, std::string* error);
  bool isOpen() const { return !root_.empty(); }

  // Composes the document's message and writes it as a new .eml in pendents/, forced to the
  // disk before it appears there (its name, by syncAdded()). Several threads may add at once; the disk's flushes then
  // overlap, which is most of the time an add takes. A document with a key becomes KEY.eml; when
  // a message of that name is in any folder but proves/ (an earlier run of the same spool added
  // it), nothing is added and `alreadyInOutbox` is set: true is returned, as the message is there.
  // `into` is pendents/ unless the message is held or a repeat.
  bool add(const MailDocument& document, const MailSettings& settings, std::string* error,
           bool* alreadyInOutbox = nullptr, MailState into = MailState::kPending);

  // The .eml names in pendents/, oldest first.
  std::vector<std::string> pending() const { return list(MailState::kPending); }
  // The .eml names in a state's folder, oldest first.
  std::vector<std::string> list(MailState state) const;
  // How many .eml names a state's folder holds, read as the folder streams by: no list of
  // them is kept, so the count costs the same memory for any size of mailing.
  size_t count(MailState state) const;
  // At most `most` of the .eml names of a state's folder that sort after `after` and not after
  // `last` (when not empty), smallest first: a long folder taken a bounded batch at a time.
  std::vector<std::string> listBetween(MailState state, const std::string& after,
                                       const std::string& last, size_t most) const;
  // The name of a state's folder that sorts last; empty when it holds none.
  std::string lastName(MailState state) const;
  // The names that add() wrote through this object, in order; read it once adding is done, or
  // before stopKeepingAdded() while threads add.
  std::vector<std::string> added() const { return added_.names(); }
  // The same one at a time, in no set order, with no list of them made.
  void forEachAdded(const std::function<void(const std::string&)>& visit) const {
    added_.forEach(visit);
  }
  // From now on added() is empty and stays so: a run that no longer needs the names of what
  // it adds, so that its memory does not grow with the mailing.
  void stopKeepingAdded();

  // Reads the message `name` of a state's folder into `message`: only a regular file of this
  // account's, opened without following a link, of at most kMaxMessageBytes. False, with
  // `error` saying what stands there and what to do, for anything else; nothing is then read.
  bool read(MailState state, const std::string& name, std::string* message,
            std::string* error) const;

  // The host path of correu/, ending with "/".
  const std::string& root() const { return root_; }
  // The host path of a state's folder, ending with "/", and of a message in it.
  std::string folder(MailState state) const;
  std::string path(MailState state, const std::string& name) const;
  // Moves the message `name` by rename; false when it is not in `from` (another run took it)
  // or cannot be moved.
  bool move(const std::string& name, MailState from, MailState to) const;

  // Forces a state's folder, and so the moves into it made before the call, to the disk.
  // Threads that ask at once share one flush of the folder.
  bool syncFolder(MailState state) const;
  // Forces a state's folder, and the lines added to the record of sent mail since the last
  // flush, to the disk in one flush that threads asking at once share: what a sending thread
  // needs once it has taken messages, or before a message's last bytes go out.
  bool syncWithRecord(MailState state);
  // Forces the folders add() wrote into to the disk, once for all the messages added since the
  // last call: add() forces each message, and leaves its folder to this, as a folder's sync
  // costs as much as a message's. Called once adding is done, and by the outbox when it goes.
  bool syncAdded();

  // Makes this object the only one that sends from the outbox until it goes or unlock() is
  // called: an exclusive lock on correu/.enviament (a file only this account can open), which the
  // system drops with the process. Waits at most the sending lock's wait for another run; false,
  // with `error` saying which process holds it, when that run held it throughout.
  bool lockForSending(std::string* error);
  void unlock();
  void setSendingLockWait(std::chrono::milliseconds wait) { sendingLockWait_ = wait; }

  // The record of what was sent from this outbox (correu/enviats.txt), opened with it.
  SentRecord& record() { return record_; }
  const SentRecord& record() const { return record_; }

 private:
  std::string nextName();
  void noteAddedInto(MailState state);  // under mutex_
  bool holds(const std::string& name) const;

  std::string root_;  // host path of correu/, ending with "/"
  AddedNames added_;
  bool keepAdded_ = true;
  std::vector<MailState> addedInto_;  // the folders of added_ not yet synced
  std::mutex mutex_;  // guards added_, addedInto_ and sequence_ while threads add
  unsigned sequence_ = 0;
  FolderLock sendingLock_;
  std::chrono::milliseconds sendingLockWait_{30000};
  SentRecord record_;
  mutable SharedFlush folderFlushes_[9];  // by MailState
};

}  // namespace qor

#endif  // QOR_MAIL_OUTBOX_H_
