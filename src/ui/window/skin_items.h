#pragma once

#include <memory>
#include <string>

#include <QFont>
#include <QString>

#include "config/profile_file.h"
#include "ports/ports.h"

class QWidget;

namespace kestrone {

class CCaptionLabel;
class CShadowTextButton;

// The skin file: values read with the profile reader; bitmap names relative to the skin
// file's own folder (a skin is a folder that may be moved as a whole).
class SkinFile {
public:
    // Read through the files port of `ports`; captions in the language of its identity.
    SkinFile(const std::string& path, const Ports& ports);
    std::string String(const std::string& section, const std::string& key) const {
        return m_file.ReadString(section, key, "");
    }
    QString Text(const std::string& section, const std::string& key) const {
        return QString::fromStdString(String(section, key));
    }
    int Int(const std::string& section, const std::string& key) const {
        return m_file.ReadInt(section, key, 0);
    }
    // The bitmap file a key names, as a path the image loader can open; empty when unset.
    QString Bitmap(const std::string& section, const std::string& key) const;
    const std::string& Path() const { return m_file.Path(); }
    // The three-letter code of the user's language ("DEU"), empty when unknown.
    const std::string& Language() const { return m_language; }

private:
    CProfileFile m_file;
    std::string m_folder;
    std::string m_language;
};

// A value text as a screen reader should say it: "45°C\n113°F" as "45 °C, 113 °F",
// "400\nMHz" as "400 MHz".
QString SpokenValue(const QString& text);

// A setting-group button: a caption label (picture and text) and a value button, both
// sending the item's command.
class CCaptionItem {
public:
    CCaptionItem();
    virtual ~CCaptionItem();
    CCaptionItem(const CCaptionItem&) = delete;
    CCaptionItem& operator=(const CCaptionItem&) = delete;

    virtual int Create(const SkinFile& skin, const std::string& section, int id, QWidget* parent);
    void SetValueText(const QString& text);
    // What a screen reader calls the item; the value text follows it in the button's name.
    virtual void SetSpokenName(const QString& name);
    QString SpokenName() const { return m_spokenName; }
    // The caption as the skin gives it in the user's language.
    QString Caption() const { return m_caption; }

    CCaptionLabel* Label() const { return m_label; }
    CShadowTextButton* Button() const { return m_button; }

protected:
    // The spoken name with `text` as the value: "Temperature, 45 °C, 113 °F".
    QString SpokenNameWith(const QString& text) const;

    QFont m_font;
    QString m_caption;
    QString m_spokenName;
    CCaptionLabel* m_label = nullptr;       // owned by the parent widget
    CShadowTextButton* m_button = nullptr;  // owned by the parent widget
};

// A sensor readout: a caption item with a normal and an alert lamp in one place.
class CReadoutItem : public CCaptionItem {
public:
    int Create(const SkinFile& skin, const std::string& section, int id, QWidget* parent) override;
    void SetAlert(bool on);
    // The value in the alarm colour while its reading is out of its limits.
    void SetAlarm(bool on, const QColor& alarmColour);
    bool Alarm() const { return m_alarm; }
    void SetSpokenName(const QString& name) override;

    CShadowTextButton* LampOn() const { return m_lampOn; }
    CShadowTextButton* LampNormal() const { return m_lampNormal; }

private:
    bool m_alarm = false;
    CShadowTextButton* m_lampOn = nullptr;
    CShadowTextButton* m_lampNormal = nullptr;
};

}  // namespace kestrone
