// Help packages: the check that decides whether a package is trusted, then Qt's own reader
// over every entry of each package the check lets through. A package is a file a user may
// swap; what passes the check must never crash the reader.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <QDirIterator>
#include <QFile>
#include <QResource>

#include "skin/help_package_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!kestrone::CheckHelpPackage(data, size).empty()) return 0;
    // Qt reads from the bytes while they are registered; a copy of our own, kept that long.
    const std::vector<uchar> bytes(data, data + size);
    const QString root = QStringLiteral("/fuzz");
    if (!QResource::registerResource(bytes.data(), root)) return 0;
    QDirIterator it(QLatin1Char(':') + root, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly)) (void)file.readAll();
    }
    QResource::unregisterResource(bytes.data(), root);
    return 0;
}
