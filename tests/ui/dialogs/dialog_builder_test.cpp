/*
 * Checks how dialog templates become Qt widgets: the font a template asks for, the widgets and
 * layout built from it, and the errors for templates that cannot be read or built. The tests
 * mostly follow one path: a template is loaded or parsed, BuildDialogControls fills a page from
 * it, and FindControl looks the results up by control id. Expected pixel positions depend on the
 * template's font, because dialog units scale with the base units taken from it. The page is
 * declared in each test and owns the widgets created under it, so nothing is shared between tests
 * except the two read-only fixture paths.
 */
#include "dialogs/dialog_builder.h"

#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "controls/bitmap_dialog.h"
#include "controls/control_id.h"
#include "controls/icon_button.h"
#include "controls/transparent_controls.h"

namespace kestrone {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The fixtures are compiled into this program under the help package's prefix.
const QString kPages = QStringLiteral(":/kstpkg/templates/pages.rc");
const QString kControls = QStringLiteral(":/kstpkg/templates/controls.rc");

// A failed load is reported with its error text but does not stop the test, which then goes on
// with a default-constructed template.
DialogTemplate Load(const QString& path, int id) {
    DialogTemplate dlg;
    std::string error;
    EXPECT_TRUE(LoadDialogTemplateResource(path, id, dlg, error)) << error;
    return dlg;
}

// Applies the same unit conversion that the expected page geometry uses, so a control's template
// rectangle can be compared with its widget. The base must come from the font of the same
// template.
QRect Pixels(const DialogControl& c, DialogBaseUnits base) {
    const SkinRect r = DluToPixels(c.x, c.y, c.cx, c.cy, base);
    return QRect(r.left, r.top, r.Width(), r.Height());
}

// Ids of the controls Tab visits, from `first` on, once round.
std::vector<int> TabCycle(QWidget* first) {
    std::vector<int> ids;
    QWidget* w = first;
    // The focus chain also holds widgets that Tab skips, so each is filtered by its own policy.
    // The loop tests at the end because it starts on the widget it must come back to. The limit of
    // 100 ids ends the walk if the chain returns to some other tab stop but never to the first.
    do {
        if (w->focusPolicy() & Qt::TabFocus) ids.push_back(ControlId(w));
        w = w->nextInFocusChain();
    } while (w != first && ids.size() < 100);
    return ids;
}

// Points become pixels at 96 dots to 72 points: 8 points is 10.67, rounded to 11, and 11 points is
// 14.67, rounded to 15. "System" is the exception and gives 13 at both sizes. Weights 600 and 700
// must come out bold, while 0 and 400 must not.
TEST(DialogFont, MapsFacesToInstalledOnesAtNinetySixDpi) {
    struct Case {
        const char* face;
        int points, weight;
        bool italic;
        const char* family;
        int pixels;
        bool bold;
    };
    const Case cases[] = {
        {"System", 10, 0, false, "Liberation Sans", 13, false},
        {"System", 8, 0, false, "Liberation Sans", 13, false},  // one size only
        {"MS Shell Dlg 2", 8, 700, false, "Liberation Sans", 11, true},
        {"tahoma", 9, 400, true, "Liberation Sans", 12, false},
        {"Times New Roman", 12, 0, false, "Liberation Serif", 16, false},
        {"Courier New", 11, 600, false, "Liberation Mono", 15, true},
        {"DejaVu Sans", 6, 0, false, "DejaVu Sans", 8, false},
    };
    for (const Case& c : cases) {
        DialogTemplate dlg;
        dlg.fontFace = c.face;
        dlg.fontPoints = c.points;
        dlg.fontWeight = c.weight;
        dlg.fontItalic = c.italic;
        const QFont f = DialogFont(dlg);
        EXPECT_EQ(f.family(), QLatin1String(c.family)) << c.face;
        EXPECT_EQ(f.pixelSize(), c.pixels) << c.face;
        EXPECT_EQ(f.bold(), c.bold) << c.face;
        EXPECT_EQ(f.italic(), c.italic) << c.face;
    }
}

TEST(DialogBuilder, BuildsTheOverclockingPage) {
    const DialogTemplate dlg = Load(kPages, 139);
    CBitmapDialog page(139);
    std::string error;
    ASSERT_TRUE(BuildDialogControls(dlg, &page, nullptr, error)) << error;

    // "System" 10 points is Liberation Sans at 13 pixels: 8 by 15 pixels per base unit.
    const DialogBaseUnits base = BaseUnitsFor(DialogFont(dlg));
    // A horizontal unit is a quarter of base.x and a vertical one an eighth of base.y. The page is
    // therefore 89 * 8 / 4 = 178 wide and 189 * 15 / 8 = 354.4, rounded to 354, high.
    EXPECT_EQ(base.x, 8);
    EXPECT_EQ(base.y, 15);
    EXPECT_EQ(page.font().pixelSize(), 13);
    EXPECT_EQ(page.size(), QSize(178, 354));  // 89 x 189 units

    auto* title = FindControl<CTransparentStatic>(&page, 1005);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->Text(), QStringLiteral("Overclocking Setting"));
    // Only the two lowest bits are compared, so other style bits in the template do not affect the
    // check.
    EXPECT_EQ(title->Style() & 0x3u, 0x1u);  // SS_CENTER
    EXPECT_EQ(title->geometry(), QRect(12, 21, 154, 19));
    EXPECT_EQ(title->focusPolicy(), Qt::NoFocus);

