#pragma once

// The window on the simulated machine, with the steps a user takes on the pages that edit the
// monitor's items (temperature, voltage, fan, smart fan) and the places their effects land.
#include <gtest/gtest.h>

#include <QAbstractButton>

#include "window/kestrone_view.h"
#include "config/registry_key.h"
#include "controls/control_id.h"
#include "controls/transparent_controls.h"
#include "sim/chip/sim_chip.h"
#include "support_qt/window_fixture.h"

namespace kestrone::test {

class MonitorPages : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(w.StartWindow()); }

    CKestroneView* View() { return w.frame->View(); }
    CHardwareMonitor& Monitor() { return w.doc->m_Monitor; }
    simchip::SimChip& Chip() { return w.machine.chip->chip(); }

    // Runs a skin command as the user's click does and returns the page it shows.
    CSidePage* Open(int command) {
        View()->OnSkinCommand(command);
        View()->FinishSlide();
        return View()->VisiblePage();
    }
    void Click(CSidePage* page, int id) {
        auto* b = FindControl<QAbstractButton>(page, id);
        ASSERT_NE(b, nullptr) << id;
        b->click();
        View()->FinishSlide();
    }
    static QString Label(CSidePage* page, int id) {
        auto* l = FindControl<CTransparentStatic>(page, id);
        return l ? l->Text() : QStringLiteral("<no label>");
    }
    static bool Ticked(CSidePage* page, int id) {
        return FindControl<QAbstractButton>(page, id)->isChecked();
    }
    static void SetTicked(CSidePage* page, int id, bool on) {
        auto* b = FindControl<QAbstractButton>(page, id);
        if (b->isChecked() != on) b->click();
    }

    // Ends the program (the settings are saved as the window goes), then reads the store.
    void EndProgram() { w.frame.reset(); }
    uint32_t StoredDword(const std::string& item, const std::string& name) {
        CRegistryKey key(w.machine.ports().store);
        key.SetRoot(HKEY_LOCAL_MACHINE);
        uint32_t v = 0xDEADBEEF;
        EXPECT_TRUE(key.ReadDword(w.machine.SettingsKey() + "\\" + item, name, v)) << name;
        return v;
    }
    int StoredFlag(const std::string& item, const std::string& name) {
        CRegistryKey key(w.machine.ports().store);
        key.SetRoot(HKEY_LOCAL_MACHINE);
        uint8_t v = 0xEE;
        EXPECT_TRUE(key.ReadBinary(w.machine.SettingsKey() + "\\" + item, name, &v, 1)) << name;
        return v;
    }

    WindowMachine w;
};

}  // namespace kestrone::test
