// The window on the whole simulated machine: skin layout, commands, doors, help pane,
// readouts, tray menu and exit.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <vector>

#include <QAccessible>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include "config/registry_key.h"
#include "controls/bitmap_dialog.h"
#include "controls/control_accessibility.h"
#include "controls/control_id.h"
#include "controls/skin_button.h"
#include "support/temp_dir.h"
#include "support_qt/widget_test_util.h"
#include "support_qt/window_fixture.h"
#include "window/help_pane.h"
#include "window/kestrone_view.h"

namespace kestrone {
namespace {

using test::WindowMachine;

// What a screen reader calls a widget.
QString Spoken(QWidget* w) {
    // Qt gives no interface for a null or unsupported object. The empty string then makes a name
    // check fail instead of crashing the test.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(QAccessible::Name) : QString();
}

// Works on its own copy of the skin and replaces the first occurrence of the line. A line that
// isn't found leaves the skin as it was, so the text passed here has to match the default skin
// exactly. An empty replacement takes the key away but leaves its line break.
std::string WithKey(std::string skin, const std::string& line, const std::string& replacement) {
    const size_t at = skin.find(line);
    if (at != std::string::npos) skin.replace(at, line.size(), replacement);
    return skin;
}

// The box keeps its words and says beneath them what is wrong with which file.
TEST(SkinLayout, HelpPanePositionMustHoldFourFields) {
    // Each case leads to the same heading and differs in the cause that follows the file's path:
    // too few numbers, no key at all, or no file. The last case keeps a good skin text, so that
    // the missing file is the one thing wrong.
    const struct {
        const char* what;
        std::string skin;
        bool removeSkin;
        std::string cause;  // after the skin file's path
    } cases[] = {
        {"three fields",
         WithKey(WindowMachine::DefaultSkin(), "HtmlViewPos=150,20,290,180",
                 "HtmlViewPos=10,20,30"),
         false,
         " gives HtmlViewPos=10,20,30 in [IniInfo], not four numbers (left,top,right,bottom)."},
        {"no key", WithKey(WindowMachine::DefaultSkin(), "HtmlViewPos=150,20,290,180", ""), false,
         " has no HtmlViewPos in [IniInfo]."},
        {"no Skin.ini", WindowMachine::DefaultSkin(), true, " does not exist."},
    };
    for (const auto& c : cases) {
        WindowMachine w(c.skin);
        const std::string skinFile = w.skinFolder + "/Skin.ini";
        // Has to come after the machine is constructed, since its skin folder must exist by then,
        // and before StartWindow, which reads the skin.
        if (c.removeSkin) std::filesystem::remove(skinFile);
        EXPECT_FALSE(w.StartWindow()) << c.what;
        // Stops here if nothing was reported, because back() on an empty list is undefined.
        ASSERT_FALSE(w.machine.messages.shown.empty()) << c.what;
        EXPECT_EQ(w.machine.messages.shown.back().text,
                  "Cannot get Html View Window position\n\nThe skin file " +
                      w.doc->GetIniInfo("Kestrone") + c.cause)
            << c.what;
        // The expected text above takes its path from the document itself, so it would agree with
        // a wrong path too. This check ties the message to the skin file the case really prepared.
        EXPECT_NE(w.machine.messages.shown.back().text.find(skinFile), std::string::npos)
            << w.machine.messages.shown.back().text;
        // The simulated process records the exit status instead of ending the test program.
        // Comparing the whole list also proves that exit was asked for exactly once.
        EXPECT_EQ(w.machine.process.exits, std::vector<int>{kStartupCheckStatus});
    }
    {
        // Four fields are enough even when the last has letters after its digits: "40abc" counts
        // as 40. The fields are edges, not sizes, so left 10, top 20, right 30 and bottom 40 give
        // a pane at (10, 20) that is 30 - 10 = 20 wide and 40 - 20 = 20 high.
        WindowMachine w(WithKey(WindowMachine::DefaultSkin(), "HtmlViewPos=150,20,290,180",
                                "HtmlViewPos=10,20,30,40abc"));
        ASSERT_TRUE(w.StartWindow());
        EXPECT_EQ(w.frame->View()->HelpPane()->geometry(), QRect(10, 20, 20, 20));
        EXPECT_EQ(ControlId(w.frame->View()->HelpPane()), 130);
        // A valid position places the pane but does not show it; it stays hidden until the doors
        // have opened.
        EXPECT_TRUE(w.frame->View()->HelpPane()->isHidden());
    }
}

// The count in the skin decides how many voltage readouts exist. A missing or negative count gives
// none, and one that is too large is cut to the nine slots there are.
TEST(SkinLayout, ReadoutCountsCreateTheirSlotsOnly) {
    struct Case {
        const char* line;
        std::vector<int> ids;  // command ids of the voltage readouts created
    };
    // Slot n has command id 5105 + n, so a count of 2 gives 5106 and 5107, and a count of 12 ends
    // at 5114, the ninth slot.
    const Case cases[] = {
        {"Volt_Num=2", {5106, 5107}},
        {"", {}},
        {"Volt_Num=-3", {}},
        {"Volt_Num=12", {5106, 5107, 5108, 5109, 5110, 5111, 5112, 5113, 5114}},
    };
    for (const Case& c : cases) {
        WindowMachine w(WithKey(WindowMachine::DefaultSkin(), "Volt_Num=2", c.line));
        ASSERT_TRUE(w.StartWindow()) << c.line;
        std::vector<int> ids;
        // Slots are numbered from 1, and Readout gives null for one that was not created.
        // Collecting ids in slot order lets one comparison check both the number of readouts and
        // their numbering.
        for (int n = 1; n <= 9; ++n)
            if (CReadoutItem* r = w.frame->View()->Readout(ReadoutGroup::kVolt, n))
                ids.push_back(ControlId(r->Button()));
        EXPECT_EQ(ids, c.ids) << c.line;
    }
}

TEST(SkinLayout, FrameTakesTheBackgroundSizeAndMissingPicturesAreEmpty) {
    {
        // The default skin's background is 300 by 200, and the frame takes that size without any
        // margin.
        WindowMachine w;
        ASSERT_TRUE(w.StartWindow());
        EXPECT_EQ(w.frame->size(), QSize(300, 200));
    }
    {
        // With every .bmp gone the window still starts: it falls back to 640 by 480, reports
        // nothing, and creates its readouts all the same. Pictures are therefore optional, unlike
        // the help pane's position.
        WindowMachine w;
        for (const auto& e : std::filesystem::directory_iterator(w.skinFolder))
            if (e.path().extension() == ".bmp") std::filesystem::remove(e.path());
        ASSERT_TRUE(w.StartWindow());
        EXPECT_EQ(w.frame->size(), QSize(640, 480));
        EXPECT_TRUE(w.machine.messages.shown.empty());
        EXPECT_NE(w.frame->View()->Readout(ReadoutGroup::kTemp, 1), nullptr);
    }
}

TEST(SkinLayout, CaptionTakesTheLanguageKeyThenThePlainOne) {
    WindowMachine w;
    ASSERT_TRUE(w.StartWindow());
    CKestroneView* v = w.frame->View();
    EXPECT_EQ(v->Readout(ReadoutGroup::kVolt, 1)->Label()->Text(), "AGP");
    // A readout without caption text still has its label, and the label is empty. Code that uses
    // Label() on this readout gets an object, not null.
    EXPECT_EQ(v->Readout(ReadoutGroup::kVolt, 2)->Label()->Text(), "");
    EXPECT_EQ(v->CaptionItem(5006)->Label()->Text(), "Setup");
}

// Runs each command with another page already showing, so a command has to replace what is there
// and not merely open something on an empty faceplate.
TEST(SkinCommands, EachCommandShowsItsPageAndHelpDocument) {
    struct Case {
        int id;
        int page;  // 0: no page
        const char* document;
    };
    // Several ids may share a page: both fan commands lead to the smart fan page and both NVVDD
    // ids to one warning page. Id 5050 has no page, so it takes the logo's page away and shows
    // none, yet the doors still end open. Its empty document skips the help check.
    const Case cases[] = {
        {skin_cmd::kHelp, page::kNews, "QUESTION.HTM"},
        {skin_cmd::kLogo, page::kAbout, "ABOUT.HTM"},
        {skin_cmd::kNormalSetting, page::kPreferences, "GENERAL.HTM"},
        {skin_cmd::kMonitorSetting, page::kMonitorSetting, "MONITORSETTING.HTM"},
        {skin_cmd::kFanItem, page::kSmartFan, "SMARTFAN.HTM"},
        {skin_cmd::kFanSetting, page::kSmartFan, "SMARTFAN.HTM"},
        {skin_cmd::kTempItem, page::kTempWarning, "TEMPSETTING.HTM"},
        {skin_cmd::kVddqItem, page::kVddqWarning, "VDDQSETTING.HTM"},
        {skin_cmd::kNvVddItem, page::kNvVddWarning, "NVVDDWARNING.HTM"},
        {skin_cmd::kNvVddItemLast, page::kNvVddWarning, "NVVDDWARNING.HTM"},
        {skin_cmd::kClockItem, page::kOverclock, "OVERCLOCK.HTM"},
        {5050, 0, ""},
    };
    WindowMachine w;
    ASSERT_TRUE(w.StartWindow());
    CKestroneView* v = w.frame->View();
    for (const Case& c : cases) {
        v->OnSkinCommand(skin_cmd::kLogo);  // some other page first
        v->OnSkinCommand(c.id);
        // Brings a running slide to its end at once, so the checks need no timer. The help pane
        // appears when the doors have opened, so its address is read after this.
        v->FinishSlide();
        CBitmapDialog* shown = v->VisiblePage();
        // Template id 0 stands for no visible page, which matches the 0 in the table.
        EXPECT_EQ(shown ? shown->TemplateId() : 0, c.page) << c.id;
        EXPECT_TRUE(v->DoorsOpen()) << c.id;
        if (*c.document) {
            // The leading slash makes the whole file name match, not just the end of a longer one.
            EXPECT_TRUE(v->HelpPane()->LocationUrl().endsWith(QString("/") + c.document)) << c.id;
        }
    }
}

TEST(SkinCommands, StatusLineAndWindowButtonsLeavePagesAndDoorsAlone) {
    WindowMachine w;
    ASSERT_TRUE(w.StartWindow());
    CKestroneView* v = w.frame->View();
    v->OnSkinCommand(skin_cmd::kVddqItem);
    v->FinishSlide();
    // Taken while the doors are open, so that any movement caused by the ids below shows as a
    // different rectangle.
    const QRect left = v->LeftDoorRect();
    // These ids act without touching the panel: the page stays the same object, no slide starts,
    // and the doors keep their place.
    for (int id : {5119, 5001, 5003}) {
        v->OnSkinCommand(id);
        EXPECT_EQ(v->VisiblePage(), v->Page(page::kVddqWarning)) << id;
        EXPECT_TRUE(v->DoorsOpen()) << id;
        EXPECT_FALSE(v->Sliding()) << id;
        EXPECT_EQ(v->LeftDoorRect(), left) << id;
    }
    // At least one of the three ids hands something to the shell. The simulated shell records the
    // request instead of launching anything, which makes the verb readable here.
    ASSERT_FALSE(w.machine.shell.opens.empty());
    EXPECT_EQ(w.machine.shell.opens.back().verb, "open");
}

TEST(SkinCommands, LampClickSendsTheReadoutsCommand) {
    WindowMachine w;
    ASSERT_TRUE(w.StartWindow());
    CKestroneView* v = w.frame->View();
    v->Readout(ReadoutGroup::kVolt, 1)->LampNormal()->click();
    // The page counts as visible as soon as the command is handled, before the doors have finished
    // sliding, so no FinishSlide is needed. Clicking the lamp leads to the same page as the
    // readout's own command.
    EXPECT_EQ(v->VisiblePage(), v->Page(page::kVddqWarning));
}

TEST(Doors, OpenInTenPixelStepsAndCloseBackToTheStart) {
    WindowMachine w;
    ASSERT_TRUE(w.StartWindow());
    CKestroneView* v = w.frame->View();
    // Both doors' closed positions are the reference for every offset below and for the exact
    // return at the end.
    const QRect left0 = v->LeftDoorRect(), right0 = v->RightDoorRect();
    // The list of offsets below holds for a door 95 pixels wide. If the skin's door changes, this
    // stops the test before the offsets fail in a less obvious way.
    ASSERT_EQ(left0.width(), 95);

    v->SlidePanel(true);
    std::vector<int> offsets;
    // Drives the slide by hand, one tick at a time. The left door moves left and the right door
    // moves right, so the two differences are taken in opposite directions and have to be equal
    // after each tick.
    while (v->Sliding()) {
        v->SlideTick();
        offsets.push_back(left0.left() - v->LeftDoorRect().left());
        EXPECT_EQ(v->RightDoorRect().left() - right0.left(), offsets.back());
        EXPECT_FALSE(v->HelpPane()->isVisible() && v->Sliding());
    }
    // The first tick leaves the doors where they are and each later one adds ten pixels. The slide
    // ends at 90, the last multiple of ten below the width of 95, which makes ten ticks in all.
    EXPECT_EQ(offsets, (std::vector<int>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90}));
    EXPECT_TRUE(v->DoorsOpen());
    // isHidden looks at the pane's own state, whereas isVisible also needs its parents to be on
    // screen. The check therefore holds whether or not the frame has been shown.
    EXPECT_FALSE(v->HelpPane()->isHidden());

