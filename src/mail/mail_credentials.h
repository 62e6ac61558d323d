#ifndef QOR_MAIL_MAIL_CREDENTIALS_H_
#define QOR_MAIL_MAIL_CREDENTIALS_H_

#include <string>

namespace qor {

// The user and password for the mail server, read from the file that [Correu] Credencials names:
// the user on its first line, the password on its second (LF or CR LF ends a line). The bytes
// are wiped when the object goes; nothing here ever puts them into a message.
class MailCredentials {
 public:
  MailCredentials() = default;
  ~MailCredentials();
  MailCredentials(const MailCredentials&) = delete;
  MailCredentials& operator=(const MailCredentials&) = delete;

  // Reads `path` (a system or host path). False, with `error` naming the file and what to do,
  // when it cannot be read, is not a regular file, has no user, or when anyone but its owner
  // may read or write it. Neither error nor anything else shows what the file holds.
  bool read(const std::string& path, std::string* error);

  const std::string& user() const { return user_; }
  const std::string& password() const { return password_; }

 private:
  void wipe();

  std::string user_;
  std::string password_;
};

}  // namespace qor

#endif  // QOR_MAIL_MAIL_CREDENTIALS_H_
