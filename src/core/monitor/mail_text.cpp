/*
 * Turns a message into mail text ready to hand to a mail server, and reduces a typed address to
 * the bare one used in the envelope. ComposeMailText builds the headers first, passing recipient
 * name and subject through EncodeHeaderText, which falls back to Base64 words, and then appends
 * the body through WithCrlf. The sender, date and envelope address go in exactly as given, so
 * EnvelopeAddress has to accept the recipient beforehand. No state is kept between calls.
 */
#include "monitor/mail_text.h"

#include <algorithm>
#include <cstdint>

namespace kestrone {

namespace {

std::string Base64(const std::string& in) {
    static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        uint32_t v = (static_cast<uint8_t>(in[i]) << 16) | (static_cast<uint8_t>(in[i + 1]) << 8) |
                     static_cast<uint8_t>(in[i + 2]);
        out += k[v >> 18];
        out += k[(v >> 12) & 63];
        out += k[(v >> 6) & 63];
        out += k[v & 63];
    }
    // One or two bytes are left over: "A" gives "QQ==" and "AB" gives "QUI=", so the output length
    // stays a multiple of four.
    if (i < in.size()) {
        uint32_t v = static_cast<uint8_t>(in[i]) << 16;
        if (i + 1 < in.size()) v |= static_cast<uint8_t>(in[i + 1]) << 8;
        out += k[v >> 18];
        out += k[(v >> 12) & 63];
        out += i + 1 < in.size() ? k[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// CRLF, a lone CR and a lone LF each become one CRLF, so text that already has CRLF comes out
// unchanged.
std::string WithCrlf(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += "\r\n";
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

bool EnvelopeAddress(const std::string& address, std::string* envelope) {
    std::string a = address;
    // Setting bit 0x20 folds ASCII capitals to small letters, so "SMTP:" and "smtp:" both match.
    if (a.size() >= 5 && (a[0] | 0x20) == 's' && (a[1] | 0x20) == 'm' && (a[2] | 0x20) == 't' &&
        (a[3] | 0x20) == 'p' && a[4] == ':')
        a = a.substr(5);
    const size_t first = a.find_first_not_of(" \t");
    const size_t last = a.find_last_not_of(" \t");
    a = first == std::string::npos ? std::string() : a.substr(first, last - first + 1);
    if (a.find_first_of("\r\n<>") != std::string::npos) return false;
    const size_t at = a.find('@');
    // An address of blanks alone has become empty by now and fails here; *envelope is written only
    // on success.
    if (at == std::string::npos || at == 0 || at + 1 == a.size()) return false;
    *envelope = a;
    return true;
}

std::string EncodeHeaderText(const std::string& text) {
    bool plain = true;
    for (unsigned char c : text)
        if (c < 0x20 || c > 0x7E) plain = false;
    if (plain && text.size() <= 900) return text;
    // Encoded words of at most 45 input bytes each, never splitting a UTF-8 sequence.
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        // 45 bytes make 60 Base64 characters, 72 with the markers, within the 75 allowed for an
        // encoded word.
        size_t end = std::min(text.size(), i + 45);
        while (end < text.size() && end > i && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80) --end;
        // Without this, 45 or more continuation bytes in a row would leave end at i and the loop
        // would never advance.
        if (end == i) end = std::min(text.size(), i + 45);  // not UTF-8: cut anywhere
        if (!out.empty()) out += "\r\n ";
        out += "=?UTF-8?B?" + Base64(text.substr(i, end - i)) + "?=";
        i = end;
    }
    return out;
}

std::string ComposeMailText(const MailMessage& message, const std::string& envelopeTo,
                            const std::string& from, const std::string& date) {
    std::string name = EncodeHeaderText(message.recipientName);
    // Unchanged means plain text, which needs quoting; an encoded word inside quotes would not be
    // decoded.
    if (name == message.recipientName) {
        std::string quoted = "\"";
        for (char c : name) {
            if (c == '"' || c == '\\') quoted += '\\';
            quoted += c;
        }
        name = quoted + "\"";
    }
    std::string text;
    text += "From: <" + from + ">\r\n";
    text += "To: " + name + " <" + envelopeTo + ">\r\n";
    text += "Subject: " + EncodeHeaderText(message.subject) + "\r\n";
    text += "Date: " + date + "\r\n";
    text += "MIME-Version: 1.0\r\n";
    text += "Content-Type: text/plain; charset=UTF-8\r\n";
    text += "Content-Transfer-Encoding: 8bit\r\n";
    text += "\r\n";
    text += WithCrlf(message.body);
    // An empty body adds nothing here, as the blank line after the headers already ends in CRLF.
    if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0) text += "\r\n";
    return text;
}

}  // namespace kestrone
