#include "mail/smtp_transaction.h"

#include <poll.h>
#include <sys/socket.h>

#include <cctype>
#include <chrono>
#include <cerrno>
#include <cstdlib>

#include "base/text.h"
#include "base/visible_text.h"

namespace qor {
namespace {

// A reply's lines are short; a server that sends this much without a line end is not speaking
// SMTP.
constexpr size_t kMostUnfinishedReply = 64 * 1024;

bool isAscii(const std::string& text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

bool positive(int code) { return code >= 200 && code < 300; }

// What ends the data after `message`: its own last line end serves as the first CRLF.
std::string_view endOfData(std::string_view message) {
  const bool endsLine = message.size() >= 2 && message.substr(message.size() - 2) == "\r\n";
  return endsLine ? ".\r\n" : "\r\n.\r\n";
}

}  // namespace

SmtpChannel::SmtpChannel(CURL* curl, int timeoutSeconds)
    : curl_(curl), timeout_(std::chrono::seconds(timeoutSeconds)) {
  curl_easy_getinfo(curl_, CURLINFO_ACTIVESOCKET, &socket_);
}

bool SmtpChannel::wait(short events, std::chrono::steady_clock::time_point deadline) {
  if (socket_ == CURL_SOCKET_BAD) return false;
  pollfd p{socket_, events, 0};
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

bool SmtpChannel::send(std::string_view bytes) {
  while (!bytes.empty()) {
    size_t sent = 0;
    const CURLcode code = curl_easy_send(curl_, bytes.data(), bytes.size(), &sent);
    if (code == CURLE_AGAIN) {
      // A server that takes nothing for the timeout is gone; one that takes slowly is not.
      if (!wait(POLLOUT, std::chrono::steady_clock::now() + timeout_)) return false;
      continue;
    }
    if (code != CURLE_OK) return false;
    bytes.remove_prefix(sent);
  }
  return true;
}

bool SmtpChannel::readReply(int* code, std::string* text) {
  // The whole reply within the timeout, however the server spreads its bytes.
  const auto deadline = std::chrono::steady_clock::now() + timeout_;
  std::string continued;  // the lines of a multi-line reply before its last
  for (;;) {
    size_t end;
    while ((end = received_.find('\n')) != std::string::npos) {
      std::string line = received_.substr(0, end);
      received_.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.size() < 3 || !std::isdigit(static_cast<unsigned char>(line[0]))) continue;
      if (line.size() > 3 && line[3] == '-') {
        if (continued.size() < 1024) continued += line.substr(4) + " ";
        continue;
      }
      *code = std::atoi(line.substr(0, 3).c_str());
      // Escaped at once: the reply is shown in the report and stored beside a refused message.
      *text = visibleText(
          trimBlanks(line.substr(0, 3) + " " + continued + (line.size() > 4 ? line.substr(4) : ""))
              .substr(0, 512));
      return true;
    }
    if (received_.size() > kMostUnfinishedReply) return false;
    char buffer[16384];
    size_t got = 0;
    const CURLcode result = curl_easy_recv(curl_, buffer, sizeof buffer, &got);
    if (result == CURLE_AGAIN) {
      if (!wait(POLLIN, deadline)) return false;
      continue;
    }
    if (result != CURLE_OK || got == 0) return false;  // 0: the server closed the connection
    received_.append(buffer, got);
  }
}

void SmtpChannel::cut() {
  if (socket_ != CURL_SOCKET_BAD) ::shutdown(socket_, SHUT_RDWR);
}

SmtpOffer readSmtpOffer(std::string_view ehloReply) {
  SmtpOffer offer;
  size_t start = 0;
  // The first line names the server; each after it is a keyword and its parameters.
  for (bool first = true; start < ehloReply.size(); first = false) {
    size_t end = ehloReply.find('\n', start);
    if (end == std::string_view::npos) end = ehloReply.size();
    const std::string_view line = ehloReply.substr(start, end - start);
    start = end + 1;
    if (first || line.size() < 5 || line.substr(0, 3) != "250") continue;
    const std::string keyword = toUpperAscii(trimBlanks(line.substr(4, line.find_first_of(" \r", 4) - 4)));
    if (keyword == "PIPELINING") offer.pipelining = true;
    if (keyword == "SIZE") offer.size = true;
    if (keyword == "SMTPUTF8") offer.smtpUtf8 = true;
  }
  return offer;
}

std::string dotStuffedWithEnd(std::string_view message) {
  std::string out;
  out.reserve(message.size() + message.size() / 64 + 8);
  if (!message.empty() && message.front() == '.') out += '.';
  // After any line feed, bare or not: no server may read a line of the message as the end. A
  // message is mostly base64, whose lines never begin so: the search runs at memchr's pace.
  size_t from = 0;
  for (size_t at = message.find("\n."); at != std::string_view::npos;
       at = message.find("\n.", at + 1)) {
    out.append(message.substr(from, at + 1 - from));
    out += '.';
    from = at + 1;
  }
  out.append(message.substr(from));
  out += endOfData(message);
  return out;
}

SmtpTransaction sendMessage(SmtpChannel& channel, const SmtpOffer& offer, const std::string& from,
                            const std::string& to, std::string_view message,
                            const std::function<bool()>& beforeLastBytes) {
  SmtpTransaction t;
  // Nothing more goes on the connection; what the transaction saw stays said.
  auto cut = [&] {
    t.broken = true;
    channel.cut();
    return t;
  };
  auto broken = [&](const char* verb) {
    t.command = verb;
    return cut();
  };
  std::string mail = "MAIL FROM:<" + from + ">";
  if (offer.size) mail += " SIZE=" + std::to_string(message.size());
  if (offer.smtpUtf8 && (!isAscii(from) || !isAscii(to))) mail += " SMTPUTF8";
  const std::string commands[3] = {mail + "\r\n", "RCPT TO:<" + to + ">\r\n", "DATA\r\n"};
  static constexpr const char* kVerbs[3] = {"MAIL", "RCPT", "DATA"};
  // The answers of the commands sent, in their order; a pipelined group is answered whole.
  int codes[3] = {0, 0, 0};
  std::string texts[3];
  int answered = 0;
  if (offer.pipelining) {
    if (!channel.send(commands[0] + commands[1] + commands[2])) return broken("DATA");
    for (; answered < 3; ++answered) {
      if (!channel.readReply(&codes[answered], &texts[answered])) return broken(kVerbs[answered]);
    }
  } else {
    for (; answered < 3; ++answered) {
      if (!channel.send(commands[answered])) return broken(kVerbs[answered]);
      if (!channel.readReply(&codes[answered], &texts[answered])) return broken(kVerbs[answered]);
      const bool expected = answered == 2 ? codes[answered] == 354 : positive(codes[answered]);
      if (!expected) {
        ++answered;
        break;
      }
    }
  }
  int failed = -1;
  for (int i = 0; i < answered && failed < 0; ++i) {
    if (i == 2 ? codes[i] != 354 : !positive(codes[i])) failed = i;
  }
  if (failed >= 0) {
    t.replyCode = codes[failed];
    t.reply = texts[failed];
    t.command = kVerbs[failed];
    for (int i = 0; i < answered; ++i) {
      // 421: the server is closing the connection.
      if (codes[i] == 421) return broken(kVerbs[failed]);
    }
    // A server that began DATA for no recipient gets an empty message it cannot deliver.
    int code = 0;
    std::string text;
    if (answered == 3 && codes[2] == 354 &&
        (!channel.send(".\r\n") || !channel.readReply(&code, &text))) {
      return cut();
    }
    if (!channel.send("RSET\r\n") || !channel.readReply(&code, &text) || !positive(code)) {
      return cut();
    }
    return t;
  }
  const std::string data = dotStuffedWithEnd(message);
  const size_t endBytes = endOfData(message).size();
  if (!channel.send(std::string_view(data).substr(0, data.size() - endBytes))) {
    return broken("DATA");
  }
  if (!beforeLastBytes()) {
    t.markFailed = true;
    return broken("DATA");
  }
  t.handed = true;
  if (!channel.send(std::string_view(data).substr(data.size() - endBytes))) return broken("DATA");
  int code = 0;
  if (!channel.readReply(&code, &t.reply)) return broken("DATA");
  t.repliedAfterHanded = true;
  t.replyCode = code;
  t.command = "DATA";
  t.accepted = positive(code);
  return code == 421 ? cut() : t;
}

}  // namespace qor
