#include "common/journal.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

namespace kestrone {

bool WritesToJournal(int fd) {
    const char* stream = std::getenv("JOURNAL_STREAM");
    if (!stream) return false;
    uintmax_t device = 0, inode = 0;
    if (std::sscanf(stream, "%" SCNuMAX ":%" SCNuMAX, &device, &inode) != 2) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    return st.st_dev == device && st.st_ino == inode;
}

const char* ProgramName() {
    return program_invocation_short_name;
}

void SayOnStandardError(int level, const std::string& text) {
    const char* prefix = JournalPrefix(2, level);
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = std::min(text.find('\n', at), text.size());
        if (end > at)
            std::fprintf(stderr, "%s%s: %.*s\n", prefix, ProgramName(), static_cast<int>(end - at),
                         text.data() + at);
        at = end + 1;
    }
    std::fflush(stderr);
}

const char* JournalPrefix(int fd, int level) {
    static const bool out = WritesToJournal(1), err = WritesToJournal(2);
    static const char* const prefixes[] = {"<0>", "<1>", "<2>", "<3>", "<4>", "<5>", "<6>", "<7>"};
    const bool journal = fd == 1 ? out : fd == 2 ? err : WritesToJournal(fd);
    if (!journal || level < 0 || level > 7) return "";
    return prefixes[level];
}

}  // namespace kestrone
