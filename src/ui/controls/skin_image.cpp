#include "controls/skin_image.h"

#include <functional>
#include <map>
#include <memory>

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

namespace {

// What the process knows of a picture file: its pixels while anyone holds them. A skin uses
// one picture in many places (every readout window, every lamp, every page), and they share
// one copy; when the last of them lets go, the pixels go too.
struct Shared {
    QDateTime modified;
    qint64 bytes = -1;
    bool loads = false;
    std::weak_ptr<const QImage> image;
};

// Interface thread only, as every paint is.
std::map<QString, Shared>& Pictures() {
    static std::map<QString, Shared> pictures;
    return pictures;
}

// The pixels of `file` as 32-bit RGB marked with `ratio`, shared with every other holder;
// null when the file is absent or does not load.
std::shared_ptr<const QImage> SharedPicture(const QString& file, qreal ratio) {
    if (file.isEmpty()) return nullptr;
    const QFileInfo info(file);
    if (!info.isFile()) return nullptr;
    auto& pictures = Pictures();
    const QString key = info.absoluteFilePath();
    Shared& entry = pictures[key];
    const bool unchanged = entry.bytes == info.size() && entry.modified == info.lastModified();
    if (unchanged && !entry.loads) return nullptr;
    if (unchanged)
        if (auto held = entry.image.lock()) return held;
    QImage image = ReadPicture(file);
    if (!image.isNull()) image = image.convertToFormat(QImage::Format_RGB32);
    // Marked before it is shared: marking a shared image would copy its pixels.
    if (!image.isNull() && image.devicePixelRatio() != ratio) image.setDevicePixelRatio(ratio);
    auto held = image.isNull() ? nullptr : std::make_shared<const QImage>(std::move(image));
    entry = {info.lastModified(), info.size(), held != nullptr, held};
    // Pictures nobody holds any more leave no entry behind (files that do not load stay
    // known, so they are not read at every try).
    std::erase_if(pictures, [&key](const auto& e) {
        return e.first != key && e.second.loads && e.second.image.expired();
    });
    return held;
}

// The twin of a named picture of `size`, when it is exactly twice that size.
std::shared_ptr<const QImage> SharedTwin(const QString& file, QSize size) {
    auto twin = SharedPicture(TwinPath(file), 2.0);
    return twin && twin->size() == size * 2 ? twin : nullptr;
}

const QImage kNoPicture;

}  // namespace

qint64 SkinPictureBytes() {
    qint64 bytes = 0;
    for (const auto& [file, entry] : Pictures())
        if (const auto held = entry.image.lock()) bytes += held->sizeInBytes();
    return bytes;
}

QImage LoadSkinImage(const QString& file, qreal dpr) {
    const auto base = SharedPicture(file, 1.0);
    if (!base) return QImage();
    if (dpr > 1.0)
        if (const auto twin = SharedTwin(file, base->size())) return *twin;
    return *base;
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

SkinImage::SkinImage(const QString& file) : m_file(file), m_held(SharedPicture(file, 1.0)) {
    if (m_held) m_size = m_held->size();
}

SkinImage::SkinImage(const QImage& image) : m_size(image.size()), m_memory(image) {}

QImage SkinImage::Base() const {
    if (m_file.isEmpty()) return m_memory;
    if (m_held && m_held->devicePixelRatio() == 1.0) return *m_held;
    const auto base = SharedPicture(m_file, 1.0);
    return base ? *base : QImage();
}

const QImage& SkinImage::For(qreal dpr) const {
    if (m_file.isEmpty()) return m_memory;
    if (isNull()) return kNoPicture;
    const bool scaled = dpr > 1.0;
    if (!m_held || m_heldScaled != scaled) {
        // The other one goes as this one comes: never both for one picture.
        auto twin = scaled ? SharedTwin(m_file, m_size) : nullptr;
        m_held = twin ? std::move(twin) : SharedPicture(m_file, 1.0);
        m_heldScaled = scaled;
    }
    return m_held ? *m_held : kNoPicture;
}

void SkinImage::Release() {
    if (!m_file.isEmpty()) m_held.reset();
}

}  // namespace kestrone