    // Qt puts the minimum of a vertical slider at the bottom, while a Win32 trackbar has it at the
    // top. Without the inverted appearance both clocks would run the wrong way.
    for (int id : {1024, 1025}) {
        auto* slider = FindControl<CTransparentSlider>(&page, id);
        ASSERT_NE(slider, nullptr) << id;
        EXPECT_EQ(slider->orientation(), Qt::Vertical);
        EXPECT_EQ(slider->tickPosition(), QSlider::TicksLeft);
        EXPECT_TRUE(slider->invertedAppearance());  // minimum at the top
        EXPECT_EQ(slider->focusPolicy(), Qt::StrongFocus);
    }
    EXPECT_EQ(FindControlWidget(&page, 1024)->geometry(), QRect(44, 73, 34, 146));

    auto* box = FindControl<CTransparentCheckBox>(&page, 1058);
    ASSERT_NE(box, nullptr);
    // BS_MULTILINE: the caption is broken into lines that fit beside the box.
    EXPECT_THAT(box->text().toStdString(), HasSubstr("\n"));
    // simplified() turns each line break into a single space, so this checks the words without
    // fixing where the caption wraps.
    EXPECT_EQ(box->text().simplified(), QStringLiteral("Load setting on startup"));
    for (const QString& line : box->text().split(QLatin1Char('\n'))) {
        EXPECT_LT(box->fontMetrics().horizontalAdvance(line), box->width()) << line.toStdString();
    }

    auto* def = FindControl<CIconButton>(&page, 1055);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->text(), QStringLiteral("&Default"));
    // The caption does not make this the default button; of the three buttons asked, only id 1
    // reports that it is.
    EXPECT_FALSE(def->IsDefaultButton());
    auto* apply = FindControl<CIconButton>(&page, 1056);
    ASSERT_NE(apply, nullptr);
    EXPECT_FALSE(apply->isEnabled());
    auto* ok = FindControl<CIconButton>(&page, 1);
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->IsDefaultButton());
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_FALSE(FindControl<CIconButton>(&page, 2)->IsDefaultButton());

    // Button 1056 is in the list although it is disabled, because TabCycle looks at the focus
    // policy and not at the enabled state. Its place in the order is then right as soon as it is
    // enabled.
    EXPECT_THAT(TabCycle(FindControlWidget(&page, 1024)),
                ElementsAre(1024, 1025, 1058, 1055, 1056, 1, 2));
}