    v->SlidePanel(true);  // already open: nothing moves
    EXPECT_FALSE(v->Sliding());

    v->SlidePanel(false);
    // The help goes away when the close is requested, before the first tick, so the doors do not
    // close over a pane that is still showing.
    EXPECT_TRUE(v->HelpPane()->isHidden());
    int steps = 0;
    while (v->Sliding()) {
        v->SlideTick();
        ++steps;
    }
    // Closing takes as many ticks as opening did, and both doors return exactly to their first
    // rectangles. A step lost or added at either end would leave them displaced after each round.
    EXPECT_EQ(steps, 10);
    EXPECT_FALSE(v->DoorsOpen());
    EXPECT_EQ(v->LeftDoorRect(), left0);
    EXPECT_EQ(v->RightDoorRect(), right0);
}

// A door drawn absurdly wide in the skin slides no longer than the window is wide.
TEST(Doors, AnAbsurdlyWideDoorStillSlidesInAMomentsSteps) {
    // The door is now almost two thousand million pixels wide. Sliding its full width at ten
    // pixels a tick would take nearly two hundred million ticks.
    WindowMachine w(WithKey(WindowMachine::DefaultSkin(), "LeftDoorPos=100,20,195,180",
                            "LeftDoorPos=100,20,2000000000,180"));
    ASSERT_TRUE(w.StartWindow());
    CKestroneView* v = w.frame->View();
    v->SlidePanel(true);
    int steps = 0;
    // The cap lets a slide that is far too long fail the limit below instead of keeping the test
    // running.
    while (v->Sliding() && steps < 100000) {
        v->SlideTick();
        ++steps;
    }
    EXPECT_LE(steps, 65 + 1);
    // The doors count as open when the shortened slide ends, although the door has not moved by
    // its whole width.
    EXPECT_TRUE(v->DoorsOpen());
}

// Covers a new request at two moments: while the doors are opening and while they are closing. In
// both, positions have to be worked out from where the earlier slide would have ended, not from
// where it was interrupted, or the doors would drift a little each time.
TEST(Doors, ARequestDuringASlideNeverLeavesThemMisplaced) {
    WindowMachine w;
    ASSERT_TRUE(w.StartWindow());
    CKestroneView* v = w.frame->View();
    const QRect left0 = v->LeftDoorRect(), right0 = v->RightDoorRect();

    v->OnSkinCommand(skin_cmd::kNormalSetting);
    v->SlideTick();
    v->SlideTick();
    v->OnSkinCommand(skin_cmd::kTempItem);  // a second page while the doors open: no second opening
    // No tick or FinishSlide has run since the second command. The command itself completed the
    // slide, from two ticks in to the full 90 pixels.
    EXPECT_TRUE(v->DoorsOpen());
    EXPECT_FALSE(v->Sliding());
    EXPECT_EQ(v->LeftDoorRect(), left0.translated(-90, 0));

    v->SlidePanel(false);
    v->SlideTick();
    v->SlidePanel(true);  // opens again from where the close would have ended
    v->FinishSlide();
    // Starting again from the one-tick position would end somewhere other than 90 pixels left of
    // the closed place.
    EXPECT_EQ(v->LeftDoorRect(), left0.translated(-90, 0));
    v->SlidePanel(false);
    v->FinishSlide();
    // A full close after the interrupted one has to land on the very first rectangle, which shows
    // that no offset was left over.
    EXPECT_EQ(v->LeftDoorRect(), left0);
    EXPECT_EQ(v->RightDoorRect(), right0);
}

// Links go through setSource. It picks out the program's own app: links, lets the rest load as
// documents, and keeps the pane's address in step with what is shown.
TEST(HelpPane, AppLinksAreCaughtAndOrdinaryLinksFollowed) {
    WindowMachine w;
    ASSERT_TRUE(w.StartWindow());
    CKestroneView* v = w.frame->View();
    CHMHtmlCtrl* pane = v->HelpPane();
    v->OnSkinCommand(skin_cmd::kNormalSetting);
    v->FinishSlide();
    // Kept so that the link below can be shown to have changed nothing.
    const QString general = pane->LocationUrl();
    ASSERT_TRUE(general.endsWith("/GENERAL.HTM"));
    ASSERT_FALSE(pane->toPlainText().isEmpty());
    // The documents' shared style sheet comes from the package too.
    EXPECT_TRUE(pane->document()->toHtml().contains("#8fe3a0"));

    // An app: link with one colon and "close" is swallowed: nothing loads, the address stays, and
    // the pane stays up. Only the form with two colons and "ok", tried below, hides the pane.
    pane->setSource(QUrl("app:close"));
    EXPECT_EQ(pane->LocationUrl(), general);
    EXPECT_FALSE(pane->isHidden());

    // A bare file name is resolved against the document being shown, so links between help pages
    // work without a full address.
    pane->setSource(QUrl("SMARTFAN.HTM"));
    EXPECT_TRUE(pane->source().toString().endsWith("/SMARTFAN.HTM"))
        << pane->source().toString().toStdString();
    EXPECT_FALSE(pane->toPlainText().isEmpty());

    // QUrl lowers the case of the scheme but not of what follows it, so accepting "APP::OK"
    // depends on the rest being compared without regard to case.
    for (const char* ok : {"app::ok", "APP::OK"}) {
        // The round before hid the pane, so it is shown again; otherwise the second spelling would
        // pass without doing anything.
        pane->show();
        pane->setSource(QUrl(ok));
        EXPECT_TRUE(pane->isHidden()) << ok;
        // Closing also empties the address and the text, so the pane does not keep a document that
        // is no longer shown.
        EXPECT_TRUE(pane->LocationUrl().isEmpty()) << ok;
        EXPECT_TRUE(pane->toPlainText().isEmpty()) << ok;
    }
    EXPECT_TRUE(v->DoorsOpen());  // the doors stay as they were

    // A page missing from the package is reported inside the pane as text, and the window carries
    // on.
    v->ShowHelpPage("NOSUCH.HTM");
    EXPECT_TRUE(pane->toPlainText().contains("not found"));
}

TEST(HelpPackage, AnUnloadablePackageEndsWithItsMessage) {
    WindowMachine w;
    // Has to be written before StartWindow, which loads the package. The file exists but is not in
    // Qt's resource format, so this is a failed load and not a missing file.
    test::WriteFileText(w.machine.program.path() + "/KSTHLPENU.rcc", "not a resource file");
    EXPECT_FALSE(w.StartWindow());
    ASSERT_FALSE(w.machine.messages.shown.empty());
    // The caption is compared letter for letter, so "Warring" has to stay spelled this way in the
    // program for the test to pass.
    EXPECT_EQ(w.machine.messages.shown.back().caption, "Warring");
    EXPECT_EQ(
        w.machine.messages.shown.back().text,
        "DLL load false!\n\nThe help package " + w.doc->m_strHelpDll + ": not a resource package.");
    // The expected message is built from the document's own path, so this checks separately that
    // the path names the file written above.
    EXPECT_NE(w.doc->m_strHelpDll.find("KSTHLPENU.rcc"), std::string::npos);
    EXPECT_EQ(w.machine.process.exits, std::vector<int>{kStartupCheckStatus});
}

TEST(HelpPackage, EveryPageIsBuiltFromItsTemplate) {
    WindowMachine w;
    ASSERT_TRUE(w.StartWindow());
    // Runs over the program's own page table, so a page added there is covered without changing
    // this test.
    for (const PageEntry& entry : kPages) {
        const int id = entry.templateId;
        // Page builds the page if it does not exist yet. Building must not show it, which the
        // hidden check below confirms.
        CBitmapDialog* page = w.frame->View()->Page(id);
        ASSERT_NE(page, nullptr) << id;
        EXPECT_TRUE(page->isHidden()) << id;
        EXPECT_TRUE(page->HasBackground()) << id;
        EXPECT_NE(FindControlWidget(page, 1), nullptr) << id;  // every page has its OK
    }
    // Building every page caused no message box, so no page had to complain while it was being set
    // up.
    EXPECT_TRUE(w.machine.messages.shown.empty());
}

// Pages and the help pane are built when first needed. Updates, an alarm, the tray's
// commands and the history window build none; a page's first opening builds that page and
// the pane alone; a closed page stays built, so it opens again as the user left it.
TEST(LazyPages, NothingIsBuiltUntilAPageOpensAndAClosedPageStays) {
    WindowMachine w;
    // The limit is written as hexadecimal: 00000014 is 20 degrees, below the simulated card's
    // temperature, so the updates raise an alarm. It has to be imported before StartWindow,
    // because the settings are read at the start.
    w.machine.Import("REGEDIT4\n[HKEY_LOCAL_MACHINE\\" + w.machine.SettingsKey() +
                     "\\Temp1]\n\"HiLimit\"=dword:00000014\n");
    // The second argument says whether the simulated desktop has a notification area. The tray
    // commands below need one.
    ASSERT_TRUE(w.StartWindow({}, true));
    CMainFrame* f = w.frame.get();
    CKestroneView* v = f->View();
    // BuiltPage looks without building, while Page would create what it was asked for and so spoil
    // the very thing being checked.
    auto built = [v] {
        std::vector<int> ids;
        for (const PageEntry& e : kPages)
            if (v->BuiltPage(e.templateId)) ids.push_back(e.templateId);
        return ids;
    };
    for (int i = 0; i < 3; ++i) {
        w.machine.clock.Advance(1000);
        v->OnUpdateTimer(1);
    }
    // Makes sure the alarm really came; without it, finding nothing built would say little about
    // alarms.
    ASSERT_TRUE(f->ShowsAlarm());
    for (int command :
         {tray_cmd::kMaximize, tray_cmd::kMinimize, tray_cmd::kMaximize, tray_cmd::kHistory})
        f->OnCommand(command);
    EXPECT_EQ(built(), std::vector<int>{});
    EXPECT_EQ(v->BuiltHelpPane(), nullptr);

    v->OnSkinCommand(skin_cmd::kTempItem);
    v->FinishSlide();
    // One page opened means one page built. The help pane now exists too, with that page's
    // document in it.
    EXPECT_EQ(built(), std::vector<int>{page::kTempWarning});
    CSidePage* temp = v->VisiblePage();
    ASSERT_EQ(temp, v->BuiltPage(page::kTempWarning));
    ASSERT_NE(v->BuiltHelpPane(), nullptr);
    EXPECT_TRUE(v->BuiltHelpPane()->isVisible());
    EXPECT_TRUE(v->BuiltHelpPane()->LocationUrl().endsWith("/TEMPSETTING.HTM"));

    // The spy is connected before the page closes, as it records only signals sent after its
    // creation.
    QSignalSpy closed(v, &CKestroneView::panelClosed);
    // reject is what Cancel and Escape call on a dialog. The page starts the close, and
    // FinishSlide then completes the doors' movement.
    temp->reject();
    v->FinishSlide();
    EXPECT_FALSE(v->BuiltHelpPane()->isVisible());
    EXPECT_EQ(closed.count(), 1);
    v->OnSkinCommand(skin_cmd::kTempItem);
    v->FinishSlide();
    // The same pointer comes back, so the page was hidden and shown again and not rebuilt.
    // Whatever the user left in its controls is still there.
    EXPECT_EQ(v->VisiblePage(), temp);
    EXPECT_EQ(built(), std::vector<int>{page::kTempWarning});
    EXPECT_TRUE(w.machine.messages.shown.empty());
}

TEST(Update, ALastingAlarmLightsTheLampAndTheStatusLine) {
    WindowMachine w;
    w.machine.Import("REGEDIT4\n[HKEY_LOCAL_MACHINE\\" + w.machine.SettingsKey() +
                     "\\Temp1]\n\"HiLimit\"=dword:00000014\n");
    ASSERT_TRUE(w.StartWindow());
    CKestroneView* v = w.frame->View();
    CReadoutItem* temp = v->Readout(ReadoutGroup::kTemp, 1);
    EXPECT_TRUE(temp->LampOn()->isHidden());
    // The countdown starts at 30 on the first update with the alarm, so three updates one second
    // apart read 30, 29 and 28. That is where the 28 in the status line comes from.
    for (int i = 0; i < 3; ++i) {
        w.machine.clock.Advance(1000);
        v->OnUpdateTimer(1);
    }
    // The two lamps exclude each other: the alarm lamp appears as the normal one goes.
    EXPECT_FALSE(temp->LampOn()->isHidden());
    EXPECT_TRUE(temp->LampNormal()->isHidden());
    EXPECT_EQ(v->StatusLine()->text(), "Power-off in 28 s: Temperature abnormal!");
    EXPECT_TRUE(temp->Button()->text().contains("C\n"));
    EXPECT_TRUE(v->Readout(ReadoutGroup::kOther, 1)->Button()->text().endsWith("\nMHz"));
    // The alarm belongs to the readout that is out of limits; the voltage keeps its normal lamp.
    EXPECT_FALSE(v->Readout(ReadoutGroup::kVolt, 1)->LampNormal()->isHidden());
    v->OnUpdateTimer(2);  // another timer: nothing happens
}

// A chip that does not answer: the faceplate shows no readings, no lamp, no alarm anywhere,
// and the status line says why; the readings come back with the chip.
TEST(Update, ASilentChipShowsDashesAndSaysSo) {
    WindowMachine w;
    ASSERT_TRUE(w.StartWindow({}, true));
    CMainFrame* f = w.frame.get();
    CKestroneView* v = f->View();
    auto& chip = w.machine.chip->chip();
    // The fault covers every sensor from now until 2500 ms later. The update at 1000 ms falls
    // inside it. Of the five that follow, the one at 2000 ms is still silent and those from 3000
    // ms on get answers.
    chip.InjectFault({chip.NowMs(), chip.NowMs() + 2500, simchip::FaultKind::NoResponse,
                      simchip::Sensor::All, 0});
    w.machine.clock.Advance(1000);
    v->OnUpdateTimer(1);
    CReadoutItem* temp = v->Readout(ReadoutGroup::kTemp, 1);
    // Both kinds of reading are checked, since one silent chip has to blank the temperature and
    // the voltages together.
    for (CReadoutItem* r :
         {temp, v->Readout(ReadoutGroup::kVolt, 1), v->Readout(ReadoutGroup::kVolt, 2)}) {
        EXPECT_TRUE(r->Button()->text().startsWith("--")) << r->Button()->text().toStdString();
        EXPECT_TRUE(r->LampOn()->isHidden());
    }
    EXPECT_EQ(v->StatusLine()->text(), "Monitor chip does not answer");
    // A missing reading must not count as one out of limits, or a silent chip would start a
    // power-off countdown.
    EXPECT_FALSE(f->ShowsAlarm());
    EXPECT_TRUE(f->TrayIcon()->toolTip().contains("Monitor chip does not answer"));
    for (int i = 0; i < 5; ++i) {
        w.machine.clock.Advance(1000);
        v->OnUpdateTimer(1);
    }
    // Nothing has to be reset by hand: the first good reading clears the message.
    EXPECT_EQ(v->StatusLine()->text(), "Video Card Normal");
    EXPECT_FALSE(temp->Button()->text().startsWith("--"));
}

// While a power-off counts down the status line shows the seconds, and a screen reader has
// them in its name; where the power-off is forbidden nothing counts down.
TEST(Update, APowerOffCountdownShowsItsSecondsToEyeAndScreenReader) {
    for (const bool forbidden : {false, true}) {
        WindowMachine w;
        w.machine.Import("REGEDIT4\n[HKEY_LOCAL_MACHINE\\" + w.machine.SettingsKey() +
                         "\\Temp1]\n\"HiLimit\"=dword:00000014\n");
        // Set before the window starts, so the first alarm already finds the power-off forbidden.
        if (forbidden)
            w.machine.power.availability = {PowerOffAvailability::State::kForbidden, "No."};
        ASSERT_TRUE(w.StartWindow());
        CKestroneView* v = w.frame->View();
        // Six updates show 30 down to 25, the first already reading 30. When the power-off is
        // forbidden the same six updates keep showing the bare alarm text.
        for (int second = 30; second >= 25; --second) {
            w.machine.clock.Advance(1000);
            v->OnUpdateTimer(1);
            const QString shown =
                forbidden ? QStringLiteral("Temperature abnormal!")
                          : QStringLiteral("Power-off in %1 s: Temperature abnormal!").arg(second);
            EXPECT_EQ(v->StatusLine()->text(), shown);
            // The spoken name has to change together with the text, or a screen reader would go on
            // reading an old number of seconds.
            EXPECT_EQ(Spoken(v->StatusLine()), shown);
        }
    }
}

// An alarm shows everywhere a user may look: the value itself, the status line, the tray
// icon and its tooltip; and everything returns when the reading does.
TEST(Update, AnAlarmTurnsValueStatusAndTrayAndReturns) {
    WindowMachine w;
    w.machine.Import("REGEDIT4\n[HKEY_LOCAL_MACHINE\\" + w.machine.SettingsKey() +
                     "\\Temp1]\n\"HiLimit\"=dword:00000014\n");
    ASSERT_TRUE(w.StartWindow({}, true));
    CMainFrame* f = w.frame.get();
    CKestroneView* v = f->View();
    // The cast is not checked at run time. It relies on a readout's button being a
    // CShadowTextButton, the type that offers CaptionColour.
    auto* value = static_cast<CShadowTextButton*>(v->Readout(ReadoutGroup::kTemp, 1)->Button());
    auto* vddq = static_cast<CShadowTextButton*>(v->Readout(ReadoutGroup::kVolt, 1)->Button());
    const QColor green(0, 255, 0);
    // Read before the first update, while no alarm can have changed it, and used for both the
    // change and the return.
    const QColor statusNormal = v->StatusLine()->TextColor();
    EXPECT_FALSE(f->ShowsAlarm());

    auto tick = [&] {
        w.machine.clock.Advance(1000);
        v->OnUpdateTimer(1);
    };
    tick();
    EXPECT_NE(value->CaptionColour(), green);
    // Asks for full red instead of one exact colour, so the alarm's shade may vary. The normal
    // green has no red in it.
    EXPECT_EQ(value->CaptionColour().red(), 255);
    EXPECT_EQ(vddq->CaptionColour(), green);
    EXPECT_NE(v->StatusLine()->TextColor(), statusNormal);
    EXPECT_TRUE(f->ShowsAlarm());
    const QString tip = f->TrayIcon()->toolTip();
    EXPECT_TRUE(tip.contains("Temperature abnormal!")) << tip.toStdString();
    // The tooltip shows whole degrees, so the reading is cut to an integer before the search.
    const int celsius = static_cast<int>(w.doc->m_Monitor.Temp[0].Value);
    EXPECT_TRUE(tip.contains(QString::number(celsius))) << tip.toStdString();
    // cacheKey identifies an icon's contents, so differing keys mean that another icon was set,
    // without comparing pixels.
    EXPECT_EQ(f->TrayIcon()->icon().cacheKey() == CMainFrame::ProgramIcon().cacheKey(), false);

    // Raises the limit above the reading in memory instead of cooling the chip. One update is then
    // enough to clear the alarm everywhere.
    w.doc->m_Monitor.Temp[0].HiLimit = 120;
    tick();
    EXPECT_EQ(value->CaptionColour(), green);
    EXPECT_EQ(v->StatusLine()->TextColor(), statusNormal);
    EXPECT_FALSE(f->ShowsAlarm());
    EXPECT_TRUE(f->TrayIcon()->toolTip().contains("Video Card Normal"));
    // Back to the program's icon: the one set the whole program shares, not a new reading.
    EXPECT_EQ(f->TrayIcon()->icon().cacheKey(), CMainFrame::ProgramIcon().cacheKey());
    EXPECT_EQ(f->windowIcon().cacheKey(), CMainFrame::ProgramIcon().cacheKey());
}

// The faceplate from the keyboard alone: Tab visits the readouts, the setting groups and the
// header keys; Enter opens a page, Escape closes it as Cancel does and gives the keyboard back
// to the key; F1 opens the questions page.
TEST(Keyboard, TabEnterEscapeAndF1OnTheFaceplate) {
    WindowMachine w;
    ASSERT_TRUE(w.StartWindow());
    CMainFrame* f = w.frame.get();
    CKestroneView* v = f->View();
    f->show();
    f->activateWindow();
    // Focus belongs to the active window. Without an active one QApplication::focusWidget gives
    // null and the key presses below would have no target.
    QApplication::setActiveWindow(f);
    ASSERT_TRUE(QTest::qWaitForWindowActive(f));

    const QList<QWidget*> chain = v->TabChain();
    // Also guards the front and back calls below, which need a chain that is not empty.
    ASSERT_GE(chain.size(), 6);
    EXPECT_EQ(chain.front(), v->Readout(ReadoutGroup::kOther, 1)->Button());
    EXPECT_EQ(chain.back(), v->PlainButton(5002));
    chain.front()->setFocus(Qt::TabFocusReason);
    // Starts at 1 because the first key already has the focus. On the last round i equals the
    // size, so the remainder is 0 and Tab has to come round to the first key.
    for (qsizetype i = 1; i <= chain.size(); ++i) {  // and round to the first again
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), chain[i % chain.size()]) << i;
    }
    // From the first key, going backwards has to wrap to the last one.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), chain.back());
    for (QWidget* key : chain) EXPECT_FALSE(Spoken(key).isEmpty());

    QWidget* temp = v->Readout(ReadoutGroup::kTemp, 1)->Button();
    temp->setFocus(Qt::TabFocusReason);
    QTest::keyClick(temp, Qt::Key_Return);
    v->FinishSlide();
    ASSERT_EQ(v->VisiblePage(), v->Page(page::kTempWarning));
    // Sent to whatever holds the focus, which after opening should be inside the page. This tests
    // that Escape is handled there as well as on the faceplate.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    v->FinishSlide();
    EXPECT_EQ(v->VisiblePage(), nullptr);
    EXPECT_FALSE(v->DoorsOpen());
    // Focus returns to the key that opened the page, so the user carries on from the same place in
    // the chain.
    EXPECT_EQ(QApplication::focusWidget(), temp);

    QTest::keyClick(temp, Qt::Key_F1);
    v->FinishSlide();
    EXPECT_EQ(v->VisiblePage(), v->Page(page::kNews));
    // Escape on the faceplate itself, not in the page, closes it too.
    QTest::keyClick(v, Qt::Key_Escape);
    v->FinishSlide();
    EXPECT_EQ(v->VisiblePage(), nullptr);
}

