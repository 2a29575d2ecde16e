#pragma once

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <utility>
#include <vector>

namespace skingen {

// One section of the readable skin source, keys in the order they were written.
struct SourceSection {
    QString name;
    std::vector<std::pair<QString, QString>> keys;

    bool Has(const QString& key) const;
    // Empty when absent.
    QString Get(const QString& key) const;
};

// The skin source: an INI-like text. Errors name the file, the line and what is wrong, and
// stop the generator, so a typo never produces a half-drawn skin.
class SkinSource {
public:
    static SkinSource Parse(const QString& text, const QString& origin);
    static SkinSource Load(const QString& path);

    const std::vector<SourceSection>& Sections() const { return sections_; }
    const SourceSection* Find(const QString& name) const;
    const SourceSection& Require(const QString& name) const;

    QColor Colour(const QString& name) const;
    QString Text(const QString& section, const QString& key) const;
    QRect Rect(const QString& section, const QString& key) const;
    QSize Size(const QString& section, const QString& key) const;

    const QString& Origin() const { return origin_; }

private:
    QString origin_;
    std::vector<SourceSection> sections_;
};

// "left,top,right,bottom" with right and bottom one past the last pixel.
QRect ParseRect(const QString& text, bool* ok);
QString RectText(const QRect& r);
// "\n" in a source value stands for a line break.
QString Unescape(const QString& value);

[[noreturn]] void Fail(const QString& message);

}  // namespace skingen
