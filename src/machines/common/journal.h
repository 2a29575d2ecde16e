#pragma once

#include <string>

namespace kestrone {

// Whether `fd` is the stream that systemd connected to the journal (JOURNAL_STREAM names
// its device and inode): the journal stamps each line with the time itself, and reads a
// "<N>" prefix as the line's priority.
bool WritesToJournal(int fd);

// Syslog priorities, as sd-daemon.h's SD_ERR, SD_WARNING and SD_DEBUG prefixes give them.
inline constexpr int kJournalError = 3;
inline constexpr int kJournalWarning = 4;
inline constexpr int kJournalDebug = 7;

// The "<N>" prefix of a line of priority `level` for `fd` when it goes to the journal;
// empty otherwise. Standard output and error are looked up once.
const char* JournalPrefix(int fd, int level);

// The running program's name ("kestrone-monitor"): whoever reads standard error, a terminal
// or the journal, sees which program speaks.
const char* ProgramName();

// Each line of `text` on standard error as "<program>: line", with the journal's priority
// `level` where it goes to the journal.
void SayOnStandardError(int level, const std::string& text);

}  // namespace kestrone