// The window opens with the keyboard before the first key, where no ring is missing: Space and
// Enter do nothing unseen, and the first Tab lands on the first reading, ringed.
TEST(Keyboard, TheWindowOpensWhereTabBegins) {
    WindowMachine w;
    ASSERT_TRUE(w.StartWindow());
    CMainFrame* f = w.frame.get();
    CKestroneView* v = f->View();
    f->show();
    f->activateWindow();
    QApplication::setActiveWindow(f);
    ASSERT_TRUE(QTest::qWaitForWindowActive(f));

    const QList<QWidget*> chain = v->TabChain();
    for (QWidget* key : chain) EXPECT_FALSE(key->hasFocus()) << key->accessibleName().toStdString();
    // The keys go to the widget that has the focus at the start, which is none in the chain. If a
    // key were focused without a ring, Space or Enter would open a page the user did not expect.
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
        QTest::keyClick(QApplication::focusWidget(), key);
        EXPECT_EQ(v->VisiblePage(), nullptr) << key;
        EXPECT_FALSE(v->DoorsOpen()) << key;
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), chain.front());
    // Draws the key into an image and looks for the ring's colour; an empty box means that no
    // pixel has it. The fixed 32-bit format makes the colours comparable whatever the platform's
    // own pixmap format is.
    const QImage key = chain.front()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_FALSE(test::BoxOf(key, QColor(0xff, 0xb0, 0x20)).isNull()) << "no ring on the first key";
}

