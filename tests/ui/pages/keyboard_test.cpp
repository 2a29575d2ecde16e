// Keyboard use on every page, whatever the page does with its controls: Tab goes round the
// page's controls in template order and the help beside them, Enter is OK, Escape is Cancel,
// and a closed page leaves the keyboard on a key the user can see.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>

#include "controls/control_id.h"
#include "controls/page_look.h"
#include "controls/ruler_slider.h"
#include "controls/transparent_controls.h"
#include "dialogs/dialog_builder.h"
#include "document/kestrone_doc.h"
#include "monitor/hardware_monitor.h"
#include "page_question.h"
#include "pages/templates/program_templates.h"
#include "support_qt/widget_test_util.h"
#include "window/help_pane.h"
#include "window/kestrone_view.h"

namespace kestrone {
namespace {

// How each page is opened: by its command, or (the two pages no command shows) directly.
struct PageOpening {
    int templateId;
    int command;  // 0: shown without a command
};
constexpr PageOpening kPages[] = {{131, 5006}, {140, 5118}, {135, 5008}, {136, 0},
                                  {139, 5115}, {137, 5106}, {143, 0},    {144, 5107},
                                  {138, 5103}, {141, 5005}, {142, 5004}};

struct KeyboardRig {
    KeyboardRig() {
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        asked = test::AnswerQuestions(w, "Yes");
        started = w.StartWindow();
        if (!started) return;
        w.frame->show();
        w.frame->activateWindow();
        active = QTest::qWaitForWindowActive(w.frame.get());
    }
    ~KeyboardRig() { qunsetenv("XDG_CONFIG_HOME"); }

    CSidePage* Open(const PageOpening& p) {
        CKestroneView* v = w.frame->View();
        if (p.command) {
            v->OnSkinCommand(p.command);
        } else {
            v->OnSkinCommand(skin_cmd::kNormalSetting);  // opens the doors; then this page instead
            v->VisiblePage()->done(0);
            v->Page(p.templateId)->show();
        }
        v->FinishSlide();
        return v->Page(p.templateId);
    }
    static void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), key, mods);
    }

    // The faceplate key whose command is `command`.
    QWidget* KeyFor(int command) const {
        for (QWidget* key : w.frame->View()->TabChain())
            if (ControlId(key) == command) return key;
        return nullptr;
    }

    QTemporaryDir config;
    test::WindowMachine w;
    test::AskedQuestions* asked = nullptr;
    bool started = false, active = false;
};

constexpr int kHelpPane = 130;

// The template's tab stops that the page shows and enables, in template order. A ruler is a
// stop for each of its thumbs, though the template declares a display control there.
std::vector<int> ExpectedTabStops(const CSidePage* page) {
    DialogTemplate t;
    std::string error;
    EXPECT_TRUE(LoadDialogTemplateResource(ProgramTemplatePath(page->TemplateId()),
                                           page->TemplateId(), t, error))
        << error;
    std::vector<int> ids;
    for (const DialogControl& c : t.controls) {
        const QWidget* w = FindControlWidget(page, c.id);
        if (!w || !w->isVisibleTo(page) || !w->isEnabled()) continue;
        if (qobject_cast<const CRulerSlider*>(w)) ids.insert(ids.end(), {c.id, c.id});
        if (c.style & dlg_style::kTabStop) ids.push_back(c.id);
    }
    return ids;
}

