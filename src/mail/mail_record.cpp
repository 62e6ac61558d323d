/*
 * Keeps the record of sent mail: a text file that grows by one line of tab-separated fields per
 * message, and in memory a short key and time for each line. Opening reads the file into memory;
 * after that, appending writes the line first and remembers it second, and the questions about
 * past sendings are answered from memory alone. One mutex guards the memory and the writing of
 * lines, while forcing to the disk runs outside it. A record must be open before lines can be
 * added.
 */
#include "mail/mail_record.h"

#include <errno.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

#include "base/text.h"
#include "platform/error_text.h"
#include "platform/host_fs.h"

namespace qor {
namespace {

// Control bytes, tabs and line ends among them, become blanks, so a value can neither add a field
// nor break the line. Bytes from 128 up stay, which keeps UTF-8 whole.
std::string field(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) c = ' ';
  }
  return out;
}

bool parseTime(std::string_view text, long long* when) {
  // The shape is fixed, as in 2031-04-05T06:07:08Z: 20 characters with the separators at these
  // places.
  if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
      text[13] != ':' || text[16] != ':' || text[19] != 'Z') {
    return false;
  }
  auto number = [&](size_t at, size_t n, int* value) {
    *value = 0;
    for (size_t i = at; i < at + n; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      *value = *value * 10 + (text[i] - '0');
    }
    return true;
  };
  struct tm utc = {};
  int year = 0, month = 0;
  if (!number(0, 4, &year) || !number(5, 2, &month) || !number(8, 2, &utc.tm_mday) ||
      !number(11, 2, &utc.tm_hour) || !number(14, 2, &utc.tm_min) ||
      !number(17, 2, &utc.tm_sec)) {
    return false;
  }
  // struct tm counts years from 1900 and months from 0, so 2031-04 becomes 131 and 3.
  utc.tm_year = year - 1900;
  utc.tm_mon = month - 1;
  *when = static_cast<long long>(::timegm(&utc));
  return true;
}

// A sending kept as a number, not as its address and digest: the record of years of mailings
// then costs a run a few words a line. Two sendings sharing a key is as likely as two digests
// sharing their first 64 bits; it would keep a letter back as a repeat, never send one twice.
uint64_t key(const std::string& recipient, const std::string& digest) {
  // Case in the address makes no difference to the key. The hash is not written to the file but
  // worked out again at each opening, so it need not be the same from one build to another.
  const uint64_t k = std::hash<std::string>{}(toLowerAscii(recipient) + "\t" + digest);
  return k == 0 ? 1 : k;  // 0 is a line without a digest
}

// Lines kept in one block of the record's memory.
constexpr size_t kBlock = 4096;

}  // namespace

// Writes the time in UTC and then six fields, in the order parseSentLine reads them; a change to
// one needs the same change to the other.
std::string formatSentLine(const SentMessage& m) {
  const time_t seconds = static_cast<time_t>(m.when);
  struct tm utc;
  ::gmtime_r(&seconds, &utc);
  char stamp[32];
  ::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return std::string(stamp) + "\t" + field(m.recipient) + "\t" + field(m.description) + "\t" +
         field(m.archivePath) + "\t" + field(m.pagesDigest) + "\t" + field(m.messageId) + "\t" +
         field(m.name) + "\n";
}

bool parseSentLine(std::string_view line, SentMessage* m) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  while (true) {
    const size_t tab = line.find('\t', start);
    // Empty fields count too: two tabs in a row give an empty view, so a line without a digest
    // still has its seven fields.
    fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  // Checked before anything is stored, so a refused line leaves m as it was.
  if (fields.size() != 7 || !parseTime(fields[0], &m->when)) return false;
  m->recipient = fields[1];
  m->description = fields[2];
  m->archivePath = fields[3];
  m->pagesDigest = fields[4];
  m->messageId = fields[5];
  m->name = fields[6];
  return true;
}

SentRecord::~SentRecord() { close(); }

