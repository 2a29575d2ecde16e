#pragma once

#include <cstdint>
#include <string>

#include <QByteArray>
#include <QString>

namespace kestrone {

// Reads a file the skin or the help names: a plain file only, opened without blocking (a
// pipe, a device or a socket in its place is refused, never waited on), at most `maxBytes`.
// False with the reason in `why` otherwise.
bool ReadPlainFile(const QString& path, uint64_t maxBytes, QByteArray* out, std::string* why);

}  // namespace kestrone