TEST(DialogBuilder, EveryControlKindHonoursItsStyle) {
    const DialogTemplate dlg = Load(kControls, 100);
    QWidget page;
    std::string error;
    ASSERT_TRUE(BuildDialogControls(dlg, &page, nullptr, error)) << error;
    const DialogBaseUnits base = BaseUnitsFor(DialogFont(dlg));
    // The page itself is moved to the template's origin, converted with the same base units as its
    // controls.
    const SkinRect pageRect = DluToPixels(2, 3, 120, 100, base);
    EXPECT_EQ(page.pos(), QPoint(pageRect.left, pageRect.top));

    // isHidden() reads the widget's own flag, so it can tell the two apart although the page is
    // never shown. isVisible() would be false for both.
    EXPECT_TRUE(FindControlWidget(&page, 10)->isHidden());
    EXPECT_FALSE(FindControlWidget(&page, 11)->isHidden());

    auto* digits = FindControl<QLineEdit>(&page, 11);
    ASSERT_NE(digits, nullptr);
    // The letter is dropped on its own and the digit after it is still taken, so a bad key does
    // not block the field.
    QTest::keyClicks(digits, "12a3");
    EXPECT_EQ(digits->text(), QStringLiteral("123"));
    EXPECT_TRUE(digits->hasFrame());
    EXPECT_EQ(digits->focusPolicy(), Qt::StrongFocus);

    // Without ES_AUTOHSCROLL typing stops where the field is full.
    auto* narrow = FindControl<QLineEdit>(&page, 12);
    ASSERT_NE(narrow, nullptr);
    QTest::keyClicks(narrow, QString(40, QLatin1Char('W')));
    // How many letters fit depends on the font's metrics, so only the bounds are checked: some
    // were accepted, but not all 40.
    EXPECT_GT(narrow->text().size(), 0);
    EXPECT_LT(narrow->text().size(), 40);

    auto* secret = FindControl<QLineEdit>(&page, 13);
    ASSERT_NE(secret, nullptr);
    EXPECT_EQ(secret->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(secret->isReadOnly());

    auto* list = FindControl<QComboBox>(&page, 14);
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->isEditable());
    // The template height is the open list's; the closed box keeps its own height.
    EXPECT_EQ(list->height(), list->sizeHint().height());
    // controls is indexed by position in the template, not by id. Adding an entry ahead of this
    // one in the fixture shifts the index.
    EXPECT_EQ(list->width(), Pixels(dlg.controls[4], base).width());
    EXPECT_GT(list->maxVisibleItems(), 1);
    auto* editable = FindControl<QComboBox>(&page, 15);
    ASSERT_NE(editable, nullptr);
    EXPECT_TRUE(editable->isEditable());
    // A click can still focus this box, but Tab passes it by.
    EXPECT_EQ(editable->focusPolicy(), Qt::ClickFocus);

    // CHECKBOX leaves the state to the page; AUTOCHECKBOX toggles itself.
    auto* manual = FindControl<CTransparentCheckBox>(&page, 16);
    auto* automatic = FindControl<CTransparentCheckBox>(&page, 17);
    ASSERT_NE(manual, nullptr);
    ASSERT_NE(automatic, nullptr);
    int clicks = 0;
    QObject::connect(manual, &QAbstractButton::clicked, [&] { ++clicks; });
    // A checkable Qt button toggles itself on click(). The manual box must undo or prevent that
    // and still emit clicked once, so that the page can decide the state.
    manual->click();
    automatic->click();
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(manual->isChecked());
    EXPECT_TRUE(automatic->isChecked());

    auto* flat = FindControl<CTransparentSlider>(&page, 18);
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(flat->orientation(), Qt::Horizontal);
    EXPECT_EQ(flat->tickPosition(), QSlider::NoTicks);
    // A plain QSlider ends at 99; 100 is the default upper end of a Win32 trackbar.
    EXPECT_EQ(flat->maximum(), 100);
    auto* upright = FindControl<CTransparentSlider>(&page, 19);
    ASSERT_NE(upright, nullptr);
    EXPECT_EQ(upright->orientation(), Qt::Vertical);
    EXPECT_EQ(upright->tickPosition(), QSlider::TicksRight);
    EXPECT_EQ(upright->focusPolicy(), Qt::NoFocus);  // no WS_TABSTOP written

    auto* bar = FindControl<QProgressBar>(&page, 20);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->orientation(), Qt::Vertical);
    ASSERT_NE(FindControl<QGroupBox>(&page, 21), nullptr);
    EXPECT_EQ(FindControl<QGroupBox>(&page, 21)->title(), QStringLiteral("Group"));

    auto* pushLike = FindControl<CIconButton>(&page, 22);
    ASSERT_NE(pushLike, nullptr);
    EXPECT_TRUE(pushLike->CheckMode());
    EXPECT_NE(FindControl<QFrame>(&page, 23), nullptr);
}

