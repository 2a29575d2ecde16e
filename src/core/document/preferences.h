#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "monitor/mapi_mail.h"
#include "ports/ports.h"

namespace kestrone {

class CKestroneDoc;
class CPendingSaves;

// The program-wide options: start with the session, alarm mail and its address. They live
// beside the card's settings; the document keeps the mail ones it works with (the switch,
// the address and the sender), which Apply brings in step.
class CPreferences {
public:
    // The document's mail state that Apply updates.
    struct MailState {
        uint32_t& enabled;
        std::string& address;
        std::unique_ptr<CMapiMail>& sender;
    };

    // The options under the card's settings key `settingsKey`, on the machine of `ports`;
    // options the store did not take wait in `pending`.
    CPreferences(const Ports& ports, std::string settingsKey, MailState mail,
                 CPendingSaves* pending = nullptr);
    // The options of the document.
    static CPreferences Of(CKestroneDoc& doc);

    bool startup = false;
    bool mail = false;
    std::string address;

    // Reads the stored options, or those still waiting to be saved; a missing one reads as
    // off or empty.
    void Load();
    // Stores the options and has the program start with the session or not, all in one
    // transaction. Mail switched on must have an address and a sender that logs on (a new
    // sender replaces the document's); otherwise nothing is stored, the user is told why and
    // `abandon` runs (it closes what asked), and the result is false. A session start that
    // cannot be kept is said but does not stop the rest. Options the store does not take are
    // in effect all the same and wait to be saved; Saved() then says false.
    bool Apply(const std::function<void()>& abandon);
    bool Saved() const { return saved_; }

    // The "Run" value: program folder, application name, ".exe -M".
    std::string StartupCommandLine() const;

private:
    Ports ports_;
    std::string settingsKey_;
    MailState state_;
    CPendingSaves* pending_;
    bool saved_ = false;
};

}  // namespace kestrone
