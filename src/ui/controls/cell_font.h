#pragma once

#include <QFont>
#include <QString>

namespace kestrone {

// A font whose cell (ascent + descent, QFontMetrics::height()) is `cell_pixels` high, as the
// skins mean their pixel heights: the largest whole pixel size whose cell is no higher.
// "Arial" and "Times New Roman" map to their metric twins, Liberation Sans and Liberation Serif.
QFont FontByCellHeight(const QString& face, int cell_pixels, bool bold);

// The value text of the window's readout items: a 20-pixel cell, bold, "Arial".
QFont ReadoutFont();

}  // namespace kestrone
