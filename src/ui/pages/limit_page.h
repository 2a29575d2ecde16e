#pragma once

#include "controls/transparent_controls.h"
#include "pages/side_page.h"
#include "ports/power.h"

namespace kestrone {

class CHardwareMonitor;

// The boxes that say how a breach of a sensor's limits is reported: a warning (hidden on the
// pages), the beeper and a shutdown.
struct AlarmBoxes {
    CTransparentCheckBox* warning = nullptr;
    CTransparentCheckBox* beep = nullptr;
    CTransparentCheckBox* shutdown = nullptr;

    template <class Item>
    void Show(const Item& item) const {
        if (warning) warning->setChecked(item.EnableWarning);
        if (beep) beep->setChecked(item.Beep);
        if (shutdown) shutdown->setChecked(item.ShotDown);
    }
    // Where the computer cannot be powered off the shutdown box is greyed out with the reason
    // as its tooltip and description; it keeps the stored setting, which OK stores unchanged.
    void ShowPowerOff(const PowerOffAvailability& power) const;
    bool Warning() const { return warning && warning->isChecked(); }
    bool Beep() const { return beep && beep->isChecked(); }
    bool Shutdown() const { return shutdown && shutdown->isChecked(); }
};

// A page that edits the limits of one monitored item. OK stores what the controls show and
// "Set Default" (1062) brings back the card's own, each saved at once: a power cut a moment
// later keeps the change too. Cancel only closes. The page is shown only after LoadItem binds
// an item, so a stray Enter before that writes nothing.
class CLimitPage : public CSidePage {
    Q_OBJECT
public:
    using CSidePage::CSidePage;

protected:
    // Binds OK, Cancel and "Set Default", which a screen reader describes as `restores`.
    void BindLimitButtons(const QString& restores);

    // Asked at each LoadItem: the administrator or the system may have changed their mind.
    PowerOffAvailability PowerOff() const;

    virtual bool HasItem() const = 0;
    // Writes the limits the controls show into the bound item.
    virtual void StoreItem(CHardwareMonitor& monitor) = 0;
    // Brings back the card's own limits of the bound item.
    virtual void RestoreItem(CHardwareMonitor& monitor) = 0;

private:
    void OnOK();
    void OnCancel();
    void OnSetDefault();
};

}  // namespace kestrone
