#include "controls/skin_image.h"

#include <functional>
#include <map>

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include "controls/plain_file.h"

namespace kestrone {

namespace {

// Skin pictures are small; a file far larger is not one.
constexpr uint64_t kMaxPicture = 32u << 20;

// Read as the format the name says: guessing the format asks every image plugin Qt has
// (JPEG, GIF, SVG with their libraries), which then stay loaded. A picture whose name
// misleads is still read by its content.
QImage ReadAs(QIODevice* device, const QString& file) {
    QImageReader reader(device, QFileInfo(file).suffix().toLower().toLatin1());
    reader.setAutoDetectImageFormat(false);
    QImage image = reader.read();
    if (!image.isNull() || !device->seek(0)) return image;
    return QImageReader(device).read();
}

// Never QImage(file): that would open a pipe in the picture's place and wait for ever.
QImage ReadPicture(const QString& file) {
    // The program's own icons live in its resources, in memory.
    if (file.startsWith(QLatin1Char(':'))) {
        QFile resource(file);
        return resource.open(QIODevice::ReadOnly) ? ReadAs(&resource, file) : QImage();
    }
    QByteArray bytes;
    std::string why;
    if (!ReadPlainFile(file, kMaxPicture, &bytes, &why)) return QImage();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return ReadAs(&buffer, file);
}

// The twin when it is exactly twice `size`; Qt marks a file named "@2x" with ratio 2 as it
// reads it, which is relied on only where nothing turned that off.
QImage Twin(const QString& file, QSize size, const std::function<QImage(const QString&)>& load) {
    QImage twin = load(TwinPath(file));
    if (twin.isNull() || twin.size() != size * 2) return QImage();
    if (twin.devicePixelRatio() != 2.0) twin.setDevicePixelRatio(2.0);
    return twin;
}

}  // namespace

QString TwinPath(const QString& file) {
    const QFileInfo info(file);
    const QString suffix = info.suffix();
    const QString stem = suffix.isEmpty() ? file : file.left(file.size() - suffix.size() - 1);
    return suffix.isEmpty() ? stem + QStringLiteral("@2x") : stem + QStringLiteral("@2x.") + suffix;
}

QImage LoadSkinBitmap(const QString& file) {
    if (file.isEmpty()) return QImage();
    // A skin uses one picture in many places (every readout window, every lamp, every page):
    // they share one copy instead of holding one each.
    struct Cached {
        QDateTime modified;
        qint64 size = -1;
        QImage image;
    };
    static std::map<QString, Cached> cache;
    const QFileInfo info(file);
    if (!info.isFile()) return QImage();
    Cached& entry = cache[info.absoluteFilePath()];
    if (entry.size == info.size() && entry.modified == info.lastModified()) return entry.image;
    QImage image = ReadPicture(file);
    if (!image.isNull()) image = image.convertToFormat(QImage::Format_RGB32);
    entry = {info.lastModified(), info.size(), image};
    return image;
}

QImage LoadSkinImage(const QString& file, qreal dpr) {
    const QImage base = LoadSkinBitmap(file);
    if (dpr <= 1.0 || base.isNull()) return base;
    const QImage twin = Twin(file, base.size(), LoadSkinBitmap);
    return twin.isNull() ? base : twin;
}

QImage LoadSkinIcon(const QString& file, qreal dpr) {
    if (file.isEmpty()) return QImage();
    const QImage base = ReadPicture(file);
    if (dpr > 1.0 && !base.isNull()) {
        QImage twin = Twin(file, base.size(), ReadPicture);
        if (!twin.isNull()) return twin;
    }
    return base;
}

SkinImage::SkinImage(const QString& file) : m_file(file), m_base(LoadSkinBitmap(file)) {}

const QImage& SkinImage::For(qreal dpr) const {
    if (dpr <= 1.0 || m_file.isEmpty() || m_base.isNull()) return m_base;
    if (!m_twinTried) {
        m_twinTried = true;
        m_twin = Twin(m_file, m_base.size(), LoadSkinBitmap);
    }
    return m_twin.isNull() ? m_base : m_twin;
}

}  // namespace kestrone
