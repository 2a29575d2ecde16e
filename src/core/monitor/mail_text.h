#pragma once

#include <string>

#include "ports/mail.h"

namespace kestrone {

// The envelope address of a message address: the "SMTP:" type dropped and surrounding
// blanks trimmed. False when it cannot be sent safely: a line break (it would forge
// headers or commands), angle brackets, or no "@".
bool EnvelopeAddress(const std::string& address, std::string* envelope);

// The message as Internet mail text with CRLF line ends: From, To (the recipient name
// quoted), Subject (encoded when not plain ASCII), Date, MIME headers, then the body.
std::string ComposeMailText(const MailMessage& message, const std::string& envelopeTo,
                            const std::string& from, const std::string& date);

// Subject or name as a header value: unchanged when printable ASCII, else an encoded word.
std::string EncodeHeaderText(const std::string& text);

}  // namespace kestrone
