/*
 * Checks the dialog page with its tiled background, the caption label and the transparent check
 * box by drawing them and comparing pixels and rectangles. Most tests put the widget on a parent
 * of one loud colour, so that anything showing through is noticed. Fonts are checked by the family
 * really used, so the Liberation fonts must be installed.
 */
#include "controls/bitmap_dialog.h"

#include <QFontInfo>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include "controls/cell_font.h"
#include "support/temp_dir.h"
#include "support/skin_rect_print.h"
#include "support_qt/widget_test_util.h"

namespace kestrone {
namespace {

using test::Grab;

const QColor kTile(10, 120, 30);
// Used for a single pixel in a tile's corner, which shows where each copy starts.
const QColor kMark(250, 5, 5);

TEST(BitmapDialogTest, TilesTheBackgroundFromTheTopLeft) {
    QWidget view;
    view.resize(300, 400);
    auto* page = new CBitmapDialog(138, &view);
    EXPECT_FALSE(page->isWindow());
    page->resize(200, 380);
    QImage tile = test::SolidImage(QSize(64, 64), kTile);
    tile.setPixelColor(0, 0, kMark);
    ASSERT_EQ(page->SetBackground(tile), 0);
    const QImage img = Grab(page);
    // 4 columns x 6 rows, the last ones clipped: marks at multiples of 64.
    for (int row = 0; row < 6; ++row) {
        // 200 pixels hold three whole tiles and 8 pixels of a fourth; 380 hold five and 60 pixels
        // of a sixth. The marks thus fall at x 0 to 192 and y 0 to 320.
        for (int col = 0; col < 4; ++col) {
            EXPECT_EQ(img.pixelColor(col * 64, row * 64), kMark) << col << "," << row;
            // The pixel beside the mark must be plain again, which a stretched tile would not
            // give.
            EXPECT_EQ(img.pixelColor(col * 64 + 1, row * 64), kTile) << col << "," << row;
        }
    }
    EXPECT_EQ(img.pixelColor(199, 379), kTile);
}

// Tells apart the ways to lose a background: an empty image returns 1, while nullopt and a missing
// file return 0. In all three cases the old background is gone.
TEST(BitmapDialogTest, SetBackgroundResults) {
    CBitmapDialog page(131);
    ASSERT_EQ(page.SetBackground(test::SolidImage(QSize(8, 8), kTile)), 0);
    EXPECT_TRUE(page.HasBackground());
    // An image without a size is not a bitmap: 1 and no background.
    EXPECT_EQ(page.SetBackground(QImage()), 1);
    EXPECT_FALSE(page.HasBackground());
    EXPECT_EQ(page.BackgroundWidth(), 0);
    // Sets a background again, so that the next call has something to clear.
    page.SetBackground(test::SolidImage(QSize(8, 8), kTile));
    EXPECT_EQ(page.SetBackground(std::nullopt), 0);
    EXPECT_FALSE(page.HasBackground());

    test::TempDir dir;
    const QString file = QString::fromStdString(dir.file("bg.bmp"));
    test::SolidImage(QSize(16, 12), kTile).save(file);
    EXPECT_EQ(page.SetBackgroundFromFile(file), 0);
    EXPECT_EQ(page.BackgroundWidth(), 16);
    EXPECT_EQ(page.BackgroundHeight(), 12);
    EXPECT_EQ(page.SetBackgroundFromFile(file + ".missing"), 0);
    EXPECT_FALSE(page.HasBackground());
}

TEST(BitmapDialogTest, APageWithoutItsPictureShowsThePlainDialogFace) {
    test::SolidParent view(QColor(0x11, 0xEE, 0x44));
    auto* page = new CBitmapDialog(131, &view);
    page->setGeometry(10, 10, 60, 40);
    page->SetBackgroundFromFile("missing.bmp");
    view.show();
    page->show();
    // The point lies inside the page, which covers 10 to 69 across and 10 to 49 down. The parent's
    // green here would mean that the page left its face unpainted.
    EXPECT_EQ(test::Grab(&view).pixelColor(QPoint(30, 30)),
              page->palette().color(QPalette::Window));
}

TEST(BitmapDialogTest, AnUnreadableBackgroundRepaintsThePlainFace) {
    test::SolidParent view(QColor(0x11, 0xEE, 0x44));
    auto* page = new CBitmapDialog(131, &view);
    page->setGeometry(10, 10, 60, 40);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Reads the screen instead of calling Grab, which would paint the page afresh and hide a
    // missing update. Pending events are handled first so that a requested repaint gets done.
    const auto on_screen = [&] {
        QCoreApplication::processEvents();
        return view.screen()->grabWindow(view.winId()).toImage().pixelColor(30, 30);
    };
    page->SetBackground(test::SolidImage(QSize(8, 8), kTile));
    // Proves that the tile really was on the screen; without it the last check could pass with no
    // repaint at all.
    ASSERT_EQ(on_screen(), kTile);
    EXPECT_EQ(page->SetBackground(QImage()), 1);
    EXPECT_EQ(on_screen(), page->palette().color(QPalette::Window));
}

TEST(CaptionLabelTest, FacesAreSizedByTheirCellHeight) {
    // The skins' pixel heights are cells (ascent + descent), not ems.
    struct Case {
        QFont font;
        int cell;
    };
    for (const Case& c : {Case{CaptionLabelFont(), 14}, Case{ReadoutFont(), 20}}) {
        EXPECT_EQ(QFontMetrics(c.font).height(), c.cell);
        EXPECT_TRUE(c.font.bold());
        // QFontInfo reports the font that was found, not the one asked for, as the Times New Roman
        // request below shows.
        EXPECT_EQ(QFontInfo(c.font).family(), QString("Liberation Sans"));
    }
    EXPECT_EQ(QFontMetrics(FontByCellHeight("Times New Roman", 15, false)).height(), 15);
    EXPECT_EQ(QFontInfo(FontByCellHeight("Times New Roman", 15, false)).family(),
              QString("Liberation Serif"));
}

TEST(CaptionLabelTest, CaptionsFitATextRectangleOneCellHigh) {
    test::SolidParent view(QColor(200, 200, 200), QSize(300, 200));
    auto* label = new CCaptionLabel(5006, &view);
    ASSERT_TRUE(label->PlaceAt("0,0,120,24"));
    // The rectangle is 14 high, like the font cell, so centring adds nothing: 7 + (14 - 14) / 2 -
    // 2 = 5.
    ASSERT_TRUE(label->SetTextRect("10,7,110,21"));
    for (const char* caption :
         {"AGP VDDQ", "NVVDD", "+3.3V", "Temperature", "Fan 1", "Core Clock", "Memory Clock"}) {
        label->SetText(caption);
        // Centred in 14 pixels and two up: exactly the cell, from 5 to 19.
        EXPECT_EQ(label->CaptionDrawRect(), QRect(10, 5, 100, 14)) << caption;
        // The text rectangle is 100 wide, from 10 to 110, so a wider caption would not fit.
        EXPECT_LE(QFontMetrics(label->CaptionFont()).horizontalAdvance(caption), 100) << caption;
    }
}

TEST(CaptionLabelTest, CaptionCentredInItsTextRectangleTwoPixelsUp) {
    test::SolidParent view(QColor(200, 200, 200), QSize(300, 200));
    auto* label = new CCaptionLabel(5006, &view);
    ASSERT_TRUE(label->PlaceAt("100,50,200,90"));
    ASSERT_TRUE(label->SetTextRect("110,55,190,85"));
    EXPECT_EQ(label->geometry(), QRect(100, 50, 100, 40));
    // Both strings are in the parent's coordinates, while TextRect counts from the label's corner:
    // 110 - 100 = 10 and 55 - 50 = 5.
    EXPECT_EQ(label->TextRect(), (SkinRect{10, 5, 90, 35}));
    label->SetBitmap(QPixmap::fromImage(test::SolidImage(QSize(100, 40), QColor(0, 0, 160))));

    label->SetText("Fan");
    const QRect draw = label->CaptionDrawRect();
    const int h = QFontMetrics(label->CaptionFont()).height();
    // The rectangle is 30 high and starts at 5. With a cell of 14 the top is 5 + 8 - 2 = 11.
    EXPECT_EQ(draw.top(), 5 + (30 - h) / 2 - 2);
    EXPECT_EQ(draw.height(), h);
    Grab(label);
    EXPECT_EQ(label->CaptionDrawRect(), draw);  // painting never moves it

    // Dark text pixels only inside the draw rectangle.
    const QImage img = Grab(label);
    bool any = false;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // The bitmap's blue is 160, so a value below 100 can only come from the text. Paler
            // edge pixels are left out of the check.
            if (c.blue() < 100) {
                any = true;
                EXPECT_TRUE(draw.contains(x, y)) << x << "," << y;
            }
        }
    }
    // Without this the loop would also pass if no text had been drawn.
    EXPECT_TRUE(any);