TEST(PageKeyboard, TabGoesRoundThePageEnterIsOkEscapeIsCancel) {
    KeyboardRig r;
    ASSERT_TRUE(r.started);
    ASSERT_TRUE(r.active);
    for (const PageOpening& p : kPages) {
        SCOPED_TRACE("template " + std::to_string(p.templateId));
        CSidePage* page = r.Open(p);
        ASSERT_TRUE(page && page->isVisible());
        const std::vector<int> expected = ExpectedTabStops(page);
        ASSERT_FALSE(expected.empty());

        // The page opens with the keyboard on its first control; Tab visits the rest in order,
        // then the help beside the page; Shift+Tab goes the other way.
        std::vector<int> visited;
        for (size_t i = 0; i <= expected.size(); ++i) {
            visited.push_back(ControlId(QApplication::focusWidget()));
            KeyboardRig::Key(Qt::Key_Tab);
        }
        std::vector<int> round = expected;
        round.push_back(kHelpPane);
        EXPECT_EQ(visited, round);
        KeyboardRig::Key(Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(ControlId(QApplication::focusWidget()), expected.back());

        // Enter is OK from every control, keys such as "Clean Log File" included, and on the
        // keypad too.
        auto* ok = FindControl<QAbstractButton>(page, 1);
        ASSERT_NE(ok, nullptr);
        for (int id : expected) {
            SCOPED_TRACE("Enter on control " + std::to_string(id));
            FindControlWidget(page, id)->setFocus(Qt::TabFocusReason);
            QSignalSpy okClicks(ok, &QAbstractButton::clicked);
            KeyboardRig::Key(id == expected.front() ? Qt::Key_Enter : Qt::Key_Return,
                             id == expected.front() ? Qt::KeypadModifier : Qt::NoModifier);
            EXPECT_EQ(okClicks.count(), 1);
            EXPECT_FALSE(page->isVisible());
            page = r.Open(p);
        }

        // Escape is Cancel (the page's own Cancel button when it shows one).
        auto* cancel = FindControl<QAbstractButton>(page, 2);
        ASSERT_NE(cancel, nullptr);
        QSignalSpy cancelClicks(cancel, &QAbstractButton::clicked);
        KeyboardRig::Key(Qt::Key_Escape);
        EXPECT_EQ(cancelClicks.count(), cancel->isVisibleTo(page) ? 1 : 0);
        EXPECT_FALSE(page->isVisible());
    }
}

// A page closed from another button (here Cancel, by Space) opens again with OK as the default
// and the keyboard on its first control, so Enter is OK, never the button that closed it.
TEST(PageKeyboard, EveryOpeningStartsOnTheFirstControlWithOkTheDefault) {
    KeyboardRig r;
    ASSERT_TRUE(r.started);
    ASSERT_TRUE(r.active);
    for (const PageOpening& p : kPages) {
        SCOPED_TRACE("template " + std::to_string(p.templateId));
        CSidePage* page = r.Open(p);
        auto* ok = FindControl<QPushButton>(page, 1);
        auto* cancel = FindControl<QPushButton>(page, 2);
        ASSERT_TRUE(ok && cancel);
        if (cancel->isVisibleTo(page)) {
            cancel->setFocus(Qt::TabFocusReason);
            KeyboardRig::Key(Qt::Key_Space);
        } else {
            page->reject();
        }
        ASSERT_FALSE(page->isVisible());

        page = r.Open(p);
        QWidget* first = FindControlWidget(page, ExpectedTabStops(page).front());
        EXPECT_EQ(QApplication::focusWidget(), qobject_cast<QPushButton*>(first) ? ok : first);
        for (const QPushButton* b : page->findChildren<QPushButton*>())
            EXPECT_EQ(b->isDefault(), b == ok) << ControlId(b);
        QSignalSpy okClicks(ok, &QAbstractButton::clicked);
        QSignalSpy cancelClicks(cancel, &QAbstractButton::clicked);
        KeyboardRig::Key(Qt::Key_Return);
        EXPECT_EQ(okClicks.count(), 1);
        EXPECT_EQ(cancelClicks.count(), 0);
    }
}

// Where the focus ring of a control must lie: the page's ring round it, or (keys and rulers
// ring themselves) the control's own rectangle.
QRect RingArea(const CSidePage* page, const QWidget* control) {
    const QRect ring = page->FocusRingFor(control);
    return ring.isNull() ? control->geometry() : ring;
}

// Tab lands on every control visibly: a ring in the focus colour round the control with the
// keyboard, and nowhere else on the page.
TEST(PageKeyboard, TheControlWithTheKeyboardShowsARing) {
    KeyboardRig r;
    ASSERT_TRUE(r.started);
    ASSERT_TRUE(r.active);
    const QColor ring = QColor::fromRgb(page_look::kFocusRing);
    for (const PageOpening& p : kPages) {
        SCOPED_TRACE("template " + std::to_string(p.templateId));
        CSidePage* page = r.Open(p);
        const std::vector<int> stops = ExpectedTabStops(page);
        for (size_t i = 0; i < stops.size(); ++i) {
            QWidget* control = QApplication::focusWidget();
            ASSERT_EQ(ControlId(control), stops[i]);
            const QImage shot = page->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const QRect drawn = test::BoxOf(shot, ring);
            ASSERT_FALSE(drawn.isNull()) << "no ring on control " << stops[i];
            EXPECT_TRUE(RingArea(page, control).contains(drawn))
                << "control " << stops[i] << " ring " << drawn.x() << "," << drawn.y() << " "
                << drawn.width() << "x" << drawn.height();
            // A real outline, not a speck: at least the ring's own height in pixels.
            int count = 0;
            for (int y = drawn.top(); y <= drawn.bottom(); ++y)
                for (int x = drawn.left(); x <= drawn.right(); ++x)
                    count += shot.pixelColor(x, y) == ring;
            EXPECT_GE(count, 2 * drawn.height()) << "control " << stops[i];
            KeyboardRig::Key(Qt::Key_Tab);
        }
        page->reject();
    }
}

// The rulers by keyboard: arrows one unit, Page Up/Down one tick, Home/End as far as the other
// thumb lets, Tab from the high thumb to the low one; the labels follow as they do a drag,
// and OK keeps what they show.
TEST(PageKeyboard, RulerThumbsMoveByKeyAndTheLabelsFollow) {
    KeyboardRig r;
    ASSERT_TRUE(r.started);
    ASSERT_TRUE(r.active);
    CHardwareMonitor& monitor = r.w.doc->m_Monitor;
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char* high;
        const char* low;
    };
    struct Case {
        PageOpening page;
        int ruler, highLabel, lowLabel;
        int tabsToRuler;  // from the control the page opens on
        std::vector<Step> steps;
        std::function<void()> setUp;
        std::function<void()> check;  // after Enter
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Case cases[] = {
        {{140, 5118},
         1053,
         1054,
         1055,
         1,
         {{Qt::Key_Up, none, "61 C/ 141 F", "40 C/ 104 F"},
          {Qt::Key_Right, none, "62 C/ 143 F", "40 C/ 104 F"},
          {Qt::Key_PageDown, none, "52 C/ 125 F", "40 C/ 104 F"},
          {Qt::Key_Tab, none, "52 C/ 125 F", "40 C/ 104 F"},
          {Qt::Key_PageUp, none, "52 C/ 125 F", "50 C/ 122 F"},
          {Qt::Key_PageUp, none, "52 C/ 125 F", "51 C/ 123 F"},  // a unit short of the high
          {Qt::Key_Home, none, "52 C/ 125 F", "0 C/ 32 F"},
          {Qt::Key_End, none, "52 C/ 125 F", "51 C/ 123 F"},
          {Qt::Key_Backtab, Qt::ShiftModifier, "52 C/ 125 F", "51 C/ 123 F"},
          {Qt::Key_Home, none, "52 C/ 125 F", "51 C/ 123 F"},  // high can't go below low + 1
          {Qt::Key_End, none, "127 C/ 260 F", "51 C/ 123 F"}},
         [&] {
             monitor.Temp[0].LoBound = 0;
             monitor.Temp[0].HiBound = 127;
             monitor.FAN[0].HiTemp = 60;
             monitor.FAN[0].LoTemp = 40;
         },
         [&] {
             EXPECT_EQ(monitor.FAN[0].HiTemp, 127);
             EXPECT_EQ(monitor.FAN[0].LoTemp, 51);
         }},
        {{137, 5106},
         1052,
         1034,
         1036,
         0,
         {{Qt::Key_Up, none, "1.76", "1.25"},
          {Qt::Key_End, none, "2.00", "1.25"},
          {Qt::Key_Tab, none, "2.00", "1.25"},
          {Qt::Key_End, none, "2.00", "1.99"},
          {Qt::Key_Down, none, "2.00", "1.98"},
          {Qt::Key_Left, none, "2.00", "1.97"},
          {Qt::Key_PageDown, none, "2.00", "1.87"}},
         [&] {
             VoltItem& v = monitor.Volt[0];
             v.LoBound = 1.0;
             v.HiBound = 2.0;
             v.LoLimit = 1.25;
             v.HiLimit = 1.75;
         },
         [&] {
             EXPECT_DOUBLE_EQ(monitor.Volt[0].HiLimit, 2.00);
             EXPECT_DOUBLE_EQ(monitor.Volt[0].LoLimit, 1.87);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("template " + std::to_string(c.page.templateId));
        c.setUp();
        CSidePage* page = r.Open(c.page);
        auto* ruler = FindControl<CRulerSlider>(page, c.ruler);
        ASSERT_NE(ruler, nullptr);
        for (int i = 0; i < c.tabsToRuler; ++i) KeyboardRig::Key(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), ruler);
        EXPECT_EQ(ruler->CurrentThumb(), CRulerSlider::Thumb::kHigh);
        QSignalSpy scrolls(ruler, &CRulerSlider::scrolled);
        for (const Step& s : c.steps) {
            KeyboardRig::Key(s.key, s.mods);
            EXPECT_EQ(QApplication::focusWidget(), ruler);
            EXPECT_EQ(FindControl<CTransparentStatic>(page, c.highLabel)->Text(), s.high)
                << "after key " << s.key;
            EXPECT_EQ(FindControl<CTransparentStatic>(page, c.lowLabel)->Text(), s.low)
                << "after key " << s.key;
        }
        EXPECT_GT(scrolls.count(), 0);
        KeyboardRig::Key(Qt::Key_Return);
        EXPECT_FALSE(page->isVisible());
        c.check();
    }
}

// Whatever closes a page, Escape from anywhere in it (the help beside it too) or Enter, the
// keyboard goes back to the key that opened it, and Tab goes on over the faceplate.
TEST(PageKeyboard, AClosedPageGivesTheKeyboardBackToItsKey) {
    KeyboardRig r;
    ASSERT_TRUE(r.started);
    ASSERT_TRUE(r.active);
    CKestroneView* v = r.w.frame->View();
    for (const PageOpening& p : kPages) {
        for (const Qt::Key close : {Qt::Key_Escape, Qt::Key_Return}) {
            SCOPED_TRACE("template " + std::to_string(p.templateId) + " key " +
                         std::to_string(close));
            QWidget* key = r.KeyFor(p.command);
            CSidePage* page = nullptr;
            if (key) {
                key->setFocus(Qt::TabFocusReason);
                KeyboardRig::Key(Qt::Key_Return);
                v->FinishSlide();
                page = v->VisiblePage();
                ASSERT_TRUE(page && page->TemplateId() == p.templateId);
            } else {
                page = r.Open(p);  // no key opens it
            }
            if (close == Qt::Key_Escape)  // from the help beside the page
                for (qsizetype i = 0; i <= page->TabChain().size(); ++i)
                    KeyboardRig::Key(Qt::Key_Tab);
            KeyboardRig::Key(close);
            v->FinishSlide();
            ASSERT_FALSE(page->isVisible());
            QWidget* focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            EXPECT_EQ(focus, key ? key : focus);
            EXPECT_TRUE(focus->isVisibleTo(r.w.frame.get()) && focus->isEnabled());
            KeyboardRig::Key(Qt::Key_Tab);
            EXPECT_TRUE(v->TabChain().contains(QApplication::focusWidget()));
        }
    }
}

// The clock test closes and opens the doors over its page; the page's end must still find
// its key, and no key of a closed page may run the test again or keep the keyboard, nor may
// the questions page opened by F1.
TEST(PageKeyboard, AfterTheClockTestNoHiddenControlKeepsTheKeyboard) {
    KeyboardRig r;
    ASSERT_TRUE(r.started);
    ASSERT_TRUE(r.active);
    CKestroneView* v = r.w.frame->View();
    QWidget* core = r.KeyFor(skin_cmd::kClockItem);
    QWidget* memory = r.KeyFor(skin_cmd::kClockItem + 1);
    ASSERT_TRUE(core && memory);
    core->setFocus(Qt::TabFocusReason);
    KeyboardRig::Key(Qt::Key_Return);
    v->FinishSlide();
    CSidePage* page = v->VisiblePage();
    ASSERT_TRUE(page && page->TemplateId() == page::kOverclock);
    FindControlWidget(page, 1024)->setFocus(Qt::TabFocusReason);  // the core clock
    KeyboardRig::Key(Qt::Key_Up);
    QWidget* apply = FindControlWidget(page, 1056);
    for (int i = 0; i < 10 && QApplication::focusWidget() != apply; ++i)
        KeyboardRig::Key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), apply);
    KeyboardRig::Key(Qt::Key_Space);
    v->FinishSlide();
    ASSERT_EQ(r.asked->titles, std::vector<std::string>{"Test New Clock Frequency"});
    ASSERT_TRUE(page->isVisible());

    KeyboardRig::Key(Qt::Key_Escape);
    v->FinishSlide();
    EXPECT_FALSE(page->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), core);
    KeyboardRig::Key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), memory);
    KeyboardRig::Key(Qt::Key_Space);  // the memory clock's page, not a hidden "Default clocks"
    v->FinishSlide();
    EXPECT_EQ(v->VisiblePage(), page);
    EXPECT_EQ(r.asked->titles.size(), 1u);
    KeyboardRig::Key(Qt::Key_Escape);
    v->FinishSlide();
    EXPECT_EQ(QApplication::focusWidget(), memory);

    KeyboardRig::Key(Qt::Key_F1);
    v->FinishSlide();
    ASSERT_EQ(v->VisiblePage(), v->Page(page::kNews));
    KeyboardRig::Key(Qt::Key_Escape);
    v->FinishSlide();
    EXPECT_EQ(v->VisiblePage(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), memory);
}