// The plates beside the keys and above the readouts do what their key does.
TEST(SkinCommands, CaptionPlatesAreClickable) {
    WindowMachine w;
    ASSERT_TRUE(w.StartWindow());
    CKestroneView* v = w.frame->View();
    // Each plate is paired with the template id of the page its key opens. The first belongs to a
    // header key, the others to readouts.
    const std::pair<CCaptionLabel*, int> plates[] = {
        {v->CaptionItem(5006)->Label(), 131},
        {v->Readout(ReadoutGroup::kVolt, 1)->Label(), 137},
        {v->Readout(ReadoutGroup::kTemp, 1)->Label(), 138},
    };
    for (const auto& [plate, page] : plates) {
        QTest::mouseClick(plate, Qt::LeftButton, {}, plate->rect().center());
        EXPECT_EQ(v->VisiblePage(), v->Page(page)) << page;
    }
}

TEST(ScreenReader, ReadoutsSayCaptionAndValueAndTheStatusIsAStatusBar) {
    WindowMachine w;
    ASSERT_TRUE(w.StartWindow());
    CKestroneView* v = w.frame->View();
    // One update is needed first, so that the readouts have a value to be spoken after the
    // caption.
    w.machine.clock.Advance(1000);
    v->OnUpdateTimer(1);
    CReadoutItem* temp = v->Readout(ReadoutGroup::kTemp, 1);
    const QString name = Spoken(temp->Button());
    EXPECT_TRUE(name.startsWith("Temperature, ")) << name.toStdString();
    // Either form passes, with or without the degree sign, as long as the Celsius value stands
    // apart and is followed by a comma before the next part.
    EXPECT_TRUE(name.contains(QString::fromUtf8(" \u00b0C, ")) || name.contains(" C, "))
        << name.toStdString();
    EXPECT_TRUE(Spoken(v->Readout(ReadoutGroup::kOther, 1)->Button()).endsWith(" MHz"));
    EXPECT_TRUE(Spoken(temp->LampNormal()).contains("normal"));
    QAccessibleInterface* status = QAccessible::queryAccessibleInterface(v->StatusLine());
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->role(), QAccessible::StatusBar);
    EXPECT_EQ(status->text(QAccessible::Name), v->StatusLine()->text());

    struct Case {
        const char* text;
        const char* spoken;
    };
    // A line break is spoken as a comma between two values but as a space between a number and its
    // unit: "400" over "MHz" gives "400 MHz". The ordinal sign U+00BA becomes the real degree sign
    // U+00B0, a unit joined to its number gets a space, and plain words or an empty text pass
    // unchanged.
    const Case cases[] = {{"45\u00b0C\n113\u00b0F", "45 \u00b0C, 113 \u00b0F"},
                          {"45\u00baC\n113\u00baF", "45 \u00b0C, 113 \u00b0F"},
                          {"45 C\n113 F", "45 C, 113 F"},
                          {"400\nMHz", "400 MHz"},
                          {"1.50V", "1.50 V"},
                          {"High", "High"},
                          {"", ""}};
    for (const Case& c : cases)
        EXPECT_EQ(SpokenValue(QString::fromUtf8(c.text)), QString::fromUtf8(c.spoken)) << c.text;
}