    // Strings with too few numbers are refused, and the earlier rectangles stay in force.
    EXPECT_FALSE(label->SetTextRect("1,2,3"));
    EXPECT_EQ(label->TextRect(), (SkinRect{10, 5, 90, 35}));
    EXPECT_FALSE(label->PlaceAt("1,2"));
    EXPECT_EQ(label->geometry(), QRect(100, 50, 100, 40));
    EXPECT_EQ(label->PlaceRect(), (SkinRect{100, 50, 200, 90}));
}

TEST(CaptionLabelTest, EmptyCaptionDrawsOnlyTheBitmapAndNoBitmapShowsTheParent) {
    test::SolidParent view(QColor(200, 10, 200), QSize(300, 200));
    auto* label = new CCaptionLabel(5118, &view);
    label->PlaceAt("0,0,100,40");
    label->SetTextRect("0,0,100,40");
    const QImage bare = Grab(&view);
    EXPECT_EQ(bare.pixelColor(50, 20), QColor(200, 10, 200));
    label->SetBitmap(QPixmap::fromImage(test::SolidImage(QSize(60, 40), QColor(0, 0, 160))));
    const QImage img = Grab(&view);
    // The bitmap is 60 wide in a label of 100. The box shows that it is neither stretched nor
    // repeated and starts at the left edge.
    EXPECT_EQ(test::BoxOf(img, QColor(0, 0, 160)), QRect(0, 0, 60, 40));
}

TEST(TransparentCheckBoxTest, PagePictureShowsAroundTheText) {
    test::SolidParent page(QColor(30, 90, 150), QSize(200, 60));
    auto* box = new CTransparentCheckBox("Beep", 1001, &page);
    box->setGeometry(10, 10, 180, 30);
    const QColor initial = box->palette().color(QPalette::WindowText);
    // SetTextColor returns the colour it replaces; on the first call that is the palette's.
    EXPECT_EQ(box->SetTextColor(QColor(255, 255, 255)), initial);
    const QImage img = Grab(&page);
    // In page coordinates this is (185, 25), near the right end of the box and well past the short
    // text.
    EXPECT_EQ(img.pixelColor(10 + 175, 10 + 15), QColor(30, 90, 150));
    EXPECT_EQ(box->TextColor(), QColor(255, 255, 255));
}

}  // namespace
}  // namespace kestrone