// The link the help pane shows as the keyboard's, or "" when none.
QString LinkShown(const CHMHtmlCtrl* pane) {
    QTextCursor c = pane->textCursor();
    if (!c.hasSelection()) return {};
    c.setPosition(c.selectionStart());
    c.movePosition(QTextCursor::NextCharacter);
    return c.charFormat().anchorHref();
}

// The help beside a page by keyboard: Tab reaches the pane, ringed, whose text the arrows and
// Page Up/Down scroll; Tab then goes from link to link and back to the page, Enter and Space
// follow a link, and its "close" link hands the keyboard back to the page.
TEST(PageKeyboard, TheHelpBesideAPageByKeyboard) {
    KeyboardRig r;
    ASSERT_TRUE(r.started);
    ASSERT_TRUE(r.active);
    CKestroneView* v = r.w.frame->View();
    KeyboardRig::Key(Qt::Key_F1);
    v->FinishSlide();
    CSidePage* page = v->VisiblePage();
    ASSERT_TRUE(page && page->TemplateId() == page::kNews);
    QWidget* ok = FindControlWidget(page, 1);
    ASSERT_EQ(QApplication::focusWidget(), ok);
    CHMHtmlCtrl* pane = v->BuiltHelpPane();
    ASSERT_TRUE(pane && pane->isVisible());

    KeyboardRig::Key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), pane);
    EXPECT_TRUE(pane->ShowsFocusRing());
    const QImage shot = pane->grab().toImage();
    EXPECT_EQ(shot.pixelColor(0, shot.height() / 2), QColor(0xff, 0xb0, 0x20));
    EXPECT_EQ(LinkShown(pane), QString());

    QScrollBar* bar = pane->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);  // more text than the pane shows
    const std::pair<Qt::Key, int> scrolls[] = {
        {Qt::Key_PageDown, 1}, {Qt::Key_Down, 1}, {Qt::Key_Space, 1}, {Qt::Key_Up, -1},
        {Qt::Key_PageUp, -1},  {Qt::Key_End, 1},  {Qt::Key_Home, -1}};
    for (const auto& [key, direction] : scrolls) {
        const int before = bar->value();
        KeyboardRig::Key(key);
        EXPECT_EQ(QApplication::focusWidget(), pane) << key;
        EXPECT_GT((bar->value() - before) * direction, 0) << key;
    }

    // Link by link, and after the last one back to the page.
    std::vector<QString> links;
    for (int i = 0; i < 50; ++i) {
        KeyboardRig::Key(Qt::Key_Tab);
        if (QApplication::focusWidget() != pane) break;
        links.push_back(LinkShown(pane));
        ASSERT_FALSE(links.back().isEmpty());
    }
    EXPECT_EQ(QApplication::focusWidget(), ok);
    ASSERT_GE(links.size(), 2u);
    EXPECT_EQ(links.back(), "app::ok");

    // Backwards from the page: the pane, then its last link, the one that closes it.
    KeyboardRig::Key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), pane);
    KeyboardRig::Key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(LinkShown(pane), "app::ok");
    KeyboardRig::Key(Qt::Key_Return);
    EXPECT_TRUE(pane->isHidden());
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), ok);

    // Space follows a link as Enter does.
    v->OnSkinCommand(skin_cmd::kHelp);
    v->FinishSlide();
    ASSERT_TRUE(pane->isVisible());
    KeyboardRig::Key(Qt::Key_Tab);
    KeyboardRig::Key(Qt::Key_Tab);
    ASSERT_EQ(LinkShown(pane), links.front());
    KeyboardRig::Key(Qt::Key_Space);
    EXPECT_TRUE(pane->LocationUrl().endsWith("/" + links.front()))
        << pane->LocationUrl().toStdString();
    EXPECT_EQ(QApplication::focusWidget(), pane);
}

}  // namespace
}  // namespace kestrone
