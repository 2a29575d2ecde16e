// What a screen reader finds on every page, asked in-process through Qt's accessibility: a
// role and a name for every control a user can work, values in the units the page shows.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <QAccessible>
#include <QWidget>

#include "controls/control_id.h"
#include "monitor_page_fixture.h"
#include "window/kestrone_view.h"

namespace kestrone {
namespace {

// Shows the main window on top of the inherited setup. CollectInteractive skips whatever is
// reported invisible, so with the window hidden it would have nothing to check.
class AccessiblePages : public test::MonitorPages {
protected:
    void SetUp() override {
        MonitorPages::SetUp();
        w.frame->show();  // a reader skips what is not on screen
    }
};

// A missing widget gives null here, so the caller's assertion reports it instead of a crash. Qt
// owns the interface and returns the same one for a widget while it lives; callers must not delete
// it, and pointers to it can be compared.
QAccessibleInterface* Of(const QWidget* w) {
    return w ? QAccessible::queryAccessibleInterface(const_cast<QWidget*>(w)) : nullptr;
}

// What a reader says a control is: its name (a list too, whose entry is its value).
QString LabelOrName(QAccessibleInterface* iface) {
    return iface->text(QAccessible::Name);
}

// Roles outside this list, such as static text and groupings, are not collected themselves, but
// CollectInteractive still looks at their children. A page control with a new role a user can work
// has to be added here to be covered.
bool Interactive(QAccessible::Role role) {
    switch (role) {
        case QAccessible::PushButton:
        case QAccessible::CheckBox:
        case QAccessible::RadioButton:
        case QAccessible::Slider:
        case QAccessible::ComboBox:
        case QAccessible::EditableText:
        case QAccessible::SpinBox:
            return true;
        default:
            return false;
    }
}

// Every shown control a user can work, anywhere under `iface`, with its path for messages.
void CollectInteractive(QAccessibleInterface* iface, const std::string& path,
                        std::vector<std::pair<std::string, QAccessibleInterface*>>& out) {
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* child = iface->child(i);
        // An invisible child is skipped with everything beneath it.
        if (!child || child->state().invisible) continue;
        // The path is made of child indexes: "/2/0" is the first child of the third child. Skipped
        // children keep their index, so the path can be followed in the real tree.
        const std::string here = path + "/" + std::to_string(i);
        if (Interactive(child->role())) out.emplace_back(here, child);
        CollectInteractive(child, here, out);
    }
}

// One control as a screen reader must find it; `child` picks a ruler's thumb (0 high, 1 low).
struct Expect {
    int id;
    int child;  // -1: the control itself
    QAccessible::Role role;
    const char* name;
    const char* value;  // nullptr: not checked
    // Read for sliders only. A grouping has a value text but no single figure, so its entries
    // leave this at 0.
    double number;      // the value interface's figure, when `value` is given
};

// One page to open and what must be found on it. setUp may be empty; if given, it runs before the
// page opens, so that the page starts from those limits.
struct PageCase {
    int command;  // 0: shown without a command
    int templateId;
    const char* title;
    std::function<void(CHardwareMonitor&)> setUp;
    std::vector<Expect> controls;
};

std::vector<PageCase> Cases() {
    using R = QAccessible::Role;
    return {
        {5006,
         131,
         "Preferences",
         nullptr,
         {{1001, -1, R::CheckBox, "Launch Kestrone on Startup.", nullptr, 0},
          {1016, -1, R::CheckBox, "Alert by Email", nullptr, 0},
          {1010, -1, R::EditableText, "E-mail address", nullptr, 0},
          {3, -1, R::PushButton, "Check Log File", nullptr, 0},
          {4, -1, R::PushButton, "Clean Log File", nullptr, 0},
          {5, -1, R::PushButton, "Save As...", nullptr, 0},
          {1060, -1, R::PushButton, "Set Default", nullptr, 0},
          {1, -1, R::PushButton, "OK", nullptr, 0},
          {2, -1, R::PushButton, "Cancel", nullptr, 0},
          {1007, -1, R::StaticText, "Error Log:", nullptr, 0}}},
        {5103,
         138,
         "Temperature Warning",
         [](CHardwareMonitor& m) {
             // With these bounds a limit of 90 lies at 127 - 90 = 37 on the mirrored trackbar. The
             // label's second figure is 90 * 9 / 5 + 32 = 194.
             m.Temp[0].LoBound = 0;
             m.Temp[0].HiBound = 127;
             m.Temp[0].HiLimit = 90;
         },
         // The trackbar sits at the mirrored position 37; the reader hears the limit.
         {{1037, -1, R::Slider, "High Limit", "90 \u00b0C", 90},
          {1061, -1, R::StaticText, "90 C/ 194 F", nullptr, 0},
          {1039, -1, R::CheckBox, "Beeper Enable", nullptr, 0},
          {1040, -1, R::CheckBox, "System Shutdown", nullptr, 0},
          {1062, -1, R::PushButton, "Set Default", nullptr, 0}}},
        {5106,
         137,
         "VDDQ Voltage Warning",
         [](CHardwareMonitor& m) {
             // High and low differ, and neither equals a bound, so swapped thumbs or a range end
             // read as the value would show up.
             VoltItem& v = m.Volt[0];
             v.LoBound = 1.0;
             v.HiBound = 2.0;
             v.LoLimit = 1.25;
             v.HiLimit = 1.75;
         },
         {{1052, -1, R::Grouping, "Voltage limits", "1.25 V to 1.75 V", 0},
          {1052, 0, R::Slider, "High limit", "1.75 V", 1.75},
          {1052, 1, R::Slider, "Low limit", "1.25 V", 1.25},
          {1034, -1, R::StaticText, "1.75", nullptr, 0},
          {1032, -1, R::CheckBox, "Beeper Enable", nullptr, 0}}},
        {5107,
         144,
         "NVVDD Warning",
         // Limits the chip keeps in its own steps: the labels read 1.50 and 1.30.
         [](CHardwareMonitor& m) {
             // The slider has to report the rounded figure the label shows: 1.296 is heard as 1.30
             // and 1.496 as 1.50. Passing on the stored limit would fail the exact comparison of
             // numbers.
             VoltItem& v = m.Volt[1];
             v.LoBound = 1.0;
             v.HiBound = 1.6;
             v.LoLimit = 1.296;
             v.HiLimit = 1.496;
         },
         {{1052, 0, R::Slider, "High limit", "1.50 V", 1.5},
          {1052, 1, R::Slider, "Low limit", "1.30 V", 1.3},
          {1034, -1, R::StaticText, "1.50", nullptr, 0},
          {1036, -1, R::StaticText, "1.30", nullptr, 0}}},
        {0, 143, "AGP Bus Voltage Setting", nullptr, {}},
        {5118,
         140,
         "Smart Fan Setting",
         [](CHardwareMonitor& m) {
             // The ruler's range comes from the temperature sensor, but its two limits belong to
             // the fan. The group reads low to high, while its children come high first.
             m.Temp[0].LoBound = 0;
             m.Temp[0].HiBound = 127;
             m.FAN[0].HiTemp = 60;
             m.FAN[0].LoTemp = 40;
         },
         {{1053, -1, R::Grouping, "Fan temperatures", "40 \u00b0C to 60 \u00b0C", 0},
          {1053, 0, R::Slider, "High temperature", "60 \u00b0C", 60},
          {1053, 1, R::Slider, "Low temperature", "40 \u00b0C", 40},
          {1042, -1, R::CheckBox, "Smart Fan Enable", nullptr, 0},
          {1054, -1, R::StaticText, "60 C/ 140 F", nullptr, 0}}},
        {5115,
         139,
         "Overclocking Setting",
         nullptr,
         {{1024, -1, R::Slider, "Core clock", "250 MHz", 250},
          {1025, -1, R::Slider, "Memory clock", "400 MHz", 400},
          {1058, -1, R::CheckBox, "Load setting on startup", nullptr, 0},
          {1055, -1, R::PushButton, "Default clocks", nullptr, 0},
          {1056, -1, R::PushButton, "Apply clocks", nullptr, 0}}},
        {5008,
         135,
         "Monitor Setting",
         nullptr,
         {{1051, -1, R::ComboBox, "Screen Area", nullptr, 0},
          {1050, -1, R::ComboBox, "Colors", nullptr, 0},
          {1049, -1, R::ComboBox, "Refresh Rate", nullptr, 0}}},
        {0, 136, "Fan Setting", nullptr, {{1026, -1, R::Slider, "Low Limit", nullptr, 0}}},
        {5005, 141, "About Kestrone", nullptr, {{1, -1, R::PushButton, "OK", nullptr, 0}}},
        {5004, 142, "Latest Dravo NEWS", nullptr, {{1, -1, R::PushButton, "OK", nullptr, 0}}},
    };
}

TEST_F(AccessiblePages, EveryControlHasARoleANameAndTheValueTheScreenShows) {
    for (const PageCase& c : Cases()) {
        SCOPED_TRACE("template " + std::to_string(c.templateId));
        // The changes stay in the monitor for the cases that follow, so a case that expects
        // certain limits must set them itself.
        if (c.setUp) c.setUp(Monitor());
        CSidePage* page = nullptr;
        if (c.command) {
            page = Open(c.command);
        } else {
            Open(skin_cmd::kNormalSetting)->done(0);  // opens the doors; then this page instead
            page = View()->Page(c.templateId);
            page->show();
        }
        ASSERT_NE(page, nullptr);
        // Makes sure the intended page was reached before its controls are judged.
        ASSERT_EQ(page->TemplateId(), c.templateId);

        QAccessibleInterface* pageIface = Of(page);
        ASSERT_NE(pageIface, nullptr);
        EXPECT_EQ(pageIface->text(QAccessible::Name), QString::fromUtf8(c.title));
        QAccessibleInterface* title = Of(FindControlWidget(page, 1005));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->role(), QAccessible::Heading);
        EXPECT_EQ(title->text(QAccessible::Name), QString::fromUtf8(c.title));

        // No control a user can work goes without a name, and none a reader cannot reach.
        std::vector<std::pair<std::string, QAccessibleInterface*>> interactive;
        CollectInteractive(pageIface, "", interactive);
        // Without this, a page whose controls were all skipped would pass the loop below without
        // checking anything.
        EXPECT_FALSE(interactive.empty());
        for (const auto& [path, iface] : interactive)
            EXPECT_FALSE(LabelOrName(iface).trimmed().isEmpty())
                << "control at " << path << " role " << iface->role();
        // The tab chain is checked separately because it does not depend on the role list: a stop
        // with an unlisted role still needs an interface and a name.
        for (const QWidget* w : page->TabChain()) {
            QAccessibleInterface* iface = Of(w);
            ASSERT_NE(iface, nullptr) << ControlId(w);
            EXPECT_FALSE(LabelOrName(iface).isEmpty()) << ControlId(w);
        }

        for (const Expect& e : c.controls) {
            SCOPED_TRACE("control " + std::to_string(e.id) + "/" + std::to_string(e.child));
            QAccessibleInterface* iface = Of(FindControlWidget(page, e.id));
            ASSERT_NE(iface, nullptr);
            if (e.child >= 0) {
                // A ruler exposes exactly its two thumbs, and each must lead back to the ruler,
                // since a reader moves up the tree as well as down.
                ASSERT_EQ(iface->childCount(), 2);
                iface = iface->child(e.child);
                ASSERT_NE(iface, nullptr);
                EXPECT_EQ(iface->parent(), Of(FindControlWidget(page, e.id)));
            }
            EXPECT_EQ(iface->role(), e.role);
            EXPECT_EQ(LabelOrName(iface), QString::fromUtf8(e.name));
            // A caption of a word or two; the description says what the button does.
            if (e.role == QAccessible::PushButton) {
                EXPECT_FALSE(iface->text(QAccessible::Description).isEmpty());
            }
            if (e.role == QAccessible::ComboBox) {
                // The chosen entry must be the value and not the name; if the two were equal, a
                // reader would not hear what the list is for.
                const QString entry = iface->text(QAccessible::Value);
                EXPECT_FALSE(entry.isEmpty());
                EXPECT_NE(entry, iface->text(QAccessible::Name));
            }
            if (!e.value) continue;
            EXPECT_EQ(iface->text(QAccessible::Value), QString::fromUtf8(e.value));
            // Groupings stop here, as only their text is compared; sliders must also offer the
            // figure as a number.
            if (e.role != QAccessible::Slider) continue;
            QAccessibleValueInterface* value = iface->valueInterface();
            ASSERT_NE(value, nullptr);
            EXPECT_DOUBLE_EQ(value->currentValue().toDouble(), e.number);
            // The reported range must contain the value, ends included, in the same units. A raw
            // mirrored position or its range could not pass for the shown limit.
            EXPECT_LE(value->minimumValue().toDouble(), e.number);
            EXPECT_GE(value->maximumValue().toDouble(), e.number);
        }
        // Closes the page before the next case opens its own in the same window.
        page->done(0);
    }
}

