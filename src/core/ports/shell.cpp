/*
 * Turns an opener's result code into a yes or no, and on failure tells the user why, with a
 * general reason when the shell gives none.
 */
#include "ports/shell.h"

#include "ports/ports.h"

namespace kestrone {

bool SayIfNotOpened(const Ports& ports, int result, const std::string& target) {
    if (result > 32) return true;
    if (!ports.messages) return false;
    std::string reason = ports.shell ? ports.shell->FailureReason(result) : std::string();
    if (reason.empty()) reason = "the desktop could not start a program for it";
    ports.messages->MessageBox("Kestrone", "Cannot open " + target + ": " + reason + ".",
                               MB_ICONEXCLAMATION);
    return false;
}

}  // namespace kestrone