void SentRecord::close() {
  // Setting the descriptor to -1 lets open and the destructor call this at any time without
  // closing twice.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool SentRecord::open(const std::string& hostPath, std::string* error) {
  close();
  path_ = hostPath;
  // Private, as the addresses it keeps are; never written through a link.
  fd_ = ::open(hostPath.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) {
    *error = "cannot open the record of sent mail " + hostPath + ": " + errorText(errno);
    return false;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  blocks_.clear();
  endsInsideLine_ = false;
  // A piece at a time: the record of years of mailings is read without being held whole.
  std::string line;
  char buffer[1 << 16];
  for (off_t at = 0;;) {
    const ssize_t got = ::pread(fd_, buffer, sizeof buffer, at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      *error = "cannot read the record of sent mail " + hostPath + ": " + errorText(errno);
      blocks_.clear();
      close();
      return false;
    }
    if (got == 0) break;
    at += got;
    for (size_t start = 0; start < static_cast<size_t>(got);) {
      const void* found = std::memchr(buffer + start, '\n', static_cast<size_t>(got) - start);
      const size_t end =
          found != nullptr ? static_cast<const char*>(found) - buffer : static_cast<size_t>(got);
      // A line cut by the end of the buffer waits in line for the next piece: with 40 of its 100
      // bytes read, the next round adds the other 60 before it is parsed.
      line.append(buffer + start, end - start);
      if (found == nullptr) break;
      SentMessage m;
      // A line that does not parse is passed over, and reading goes on with the next.
      if (parseSentLine(line, &m)) remember(m);
      line.clear();
      start = end + 1;
    }
  }
  // A file whose last line has no line end makes the next append begin with one, so that the new
  // line is not joined to the old. That last line still counts if it is complete.
  endsInsideLine_ = !line.empty();
  SentMessage m;
  if (!line.empty() && parseSentLine(line, &m)) remember(m);
  return true;
}

void SentRecord::remember(const SentMessage& m) {
  // A block is sorted by key once, when it is full and the next sending needs a new one. So all
  // blocks but the last are sorted, which firstSending relies on.
  if (blocks_.empty() || blocks_.back().size() == kBlock) {
    if (!blocks_.empty()) {
      std::sort(blocks_.back().begin(), blocks_.back().end(),
                [](const Sending& a, const Sending& b) { return a.key < b.key; });
    }
    blocks_.emplace_back();
    blocks_.back().reserve(kBlock);
  }
  // A sending without a digest gets key 0, which no search asks for; it still counts in timesSince
  // and sentSince.
  blocks_.back().push_back({m.pagesDigest.empty() ? 0 : key(m.recipient, m.pagesDigest), m.when});
}

bool SentRecord::append(const SentMessage& message, std::string* error) {
  return appendUnforced(message, error) && force(error);
}

bool SentRecord::appendUnforced(const SentMessage& message, std::string* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (fd_ < 0) {
    *error = "the record of sent mail is not open";
    return false;
  }
  std::string line = formatSentLine(message);
  // Goes out in the same write as the new line and ends the partial one before it.
  if (endsInsideLine_) line.insert(0, "\n");
  if (!writeAll(fd_, line.data(), line.size())) {
    *error = "cannot add to the record of sent mail " + path_ + ": " + errorText(errno);
    endsInsideLine_ = true;  // part of the line may be there
    return false;
  }
  endsInsideLine_ = false;
  unforced_ = true;
  // Remembered only after the write succeeded, so memory does not claim a sending the file lacks.
  remember(message);
  return true;
}

bool SentRecord::force(std::string* error) {
  int fd;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (fd_ < 0 || !unforced_) return true;
    fd = fd_;
  }
  // Outside the lock, so that the lines other threads write meanwhile share this flush.
  if (!flush_.flush([this, fd] {
        {
          // Cleared before the flush, not after: a line written while fdatasync runs sets the flag
          // again and so gets a flush of its own, where clearing it later would lose that.
          std::lock_guard<std::mutex> lock(mutex_);
          unforced_ = false;
        }
        return ::fdatasync(fd) == 0;
      })) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set again, so that the next call tries once more instead of reporting success.
    unforced_ = true;
    if (error != nullptr) {
      *error = "cannot force the record of sent mail " + path_ + " to the disk; check the disk";
    }
    return false;
  }
  return true;
}

std::optional<long long> SentRecord::firstSending(const std::string& recipient,
                                                  const std::string& pagesDigest,
                                                  long long since) const {
  if (pagesDigest.empty()) return std::nullopt;
  const uint64_t wanted = key(recipient, pagesDigest);
  std::lock_guard<std::mutex> lock(mutex_);
  std::optional<long long> first;
  auto consider = [&](const Sending& s) {
    // Keeps the earliest time not before since: with sendings at 90, 150 and 120 and since at 100,
    // the answer is 120.
    if (s.key == wanted && s.when >= since && (!first || s.when < *first)) first = s.when;
  };
  for (size_t b = 0; b < blocks_.size(); ++b) {
    const std::vector<Sending>& block = blocks_[b];
    if (b + 1 == blocks_.size()) {
      for (const Sending& s : block) consider(s);  // the block being written is not sorted
      break;
    }
    // Equal keys stand side by side in a sorted block but in no order of time, so the whole run is
    // looked at.
    auto at = std::lower_bound(block.begin(), block.end(), wanted,
                               [](const Sending& s, uint64_t k) { return s.key < k; });
    for (; at != block.end() && at->key == wanted; ++at) consider(*at);
  }
  return first;
}

std::vector<long long> SentRecord::timesSince(long long since) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<long long> times;
  for (const std::vector<Sending>& block : blocks_) {
    for (const Sending& s : block) {
      if (s.when >= since) times.push_back(s.when);
    }
  }
  // The blocks are ordered by key or by arrival, so the times need sorting here to come out oldest
  // first.
  std::sort(times.begin(), times.end());
  return times;
}

long SentRecord::sentSince(long long since) const {
  std::lock_guard<std::mutex> lock(mutex_);
  long n = 0;
  for (const std::vector<Sending>& block : blocks_) {
    // Counts the same sendings timesSince would list, without building the list.
    for (const Sending& s : block) n += s.when >= since ? 1 : 0;
  }
  return n;
}

}  // namespace qor
