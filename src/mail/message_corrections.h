#ifndef QOR_MAIL_MESSAGE_CORRECTIONS_H_
#define QOR_MAIL_MESSAGE_CORRECTIONS_H_

#include <string>
#include <string_view>
#include <vector>

#include "mail/outbox.h"

namespace qor {

// Finds the message `given` names (a path to its .eml, or its file name, with or without
// ".eml") in one of the outbox's folders `states`: its name and where it is. False, with what
// to do in `error`, when it is in none of them.
bool findOutboxMessage(const Outbox& outbox, const std::string& given,
                       const std::vector<MailState>& states, std::string* name, MailState* state,
                       std::string* error);

// Sends a refused message again to a corrected address: its To becomes `addressUtf8` (which
// must be plausible) in rebutjats/, and it moves to pendents/, so that it is corrected once.
bool readdressRefused(const Outbox& outbox, const std::string& name,
                      const std::string& addressUtf8, std::string* error);

// The PDF document a message carries, decoded from its attachment; false when it has none.
bool attachedPdf(std::string_view message, std::string* pdf);

}  // namespace qor

#endif  // QOR_MAIL_MESSAGE_CORRECTIONS_H_
