#include "controls/cell_font.h"

#include <QFontMetrics>

namespace kestrone {

namespace {
void SubstituteMetricTwins() {
    static const bool done = [] {
        QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
        QFont::insertSubstitution(QStringLiteral("Times New Roman"),
                                  QStringLiteral("Liberation Serif"));
        return true;
    }();
    (void)done;
}

QFont FaceAt(const QString& face, int pixel_size, bool bold) {
    QFont font(face);
    font.setPixelSize(pixel_size);
    font.setBold(bold);
    font.setItalic(false);
    font.setUnderline(false);
    return font;
}
}  // namespace

QFont FontByCellHeight(const QString& face, int cell_pixels, bool bold) {
    SubstituteMetricTwins();
    // The cell is larger than the em, so the search starts at the cell and goes down; a cell
    // no size reaches exactly gets the nearest smaller one, so the text never outgrows it.
    int size = cell_pixels > 1 ? cell_pixels : 1;
    while (size > 1 && QFontMetrics(FaceAt(face, size, bold)).height() > cell_pixels) --size;
    return FaceAt(face, size, bold);
}

QFont ReadoutFont() {
    return FontByCellHeight(QStringLiteral("Arial"), 20, true);
}

}  // namespace kestrone