// An alarm reaches a reader as desktop readers announce one: a notification that starts
// showing, named with the alarm, once as it starts and not every second; again only when
// what is out of limits changes or it starts anew. (The events themselves are heard on the
// accessibility bus in the screen-reader test of the program.)
TEST(ScreenReader, AnAlarmIsAnnouncedOnceAsItStarts) {
    WindowMachine w;
    ASSERT_TRUE(w.StartWindow());
    CKestroneView* v = w.frame->View();
    // A child gets its Show event when it really becomes visible, which needs the frame to be on
    // screen.
    w.frame->show();
    auto* notice = v->findChild<CReaderNotice*>();
    ASSERT_NE(notice, nullptr);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(notice);
    EXPECT_EQ(iface->role(), QAccessible::Notification);
    std::vector<QString> announced;
    struct ShowFilter : QObject {
        std::vector<QString>* out;
        bool eventFilter(QObject* o, QEvent* e) override {
            // Reads the name at the moment the notice shows. The name therefore has to be set
            // before the notice is shown, or the old one would be recorded here.
            if (e->type() == QEvent::Show)
                out->push_back(QAccessible::queryAccessibleInterface(o)->text(QAccessible::Name));
            // Returning false passes the event on, so the notice behaves as it would without the
            // filter.
            return false;
        }
    } filter;
    // Has to be set before the filter is installed, because the first Show event writes through
    // this pointer.
    filter.out = &announced;
    notice->installEventFilter(&filter);

    CHardwareMonitor& m = w.doc->m_Monitor;
    struct Step {
        double tempLimit, nvvddLimit;  // the high limits this second
        std::vector<QString> announced;
    };
    const QString hot = "Power-off in 30 s: Temperature abnormal!";
    // Second 2 starts the alarm at 30; seconds 3 and 4 count on without a word. In second 5 the
    // voltage joins in, so the new text is announced with the running count, 27. Seconds 6 and 7
    // are quiet and end the alarm, so second 8 announces again from 30.
    const Step steps[] = {
        {120, 5, {}},
        {20, 5, {hot}},
        {20, 5, {}},
        {20, 5, {}},
        {20, 1.0, {"Power-off in 27 s: Temperature NVVDD abnormal!"}},
        {120, 5, {}},
        {120, 5, {}},
        {20, 5, {hot}},
    };
    int second = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(++second);
        // Both limits are changed in the monitor itself, and the update below judges the next
        // reading by them.
        m.Temp[0].HiLimit = step.tempLimit;
        m.Volt[1].HiLimit = step.nvvddLimit;
        announced.clear();
        w.machine.clock.Advance(1000);
        v->OnUpdateTimer(1);
        EXPECT_EQ(announced, step.announced);
        // Shown while the alarm lasts, to a reader that looks; gone with it.
        EXPECT_EQ(notice->isVisible(), step.tempLimit < 100 || step.nvvddLimit < 2);
    }
}