TEST(DialogBuilder, FactoryReplacesOneControl) {
    const DialogTemplate dlg = Load(kPages, 139);
    QWidget page;
    QLabel* made = nullptr;
    QWidget* parentSeen = nullptr;
    const ControlFactory factory = [&](const DialogControl& c, QWidget* parent) -> QWidget* {
        // Returning null leaves the control to the builder, which is why 1024 is still an ordinary
        // slider below.
        if (c.id != 1025) return nullptr;
        parentSeen = parent;
        // The factory only creates the label. Its id, geometry, focus policy and place in the tab
        // order must all come from the builder, and a QLabel takes no focus by default.
        made = new QLabel(parent);
        return made;
    };
    std::string error;
    ASSERT_TRUE(BuildDialogControls(dlg, &page, factory, error)) << error;
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(parentSeen, &page);
    EXPECT_EQ(FindControlWidget(&page, 1025), made);
    const DialogBaseUnits base = BaseUnitsFor(DialogFont(dlg));
    EXPECT_EQ(made->geometry(), Pixels(dlg.controls[6], base));
    EXPECT_NE(FindControl<CTransparentSlider>(&page, 1024), nullptr);
    // The template makes it a tab stop, whatever widget stands in for it.
    EXPECT_EQ(made->focusPolicy(), Qt::StrongFocus);
    EXPECT_THAT(TabCycle(FindControlWidget(&page, 1024)),
                ElementsAre(1024, 1025, 1058, 1055, 1056, 1, 2));
}

TEST(DialogBuilder, UnknownClassNamesFileAndLineAndBuildsNothing) {
    std::vector<DialogTemplate> out;
    std::string error;
    // The valid LTEXT stands before the unknown class on purpose: an empty page afterwards shows
    // that no earlier control is left behind. CONTROL is on the fourth line of the text, hence
    // "list.rc:4".
    ASSERT_TRUE(
        ParseDialogTemplates("7 DIALOG 0, 0, 40, 40\nBEGIN\n  LTEXT \"a\", 1, 0, 0, 9, 9\n"
                             "  CONTROL \"\", 2, \"SysListView32\", 0, 0, 10, 9, 9\nEND\n",
                             "list.rc", out, error))
        << error;
    QWidget page;
    page.resize(5, 5);
    EXPECT_FALSE(BuildDialogControls(out[0], &page, nullptr, error));
    EXPECT_EQ(error, "list.rc:4: unknown control class \"SysListView32\"");
    EXPECT_TRUE(page.findChildren<QWidget*>().isEmpty());
    // The failed build must not apply the template's 40 x 40 size either.
    EXPECT_EQ(page.size(), QSize(5, 5));
}

TEST(DialogTemplateResource, FailuresNameTheFile) {
    struct Case {
        QString path;
        int id;
        std::string start;
        const char* what;
    };
    // Errors about the file as a whole start with the path alone, while a syntax error adds its
    // line number. The temporary directory serves as a path that exists but is not a file.
    const Case cases[] = {
        {":/kstpkg/templates/none.rc", 139, ":/kstpkg/templates/none.rc: ", "no such file"},
        {kPages, 999, ":/kstpkg/templates/pages.rc: ", "no dialog template 999"},
        {":/kstpkg/templates/broken.rc", 100,
         ":/kstpkg/templates/broken.rc:4: ", "unterminated string"},
        {QDir::tempPath(), 1, QDir::tempPath().toStdString() + ": ", "not a regular file"},
    };
    for (const Case& c : cases) {
        DialogTemplate dlg;
        // 42 is none of the requested ids, so finding it afterwards shows that a failed load
        // leaves the caller's template as it was.
        dlg.id = 42;
        std::string error;
        EXPECT_FALSE(LoadDialogTemplateResource(c.path, c.id, dlg, error));
        EXPECT_THAT(error, StartsWith(c.start));
        EXPECT_THAT(error, HasSubstr(c.what));
        EXPECT_EQ(dlg.id, 42);
    }
}

}  // namespace
}  // namespace kestrone
