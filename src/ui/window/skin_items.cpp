/*
 * Builds the faceplate's captioned buttons and readouts from sections of a skin file, and keeps
 * their text, colour, lamps and spoken names up to date. SkinFile supplies texts and full picture
 * paths; CCaptionItem::Create turns a section into a button and a label, and CReadoutItem adds a
 * pair of lamps before calling it. New values enter through SetValueText, which passes them
 * through SpokenValue so that a screen reader gets the name and the value together. Create has to
 * run before values or lamp states can show, as the setters skip controls that do not exist yet.
 */
#include "window/skin_items.h"

#include <QDir>
#include <QFileInfo>
#include <QPixmap>

#include "config/os_version.h"
#include "controls/bitmap_dialog.h"
#include "controls/cell_font.h"
#include "controls/control_accessibility.h"
#include "controls/skin_button.h"

namespace kestrone {

SkinFile::SkinFile(const std::string& path, const Ports& ports)
    : m_file(path, ports.files), m_language(GetLanguageCode(ports.os)) {
    // Made absolute once, so relative picture names do not depend on the working directory later
    // on.
    m_folder = QFileInfo(QString::fromStdString(path)).absolutePath().toStdString();
}

QString SkinFile::Bitmap(const std::string& section, const std::string& key) const {
    const QString name = Text(section, key);
    // An empty name stays empty; with the folder put in front, a missing key would look like a
    // picture path.
    if (name.isEmpty() || QDir::isAbsolutePath(name)) return name;
    return QString::fromStdString(m_folder) + QLatin1Char('/') + name;
}

CCaptionItem::CCaptionItem() : m_font(ReadoutFont()) {}
CCaptionItem::~CCaptionItem() = default;

int CCaptionItem::Create(const SkinFile& skin, const std::string& section, int id,
                         QWidget* parent) {
    m_button = new CShadowTextButton(id, parent);
    m_button->PlaceAt(skin.Text(section, "BtnPos"));
    m_button->SetSkin(skin.Bitmap(section, "BtnNormal"), skin.Bitmap(section, "BtnDown"),
                      skin.Bitmap(section, "BtnOver"), skin.Bitmap(section, "BtnDisable"),
                      skin.Bitmap(section, "BtnMask"));
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->show();

    // The caption for the current language wins; the plain key is the fallback when that one is
    // missing or empty.
    QString caption = skin.Text(section, "Caption." + skin.Language());
    if (caption.isEmpty()) caption = skin.Text(section, "Caption");
    m_caption = caption;

    m_label = new CCaptionLabel(id, parent);
    m_label->SetText(caption);
    m_label->PlaceAt(skin.Text(section, "CaptionPos"));
    const QString picture = skin.Bitmap(section, "CaptionBmp");
    m_label->SetBitmapFile(picture);
    if (!caption.isEmpty()) m_label->SetTextRect(skin.Text(section, "CaptionTextPos"));
    m_label->show();
    // Comes last because it writes to both the button and the label made above.
    SetSpokenName(caption);
    return 1;
}

void CCaptionItem::SetValueText(const QString& text) {
    if (!m_button) return;
    // Only a change repaints: the update writes every readout every second.
    if (m_button->font() != m_font) m_button->setFont(m_font);
    if (m_button->text() != text) {
        // The name first, quietly: the caption's own change event then carries it, and a
        // reader resting on the readout hears one change.
        SetSpokenKeyName(m_button, SpokenNameWith(text), false);
        m_button->setText(text);
    }
}

// The label speaks the bare name, the button the name with its current value. The name is kept so
// that later values can be joined to it.
void CCaptionItem::SetSpokenName(const QString& name) {
    m_spokenName = name;
    if (m_label) m_label->setAccessibleName(name);
    if (m_button) SetSpokenKeyName(m_button, SpokenNameWith(m_button->text()), true);
}

// The name "CPU" with the text "45°C" gives "CPU, 45 °C"; without a value the name stands alone,
// with no trailing comma.
QString CCaptionItem::SpokenNameWith(const QString& text) const {
    const QString value = SpokenValue(text);
    return value.isEmpty() ? m_spokenName : m_spokenName + QStringLiteral(", ") + value;
}

// Turns a readout's lines into one spoken phrase: "45°C" over "113°F" becomes "45 °C, 113 °F", and
// "300" over "MHz" becomes "300 MHz".
QString SpokenValue(const QString& text) {
    QString out;
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString line : lines) {
        line = line.trimmed();
        // The masculine ordinal sign looks like a degree sign but is another character, so it is
        // swapped for the real one.
        line.replace(QChar(0xBA), QChar(0xB0));
        // "45°C" and "1.50V" read better with the unit apart from the number.
        for (int i = 1; i < line.size(); ++i) {
            // Finds the first place where a digit meets something other than a digit, point or
            // space. In "1.50V" the point is passed over and the space goes in before the V; "45
            // °C" already has its space and stays as it is.
            if (line[i - 1].isDigit() && !line[i].isDigit() && line[i] != QLatin1Char('.') &&
                line[i] != QLatin1Char(' ')) {
                line.insert(i, QLatin1Char(' '));
                break;
            }
        }
        if (out.isEmpty())
            out = line;
        else if (!line.isEmpty() && line[0].isDigit())
            out += QStringLiteral(", ") + line;  // a second value: 113 °F
        else
            out += QLatin1Char(' ') + line;  // only a unit: MHz
    }
    return out;
}