// The help's links are links to a screen reader, under the pane's page area: named by their
// text, followed as a click follows them, and the list is the shown document's.
TEST(ScreenReader, TheHelpLinksAreLinksAReaderCanFollow) {
    WindowMachine w;
    ASSERT_TRUE(w.StartWindow());
    CKestroneView* v = w.frame->View();
    w.frame->show();
    v->OnSkinCommand(skin_cmd::kHelp);
    v->FinishSlide();
    CHMHtmlCtrl* pane = v->HelpPane();
    ASSERT_FALSE(pane->isHidden());
    // The links hang under the viewport, the part of the pane that scrolls, and not directly under
    // the pane.
    QAccessibleInterface* area = QAccessible::queryAccessibleInterface(pane->viewport());
    ASSERT_NE(area, nullptr);
    EXPECT_NE(QAccessible::queryAccessibleInterface(pane)->indexOfChild(area), -1);
    // Walks the area's children and checks that the tree agrees in both directions: each child
    // names the area as its parent, and the area finds the child at the same index. Links with the
    // same text share one entry in the map, and the last one is kept.
    const auto links = [&] {
        std::map<QString, QAccessibleInterface*> byName;
        for (int i = 0; i < area->childCount(); ++i) {
            QAccessibleInterface* link = area->child(i);
            EXPECT_EQ(link->role(), QAccessible::Link);
            EXPECT_EQ(link->parent(), area);
            EXPECT_EQ(area->indexOfChild(link), i);
            EXPECT_FALSE(link->text(QAccessible::Name).trimmed().isEmpty());
            byName[link->text(QAccessible::Name)] = link;
        }
        return byName;
    };
    auto shown = links();
    ASSERT_TRUE(shown.count("Overclocking"));
    EXPECT_TRUE(shown.count("Preferences"));
    shown["Overclocking"]->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(pane->LocationUrl().endsWith("OVERCLOCK.HTM")) << pane->LocationUrl().toStdString();
    // Taken anew because the interfaces collected before belong to the document that has just been
    // replaced.
    shown = links();
    EXPECT_FALSE(shown.count("Overclocking"));
    ASSERT_TRUE(shown.count("close"));
    // This link hides the pane through the reader's press action, just as a click on it would.
    shown["close"]->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(pane->isHidden());
}

