// Keyboard use on every page, whatever the page does with its controls: Tab goes round the
// page's controls in template order, Enter is OK, Escape is Cancel.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/dialog_builder.h"
#include "app/kestrone_view.h"
#include "controls/control_id.h"
#include "pages/page_question.h"
#include "pages/templates/program_templates.h"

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
        test::AnswerQuestions(w, "Yes");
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
            v->OnSkinCommand(5006);  // opens the doors; then this page instead
            v->VisiblePage()->done(0);
            v->Page(p.templateId)->show();
        }
        v->FinishSlide();
        return v->Page(p.templateId);
    }
    static void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), key, mods);
    }

    QTemporaryDir config;
    test::WindowMachine w;
    bool started = false, active = false;
};

// The template's tab stops that the page shows and enables, in template order.
std::vector<int> ExpectedTabStops(const CSidePage* page) {
    DialogTemplate t;
    std::string error;
    EXPECT_TRUE(LoadDialogTemplateResource(ProgramTemplatePath(page->TemplateId()),
                                           page->TemplateId(), t, error))
        << error;
    std::vector<int> ids;
    for (const DialogControl& c : t.controls) {
        const QWidget* w = FindControlWidget(page, c.id);
        if ((c.style & dlg_style::kTabStop) && w && w->isVisibleTo(page) && w->isEnabled())
            ids.push_back(c.id);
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

        // The page opens with the keyboard on its first control; Tab visits the rest in order
        // and comes back round; Shift+Tab goes the other way.
        std::vector<int> visited;
        for (size_t i = 0; i <= expected.size(); ++i) {
            visited.push_back(ControlId(QApplication::focusWidget()));
            KeyboardRig::Key(Qt::Key_Tab);
        }
        std::vector<int> round = expected;
        round.push_back(expected.front());
        EXPECT_EQ(visited, round);
        KeyboardRig::Key(Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(ControlId(QApplication::focusWidget()), expected.front());

        // Enter is OK from every control that is not itself a push button.
        auto* ok = FindControl<QAbstractButton>(page, 1);
        ASSERT_NE(ok, nullptr);
        bool tried = false;
        for (int id : expected) {
            QWidget* control = FindControlWidget(page, id);
            if (qobject_cast<QPushButton*>(control)) continue;
            tried = true;
            control->setFocus(Qt::TabFocusReason);
            QSignalSpy okClicks(ok, &QAbstractButton::clicked);
            KeyboardRig::Key(Qt::Key_Return);
            EXPECT_EQ(okClicks.count(), 1) << "Enter on control " << id;
            EXPECT_FALSE(page->isVisible()) << "Enter on control " << id;
            page = r.Open(p);
        }
        if (!tried) {  // a page of buttons only: Enter where the page put the keyboard
            QSignalSpy okClicks(ok, &QAbstractButton::clicked);
            KeyboardRig::Key(Qt::Key_Enter, Qt::KeypadModifier);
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

}  // namespace
}  // namespace kestrone
