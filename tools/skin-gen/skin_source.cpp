/*
 * Reads an INI-like skin description into sections of key and value pairs, then hands values out
 * as text, colours, rectangles and sizes. Load feeds Parse, which keeps sections and keys in file
 * order and rejects duplicates. The typed getters go through Text, which goes through Require and
 * Find. A malformed source or a missing entry ends the process through Fail, so callers of the
 * getters get no error to check.
 */
#include "skin_source.h"

#include <QFile>
#include <QStringList>
#include <cstdio>
#include <cstdlib>

namespace skingen {

// Does not return, which the callers rely on: they use a pointer or value straight after the check
// that calls this.
void Fail(const QString& message) {
    std::fprintf(stderr, "skin-gen: %s\n", qPrintable(message));
    std::exit(1);
}

bool SourceSection::Has(const QString& key) const {
    for (const auto& [k, v] : keys) {
        if (k.compare(key, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

// A missing key gives an empty string, just as "key=" does, so Text asks Has first to tell the two
// apart.
QString SourceSection::Get(const QString& key) const {
    for (const auto& [k, v] : keys) {
        if (k.compare(key, Qt::CaseInsensitive) == 0) return v;
    }
    return QString();
}

SkinSource SkinSource::Parse(const QString& text, const QString& origin) {
    SkinSource source;
    source.origin_ = origin;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        // Trimming also drops the carriage return of a CRLF file, which would otherwise defeat the
        // closing bracket test.
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith('#')) continue;
        const QString where = QStringLiteral("%1:%2").arg(origin).arg(i + 1);
        if (line.startsWith(QLatin1Char('['))) {
            if (!line.endsWith(QLatin1Char(']'))) Fail(where + ": unclosed section name");
            const QString name = line.mid(1, line.size() - 2).trimmed();
            // Find ignores case, so [Main] followed by [main] counts as a repeat.
            if (source.Find(name) != nullptr) Fail(where + ": section [" + name + "] again");
            source.sections_.push_back({name, {}});
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Zero is refused as well as -1, since a line starting with "=" has no key.
        if (eq <= 0) Fail(where + ": expected key=value");
        if (source.sections_.empty()) Fail(where + ": key outside a section");
        SourceSection& section = source.sections_.back();
        const QString key = line.left(eq).trimmed();
        if (section.Has(key)) Fail(where + ": key " + key + " again");
        // Only the first "=" separates, so "a=b=c" stores "b=c" under "a".
        section.keys.emplace_back(key, line.mid(eq + 1).trimmed());
    }
    return source;
}

SkinSource SkinSource::Load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) Fail("cannot read " + path);
    return Parse(QString::fromUtf8(file.readAll()), path);
}

// The pointer refers into sections_, so it holds only while that container is unchanged.
const SourceSection* SkinSource::Find(const QString& name) const {
    for (const SourceSection& s : sections_) {
        if (s.name.compare(name, Qt::CaseInsensitive) == 0) return &s;
    }
    return nullptr;
}

const SourceSection& SkinSource::Require(const QString& name) const {
    const SourceSection* s = Find(name);
    if (s == nullptr) Fail(origin_ + ": no section [" + name + "]");
    return *s;
}

QColor SkinSource::Colour(const QString& name) const {
    const QString value = Text(QStringLiteral("Palette"), name);
    const QColor colour = QColor::fromString(value);
    // QColor also accepts names such as "red"; the "#" test keeps those out.
    if (!colour.isValid() || !value.startsWith(QLatin1Char('#'))) {
        Fail(origin_ + ": [Palette] " + name + " is not a #rrggbb colour");
    }
    return colour;
}

QString SkinSource::Text(const QString& section, const QString& key) const {
    const SourceSection& s = Require(section);
    if (!s.Has(key)) Fail(origin_ + ": [" + section + "] has no " + key);
    return s.Get(key);
}

QRect SkinSource::Rect(const QString& section, const QString& key) const {
    bool ok = false;
    const QRect r = ParseRect(Text(section, key), &ok);
    if (!ok) Fail(origin_ + ": [" + section + "] " + key + " is not left,top,right,bottom");
    return r;
}

QSize SkinSource::Size(const QString& section, const QString& key) const {
    const QStringList parts = Text(section, key).split(QLatin1Char(','));
    bool ok_w = false;
    bool ok_h = false;
    const QSize size = parts.size() == 2
                           ? QSize(parts[0].trimmed().toInt(&ok_w), parts[1].trimmed().toInt(&ok_h))
                           : QSize();
    // A wrong number of parts leaves both flags false, and isEmpty refuses a zero or negative
    // side.
    if (!ok_w || !ok_h || size.isEmpty()) {
        Fail(origin_ + ": [" + section + "] " + key + " is not width,height");
    }
    return size;
}

QRect ParseRect(const QString& text, bool* ok) {
    const QStringList parts = text.split(QLatin1Char(','));
    *ok = false;
    if (parts.size() != 4) return QRect();
    int v[4];
    for (int i = 0; i < 4; ++i) {
        bool good = false;
        v[i] = parts[i].trimmed().toInt(&good);
        if (!good) return QRect();
    }
    // Right and bottom are exclusive, so equal edges would mean an empty rectangle.
    if (v[2] <= v[0] || v[3] <= v[1]) return QRect();
    *ok = true;
    // QRect's corner is inclusive, hence the minus one: "10,20,110,50" ends at 109,49 and is 100
    // by 30.
    return QRect(QPoint(v[0], v[1]), QPoint(v[2] - 1, v[3] - 1));
}

// Inverse of ParseRect: adding one turns the inclusive corner 109,49 back into 110,50.
QString RectText(const QRect& r) {
    return QStringLiteral("%1,%2,%3,%4")
        .arg(r.left())
        .arg(r.top())
        .arg(r.right() + 1)
        .arg(r.bottom() + 1);
}

// Parse splits on real line breaks, so a value can carry one only as a backslash followed by n.
QString Unescape(const QString& value) {
    QString out = value;
    out.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    return out;
}

}  // namespace skingen
