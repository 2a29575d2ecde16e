// The pages' own colours against the shipped skin's page picture, by the WCAG contrast ratio,
// and the disabled text as a page really draws it.
#include <gtest/gtest.h>

#include <QImage>
#include <QSettings>
#include <QTest>

#include "controls/bitmap_dialog.h"
#include "controls/page_look.h"
#include "monitor_page_fixture.h"
#include "support/test_machine.h"

namespace kestrone {
namespace {

using page_look::KeyState;

QImage ShippedPagePicture() {
    const QString skin = QString::fromStdString(test::ProgramPath("skin"));
    const QSettings ini(skin + QStringLiteral("/Skin.ini"), QSettings::IniFormat);
    return QImage(skin + QLatin1Char('/') +
                  ini.value(QStringLiteral("IniInfo/DialogBmp")).toString())
        .convertToFormat(QImage::Format_RGB32);
}

// The lowest contrast of a colour against any pixel of a picture.
double WorstContrast(const QColor& colour, const QImage& ground) {
    double worst = 21;
    for (int y = 0; y < ground.height(); ++y)
        for (int x = 0; x < ground.width(); ++x)
            worst = std::min(worst, ContrastRatio(colour, ground.pixelColor(x, y)));
    return worst;
}

TEST(PageLook, TextKeysAndRingsStandOffThePagePicture) {
    const QImage page = ShippedPagePicture();
    ASSERT_FALSE(page.isNull());
    struct Case {
        const char* what;
        QColor colour;
        double least;
    };
    const Case cases[] = {
        {"text", QColor::fromRgb(page_look::kText), 4.5},
        {"disabled text", QColor::fromRgb(page_look::kDisabledText), 3.0},
        {"focus ring", QColor::fromRgb(page_look::kFocusRing), 3.0},
        // A key shows as a key before the pointer finds it: its edge against the page.
        {"key edge", QColor(0x45, 0x4b, 0x52), 3.0},
    };
    for (const Case& c : cases) EXPECT_GE(WorstContrast(c.colour, page), c.least) << c.what;
}

TEST(PageLook, KeyCaptionsAndRingsReadOnEveryKeyFace) {
    const QColor text = QColor::fromRgb(page_look::kText);
    const QColor ring = QColor::fromRgb(page_look::kFocusRing);
    for (KeyState s : {KeyState::kNormal, KeyState::kHover, KeyState::kPressed}) {
        EXPECT_GE(ContrastRatio(page_look::KeyTextColour(s), page_look::KeyFaceMiddle(s)), 4.5);
        EXPECT_EQ(page_look::KeyTextColour(s), text);
        EXPECT_GE(ContrastRatio(ring, page_look::KeyFaceMiddle(s)), 3.0);
    }
    EXPECT_GE(ContrastRatio(page_look::KeyTextColour(KeyState::kDisabled),
                            page_look::KeyFaceMiddle(KeyState::kDisabled)),
              3.0);
    EXPECT_NE(page_look::KeyFaceMiddle(KeyState::kDisabled),
              page_look::KeyFaceMiddle(KeyState::kNormal));
}

// Darkest pixel of part of a picture: the core of the text strokes drawn there.
QColor Darkest(const QImage& img, const QRect& area) {
    QColor darkest(255, 255, 255);
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(img.pixel(x, y)) < qGray(darkest.rgb())) darkest = img.pixelColor(x, y);
    return darkest;
}

using DisabledText = test::MonitorPages;

// The overclocking page's pending state disables "Apply" (at the start) and then the check box:
// both still read at 3:1 on the page as drawn with the shipped skin's picture.
TEST_F(DisabledText, ReadsAtThreeToOneWhereThePageDrawsIt) {
    CSidePage* page = Open(skin_cmd::kClockItem);
    ASSERT_EQ(page->TemplateId(), 139);
    const QImage picture = ShippedPagePicture();
    page->SetBackground(picture);
    const auto shot = [page] {
        return page->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };

    // "Apply" opens disabled: its caption against the disabled key's face.
    auto* apply = FindControl<QWidget>(page, 1056);
    ASSERT_NE(apply, nullptr);
    ASSERT_FALSE(apply->isEnabled());
    const QRect key = apply->geometry().adjusted(3, 3, -3, -3);
    EXPECT_GE(ContrastRatio(Darkest(shot(), key), page_look::KeyFaceMiddle(KeyState::kDisabled)),
              3.0);

    // A pending change greys the check box: its caption against the picture under it.
    auto* slider = FindControl<QWidget>(page, 1024);
    slider->setFocus(Qt::TabFocusReason);
    QTest::keyClick(slider, Qt::Key_Down);
    auto* box = FindControl<CTransparentCheckBox>(page, 1058);
    ASSERT_NE(box, nullptr);
    ASSERT_FALSE(box->isEnabled());
    const QRect caption = box->CaptionRect().translated(box->pos());
    ASSERT_TRUE(QRect(QPoint(), picture.size()).contains(caption));
    EXPECT_GE(WorstContrast(Darkest(shot(), caption), picture.copy(caption)), 3.0);
}

}  // namespace
}  // namespace kestrone