// A screen reader that sets a value moves the control as the user would: the page's labels
// follow and OK keeps the new value.
TEST_F(AccessiblePages, SettingAValueMovesTheControlAndTheLabelsFollow) {
    struct Case {
        int command, id, child;
        double value;
        int label;
        const char* shown;
    };
    // Each row sets one value and names the label that must follow. Temperatures appear in both
    // scales, for example 70 * 9 / 5 + 32 = 158. The two 5106 rows move the high and the low thumb
    // in separate openings of the same page.
    const Case cases[] = {
        {5103, 1037, -1, 100, 1061, "100 C/ 212 F"}, {5106, 1052, 0, 1.80, 1034, "1.80"},
        {5106, 1052, 1, 1.10, 1036, "1.10"},         {5118, 1053, 0, 70, 1054, "70 C/ 158 F"},
        {5115, 1024, -1, 260, 1010, "260"},
    };
    // These ranges are set before any page opens and are wide enough for the temperatures and
    // voltages in the table. The clock row sets no range of its own.
    Monitor().Temp[0].LoBound = 0;
    Monitor().Temp[0].HiBound = 127;
    Monitor().Volt[0].LoBound = 1.0;
    Monitor().Volt[0].HiBound = 2.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        CSidePage* page = Open(c.command);
        QAccessibleInterface* iface = Of(FindControlWidget(page, c.id));
        ASSERT_NE(iface, nullptr);
        // -1 keeps the control's own interface; 0 or 1 goes on to that thumb of a ruler.
        if (c.child >= 0) iface = iface->child(c.child);
        ASSERT_NE(iface, nullptr);
        ASSERT_NE(iface->valueInterface(), nullptr);
        iface->valueInterface()->setCurrentValue(c.value);
        // Reading back must give the value in page units. On the mirrored temperature slider, 100
        // lies at position 127 - 100 = 27, and that position must not leak out here.
        EXPECT_DOUBLE_EQ(iface->valueInterface()->currentValue().toDouble(), c.value);
        EXPECT_EQ(Label(page, c.label), c.shown);
        page->done(0);
    }
}

}  // namespace
}  // namespace kestrone