int CReadoutItem::Create(const SkinFile& skin, const std::string& section, int id,
                         QWidget* parent) {
    const QString alertPos = skin.Text(section, "AlertPos");
    const QString mask = skin.Bitmap(section, "AlertMask");

    // Both lamps take the same place and differ in picture and visibility. They are made before
    // the base class's controls, so they exist by the time the spoken name is set.
    m_lampOn = new CShadowTextButton(id, parent);
    m_lampOn->PlaceAt(alertPos);
    const QString on = skin.Bitmap(section, "AlertOn");
    // The same picture serves for normal and pressed, so a click does not change how the lamp
    // looks.
    m_lampOn->SetSkin(on, on, QString(), QString(), mask);
    m_lampOn->setFocusPolicy(Qt::NoFocus);
    MarkAsIndicator(m_lampOn);
    m_lampOn->hide();

    m_lampNormal = new CShadowTextButton(id, parent);
    m_lampNormal->PlaceAt(alertPos);
    const QString normal = skin.Bitmap(section, "AlertNormal");
    m_lampNormal->SetSkin(normal, normal, QString(), QString(), mask);
    m_lampNormal->setFocusPolicy(Qt::NoFocus);
    MarkAsIndicator(m_lampNormal);
    // The starting state matches SetAlert(false): normal lamp shown, alarm lamp hidden.
    m_lampNormal->show();

    return CCaptionItem::Create(skin, section, id, parent);
}

// Swaps the lamps only when both exist, so one is never switched without the other.
void CReadoutItem::SetAlert(bool on) {
    if (!m_lampOn || !m_lampNormal) return;
    m_lampNormal->setVisible(!on);
    m_lampOn->setVisible(on);
}

void CReadoutItem::SetSpokenName(const QString& name) {
    CCaptionItem::SetSpokenName(name);
    // One of the two is shown at a time; each says which state it stands for.
    if (m_lampOn) m_lampOn->setAccessibleName(name + QStringLiteral(" alarm lamp: out of limits"));
    if (m_lampNormal) m_lampNormal->setAccessibleName(name + QStringLiteral(" alarm lamp: normal"));
}

// Colours the value only; the lamps are switched separately by SetAlert. The state is recorded
// even before there is a button, and switching off returns the text to green.
void CReadoutItem::SetAlarm(bool on, const QColor& alarmColour) {
    m_alarm = on;
    if (m_button) m_button->SetCaptionColour(on ? alarmColour : QColor(0, 255, 0));
}

}  // namespace kestrone
