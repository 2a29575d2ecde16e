// OK on a page when the store does not take the change (a full disk, a store another program
// keeps locked): the page stays with the user's values, the status line says why, the update
// goes on, and the change is saved once the store takes it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <functional>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

#include "config/registry_key.h"
#include "controls/control_id.h"
#include "controls/ruler_slider.h"
#include "controls/skin_button.h"
#include "controls/transparent_controls.h"
#include "pages/page_table.h"
#include "pages/side_page.h"
#include "support/full_disk.h"
#include "support_qt/window_fixture.h"
#include "window/kestrone_view.h"

namespace kestrone {
namespace {

// Runs both troubles against both page cases, four rounds, each with its own WindowMachine. A
// round opens the page, starts the trouble, edits one control and presses OK, then checks that the
// page and the status text still carry the change. After that it ends the trouble, moves the clock
// on and calls the update timer by hand, and the edited value has to be in the store.
struct Trouble {
    const char* name;
    const char* cause;
    std::function<void(sqlite3*)> begin, end;
};

// One edit and the two places where it is looked for: showsEdit asks the open page, Stored() asks
// the store.
struct PageCase {
    const char* name;
    int command;
    std::function<void(CSidePage*)> edit;
    std::function<bool(CSidePage*)> showsEdit;
    const char* value;  // the stored value that the edit sets, under the settings key
    const char* below;  // its key below the settings key
    uint32_t edited;
};

// The result of the read is not checked; v starts at 0, which is not the edited value of either
// page case.
uint32_t Stored(test::WindowMachine& w, const PageCase& c) {
    CRegistryKey key(w.machine.machine->store.get());
    key.SetRoot(HKEY_LOCAL_MACHINE);
    uint32_t v = 0;
    key.ReadDword(w.machine.SettingsKey() + c.below, c.value, v);
    return v;
}

TEST(UnsavedChange, ThePageKeepsItAndTheWindowSaysWhy) {
    test::FullDisk::Install();
    // The full disk is a static switch and ignores the connection. The lock is a real one: BEGIN
    // IMMEDIATE takes SQLite's write lock on the second connection and holds it until COMMIT.
    const Trouble troubles[] = {
        {"full disk", "database or disk is full", [](sqlite3*) { test::FullDisk::Set(true); },
         [](sqlite3*) { test::FullDisk::Set(false); }},
        {"locked", "locked", [](sqlite3* o) { sqlite3_exec(o, "BEGIN IMMEDIATE", 0, 0, 0); },
         [](sqlite3* o) { sqlite3_exec(o, "COMMIT", 0, 0, 0); }},
    };
    const PageCase pages[] = {
        {"temperature", skin_cmd::kTempItem,
         [](CSidePage* p) {
             // The slider is mirrored, so Home, its minimum, is the highest temperature: 127 on
             // the 0 to 127 range.
             QTest::keyClick(FindControl<CTransparentSlider>(p, 1037), Qt::Key_Home);
         },
         [](CSidePage* p) { return FindControl<CTransparentStatic>(p, 1041)->Text() == "127"; },
         "HiLimit", "\\Temp1", 127},
        {"preferences", skin_cmd::kNormalSetting,
         [](CSidePage* p) { FindControl<QCheckBox>(p, 1001)->setChecked(true); },
         [](CSidePage* p) { return FindControl<QCheckBox>(p, 1001)->isChecked(); }, "Startup", "",
         1},
    };
    for (const Trouble& t : troubles) {
        for (const PageCase& c : pages) {
            const std::string name = std::string(t.name) + ", " + c.name;
            test::WindowMachine w;
            ASSERT_TRUE(w.StartWindow()) << name;
            sqlite3* other = nullptr;
            ASSERT_EQ(sqlite3_open((w.machine.machine->folder + "/registry.db").c_str(), &other),
                      SQLITE_OK);
            CKestroneView* view = w.frame->View();
            view->OnSkinCommand(c.command);
            view->FinishSlide();
            CSidePage* page = view->VisiblePage();
            ASSERT_NE(page, nullptr) << name;
            // If the store already held the edited value, the last check of the round would pass
            // without any save.
            ASSERT_NE(Stored(w, c), c.edited) << name;

            // The trouble starts only now, so that the window and the page open on a working
            // store.
            t.begin(other);
            c.edit(page);
            const auto before = std::chrono::steady_clock::now();
            FindControl<QAbstractButton>(page, 1)->click();
            view->FinishSlide();
            // click() returns only when OK has been handled, so a long wait for the lock would
            // hold up the window and show here.
            EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(1200))
                << name;
            EXPECT_EQ(view->VisiblePage(), page) << name;
            EXPECT_TRUE(c.showsEdit(page)) << name;
            const QString said = view->PlainButton(skin_cmd::kStatus)->text();
            EXPECT_TRUE(said.startsWith(QStringLiteral("Not saved: ")))
                << name << ": " << said.toStdString();
            EXPECT_TRUE(said.contains(QLatin1String(t.cause)))
                << name << ": " << said.toStdString();
            view->OnUpdateTimer(1);  // the update goes on, and says it still
            EXPECT_TRUE(view->PlainButton(skin_cmd::kStatus)->text().startsWith("Not saved"));

            t.end(other);
            // The simulated clock jumps a whole retry interval, so the next timer call is due to
            // try the save again without a real wait.
            w.machine.clock.Advance(CPendingSaves::kRetryEveryMs);
            view->OnUpdateTimer(1);
            EXPECT_FALSE(view->PlainButton(skin_cmd::kStatus)->text().contains("Not saved"))
                << name;
            EXPECT_EQ(Stored(w, c), c.edited) << name;
            sqlite3_close(other);
        }
    }
}

}  // namespace
}  // namespace kestrone