// "close" in a help document hides the help; the next page shows its help again.
TEST(HelpPane, ThePageAfterACloseLinkShowsItsHelp) {
    WindowMachine w;
    ASSERT_TRUE(w.StartWindow());
    CKestroneView* v = w.frame->View();
    v->OnSkinCommand(skin_cmd::kNormalSetting);
    v->FinishSlide();
    v->HelpPane()->setSource(QUrl("app::ok"));
    ASSERT_TRUE(v->HelpPane()->isHidden());
    // The doors are still open from the first page, so no opening slide is there to bring the pane
    // back. The command has to show it by itself.
    v->OnSkinCommand(skin_cmd::kTempItem);
    v->FinishSlide();
    EXPECT_FALSE(v->HelpPane()->isHidden());
    EXPECT_FALSE(v->HelpPane()->toPlainText().isEmpty());
}

// The window's update timer feeds the metrics the settings ask for, as the monitor's loop does.
TEST(Update, TheMetricsTextfileFollowsEachUpdate) {
    WindowMachine w;
    // The file lies in the machine's own temporary program folder, so runs do not see each other's
    // metrics.
    const std::string textfile = w.machine.program.path() + "/kestrone.prom";
    w.machine.Import("REGEDIT4\n[HKEY_LOCAL_MACHINE\\" + w.machine.SettingsKey() +
                     "]\n\"MetricsTextfile\"=\"" + textfile + "\"\n");
    ASSERT_TRUE(w.StartWindow());
    CKestroneView* v = w.frame->View();
    // Starting the window writes nothing; the file appears with the first update.
    EXPECT_FALSE(std::filesystem::exists(textfile));
    w.machine.clock.Advance(1000);
    v->OnUpdateTimer(1);
    const std::string text = test::ReadFileText(textfile);
    const std::string temp = std::to_string(static_cast<int>(w.doc->m_Monitor.Temp[0].Value));
    // One sample line holds the metric, its label and the value. The line break right after the
    // number makes the whole value match, so 45 would not pass for 45.5 or 451.
    EXPECT_NE(text.find("kestrone_temperature_celsius{item=\"Temp1\"} " + temp + "\n"),
              std::string::npos)
        << text;
}

TEST(Exit, TheWindowsEndRunsTheExitStepsOnce) {
    WindowMachine w;
    ASSERT_TRUE(w.StartWindow());
    // The count is shared by all windows in the process, so earlier tests may have raised it. The
    // checks use the difference.
    const int before = CKestroneView::FinalizeCount();
    // Changed in memory alone; finding it in the store below shows that the exit steps saved the
    // settings.
    w.doc->m_Monitor.Temp[0].HiLimit = 77;
    // The window goes before the document. Its end runs the exit steps, and the document's later
    // end must not run them a second time.
    w.frame.reset();
    EXPECT_EQ(CKestroneView::FinalizeCount(), before + 1);
    w.doc.reset();
    EXPECT_EQ(CKestroneView::FinalizeCount(), before + 1);
    CRegistryKey key(w.machine.ports().store);
    key.SetRoot(HKEY_LOCAL_MACHINE);
    uint32_t saved = 0;
    EXPECT_TRUE(key.ReadDword(w.machine.SettingsKey() + "\\Temp1", "HiLimit", saved));
    EXPECT_EQ(saved, 77u);
}

// A start that failed may have read only part of its settings, and running the exit steps then
// could write them back over good ones. Destroying such a window must leave the count alone.
TEST(Exit, AWindowThatNeverStartedSavesNothing) {
    WindowMachine w(
        WithKey(WindowMachine::DefaultSkin(), "HtmlViewPos=150,20,290,180", "HtmlViewPos=1"));
    const int before = CKestroneView::FinalizeCount();
    EXPECT_FALSE(w.StartWindow());
    w.frame.reset();
    EXPECT_EQ(CKestroneView::FinalizeCount(), before);
}

TEST(Tray, MenuStatesFollowTheWindow) {
    WindowMachine w;
    ASSERT_TRUE(w.StartWindow({}, true));
    CMainFrame* f = w.frame.get();
    f->show();
    EXPECT_EQ(f->DefaultItem(), tray_cmd::kMaximize);  // until the first minimise or restore
    // The enabled states are brought up to date here, so they are read after this call and not
    // straight after a command.
    f->UpdateMenu();
    EXPECT_FALSE(f->MenuAction(tray_cmd::kMaximize)->isEnabled());
    EXPECT_TRUE(f->MenuAction(tray_cmd::kMinimize)->isEnabled());

    f->OnCommand(tray_cmd::kMinimize);
    EXPECT_FALSE(f->isVisible());
    // The default item is the one that undoes the present state, and it is the one shown in bold.
    EXPECT_EQ(f->DefaultItem(), tray_cmd::kMaximize);
    EXPECT_EQ(f->TrayMenu()->defaultAction(), f->MenuAction(tray_cmd::kMaximize));
    EXPECT_TRUE(f->MenuAction(tray_cmd::kMaximize)->font().bold());
    f->UpdateMenu();
    EXPECT_TRUE(f->MenuAction(tray_cmd::kMaximize)->isEnabled());
    EXPECT_FALSE(f->MenuAction(tray_cmd::kMinimize)->isEnabled());

    // A double-click on the tray icon runs the default item, Maximize at this point, after which
    // Minimize becomes the default.
    f->OnTrayDoubleClick();
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(f->DefaultItem(), tray_cmd::kMinimize);

    // The skin's Minimize: into the tray, with the way back offered.
    f->View()->OnSkinCommand(skin_cmd::kMinimize);
    // IsIconic reports the program's own idea of being minimised. It is true here although the
    // window is hidden and not minimised in the platform's sense.
    EXPECT_TRUE(f->IsIconic());
    EXPECT_FALSE(f->isVisible());
    f->UpdateMenu();
    EXPECT_TRUE(f->MenuAction(tray_cmd::kMaximize)->isEnabled());
    EXPECT_FALSE(f->MenuAction(tray_cmd::kMinimize)->isEnabled());

    // Withdrawn, not minimised: a minimised state would reach the window manager as a request
    // answered later, which could iconify the window again after it was brought back.
    EXPECT_FALSE(f->windowHandle()->windowStates() & Qt::WindowMinimized);

    // Restored: centred at the classic size whatever the background's size.
    f->OnCommand(tray_cmd::kMaximize);
    // The background is 300 by 200, so this size comes from restoring and not from the skin.
    EXPECT_EQ(f->size(), QSize(640, 480));
    EXPECT_TRUE(f->isVisible());
}

