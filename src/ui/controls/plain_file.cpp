/*
 * Reads a regular file into memory up to a size limit, making its checks on the open descriptor so
 * that they apply to the very file being read.
 */
#include "controls/plain_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

namespace kestrone {

bool ReadPlainFile(const QString& path, uint64_t maxBytes, QByteArray* out, std::string* why) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return *why = "cannot be opened", false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!ok) *why = "not a plain file";
    if (ok && static_cast<uint64_t>(st.st_size) > maxBytes) {
        *why = "larger than allowed";
        ok = false;
    }
    if (ok) {
        out->resize(static_cast<qsizetype>(st.st_size));
        qsizetype got = 0;
        while (got < out->size()) {
            const ssize_t n = ::read(fd, out->data() + got, static_cast<size_t>(out->size() - got));
            // A read may return fewer bytes than asked, hence the loop; if the file has shrunk
            // since fstat, truncate drops the unfilled tail.
            if (n <= 0) break;
            got += n;
        }
        out->truncate(got);
    }
    ::close(fd);
    return ok;
}

}  // namespace kestrone