TEST(Tray, StartOptionGoesStraightToTheTray) {
    struct Case {
        QStringList args;
        bool iconic;
    };
    // The option counts in either case, but only as the sole argument and spelled in full: "-m"
    // with an "x" after it, or "-Mx", starts normally.
    const Case cases[] = {
        {{"-M"}, true}, {{"-m"}, true}, {{"-m", "x"}, false}, {{"-Mx"}, false}, {{}, false}};
    for (const Case& c : cases) {
        WindowMachine w;
        ASSERT_TRUE(w.StartWindow(c.args, true));
        EXPECT_EQ(w.frame->IsIconic(), c.iconic) << c.args.join(' ').toStdString();
    }
}

// Every way of hiding the window, undone by every way of bringing it back: shown, not
// minimised, centred at 640 x 480, with the tray menu offering Minimize again.
TEST(Tray, EveryWayOfHidingComesBackFromEveryWayOfRestoring) {
    enum class Hide { kSkinKey, kTrayMenu, kPlatform, kStartOption };
    enum class Restore { kMenu, kDoubleClick, kSecondStart };
    const std::pair<Hide, const char*> hides[] = {{Hide::kSkinKey, "skin key"},
                                                  {Hide::kTrayMenu, "tray menu"},
                                                  {Hide::kPlatform, "platform"},
                                                  {Hide::kStartOption, "-M"}};
    const std::pair<Restore, const char*> restores[] = {{Restore::kMenu, "menu"},
                                                        {Restore::kDoubleClick, "double-click"},
                                                        {Restore::kSecondStart, "second start"}};
    // Four ways of hiding times three of restoring make twelve pairs, each on a fresh machine so
    // that no state carries over from one to the next.
    for (const auto& [hide, hideName] : hides) {
        for (const auto& [restore, restoreName] : restores) {
            const std::string what = std::string(hideName) + " / " + restoreName;
            WindowMachine w;
            const QStringList args = hide == Hide::kStartOption ? QStringList{"-M"} : QStringList{};
            ASSERT_TRUE(w.StartWindow(args, true)) << what;
            CMainFrame* f = w.frame.get();
            // The start option has already put the window away, and showing it here would undo the
            // very case being tested.
            if (hide != Hide::kStartOption) f->show();
            // Moves the window off centre, so that the position check below can tell centring from
            // merely coming back in the same place.
            f->move(3, 4);  // wherever the user dragged it
            if (hide == Hide::kSkinKey) f->View()->OnSkinCommand(skin_cmd::kMinimize);
            if (hide == Hide::kTrayMenu) f->MenuAction(tray_cmd::kMinimize)->trigger();
            if (hide == Hide::kPlatform) f->setWindowState(Qt::WindowMinimized);
            EXPECT_FALSE(f->isVisible()) << what;
            // Needed for the menu's way back as well: triggering a disabled action does nothing,
            // so Maximize has to be enabled before it is triggered.
            f->UpdateMenu();
            EXPECT_TRUE(f->MenuAction(tray_cmd::kMaximize)->isEnabled()) << what;
            EXPECT_FALSE(f->MenuAction(tray_cmd::kMinimize)->isEnabled()) << what;

            if (restore == Restore::kMenu) f->MenuAction(tray_cmd::kMaximize)->trigger();
            if (restore == Restore::kDoubleClick)
                emit f->TrayIcon()->activated(QSystemTrayIcon::DoubleClick);
            if (restore == Restore::kSecondStart) f->OnCommand(tray_cmd::kMaximize);
            EXPECT_TRUE(f->isVisible()) << what;
            EXPECT_FALSE(f->windowState() & Qt::WindowMinimized) << what;
            EXPECT_FALSE(f->IsIconic()) << what;
            EXPECT_EQ(f->size(), QSize(640, 480)) << what;
            const QRect screen = QGuiApplication::primaryScreen()->geometry();
            // Centred on the whole primary screen, not on the area left free by panels. On a
            // screen of 1920 by 1080 the corner would be at (1920 - 640) / 2 = 640 and (1080 -
            // 480) / 2 = 300.
            EXPECT_EQ(f->geometry().center(),
                      QRect(screen.x() + (screen.width() - 640) / 2,
                            screen.y() + (screen.height() - 480) / 2, 640, 480)
                          .center())
                << what;
            f->UpdateMenu();
            EXPECT_FALSE(f->MenuAction(tray_cmd::kMaximize)->isEnabled()) << what;
            EXPECT_TRUE(f->MenuAction(tray_cmd::kMinimize)->isEnabled()) << what;
            EXPECT_EQ(f->DefaultItem(), tray_cmd::kMinimize) << what;
        }
    }
}

// Without a notification area the taskbar is the way back: a hidden start or the skin's
// Minimize leaves a minimised window there, never an unmapped one.
TEST(Tray, WithoutANotificationAreaEveryHidingLeavesATaskbarWindow) {
    for (const bool startOption : {true, false}) {
        WindowMachine w;
        ASSERT_TRUE(w.StartWindow(startOption ? QStringList{"-M"} : QStringList{}, false));
        CMainFrame* f = w.frame.get();
        if (!startOption) {
            f->show();
            f->View()->OnSkinCommand(skin_cmd::kMinimize);
        }
        // Qt counts a minimised window as visible, so both checks together tell a taskbar window
        // from a hidden one.
        EXPECT_TRUE(f->isVisible()) << startOption;
        EXPECT_TRUE(f->windowState() & Qt::WindowMinimized) << startOption;
        f->OnCommand(tray_cmd::kMaximize);  // what a second start does
        EXPECT_TRUE(f->isVisible()) << startOption;
        EXPECT_FALSE(f->windowState() & Qt::WindowMinimized) << startOption;
    }
}

// Hiding the window without a tray icon would leave the user no way back, so Minimize from the
// menu command has to keep it mapped.
TEST(Tray, WithoutANotificationAreaMinimiseKeepsTheWindow) {
    WindowMachine w;
    ASSERT_TRUE(w.StartWindow({}, false));
    w.frame->show();
    EXPECT_FALSE(w.frame->HasTrayIcon());
    w.frame->OnCommand(tray_cmd::kMinimize);
    EXPECT_TRUE(w.frame->isVisible());
}

}  // namespace
}  // namespace kestrone
