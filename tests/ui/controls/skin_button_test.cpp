/*
 * Drives skinned buttons with synthetic mouse, focus and state changes and judges them by the
 * pixels they leave and the clicks they report. Most tests follow one path: solid-colour bitmaps
 * are written to a temporary directory, a button is created on a parent of known colour, placed,
 * given its skin, and then rendered into an image to be probed. Masks are checked both in a fresh
 * render and in what reached the screen. The later tests measure captions by the bounding box of
 * their coloured pixels.
 */
#include "controls/skin_button.h"

#include <QFont>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "skin/skin_geometry.h"
#include "controls/bitmap_dialog.h"
#include "controls/cell_font.h"
#include "controls/control_id.h"
#include "support/temp_dir.h"
#include "support_qt/widget_test_util.h"

namespace kestrone {
namespace {

using test::Grab;
using test::SolidImage;

// These colours all differ, so one probed pixel tells which bitmap, or the bare parent, is
// showing.
const QColor kParent(0x11, 0xEE, 0x44);
const QColor kNormal(200, 0, 0);
const QColor kDown(0, 0, 200);
const QColor kOver(200, 200, 0);
const QColor kDisabled(90, 90, 90);
// Against kParent the top bits differ in green and blue, so a half-grey mask gives a mix that
// matches neither source.
const QColor kBitmap(0x30, 0x60, 0x90);

// Buttons are created with new and never deleted by the tests, because parent_ owns them as its
// children.
class SkinButtonTest : public ::testing::Test {
protected:
    // The file format follows from the extension in the name, so the name must end in one that Qt
    // can write. The returned path is what SetSkin expects.
    QString Save(const QString& name, const QImage& img) {
        const QString path = QString::fromStdString(dir_.file(name.toStdString()));
        img.save(path);
        return path;
    }
    QString Solid(const QString& name, QColor c, QSize size = QSize(40, 20)) {
        return Save(name, SolidImage(size, c));
    }

    // Declared before parent_, so it is destroyed after it and the bitmap files' directory object
    // outlives the buttons that were given those paths.
    test::TempDir dir_;
    test::SolidParent parent_{kParent};
};

TEST_F(SkinButtonTest, ShowsNormalOverDownBitmapsAndClicksOnlyOnReleaseInside) {
    auto* b = new CShadowTextButton(5002, &parent_);
    // The four numbers are left, top, right and bottom, with right and bottom exclusive: 50 - 10
    // by 30 - 10 gives a 40x20 button.
    ASSERT_TRUE(b->PlaceAt("10,10,50,30"));
    // The files go in the order normal, down, hovered, disabled, and then an optional mask.
    b->SetSkin(Solid("n.bmp", kNormal), Solid("d.bmp", kDown), Solid("o.bmp", kOver),
               Solid("x.bmp", kDisabled));
    parent_.show();
    ASSERT_EQ(FindControl<CSkinButton>(&parent_, 5002), b);
    QSignalSpy clicks(b, &CSkinButton::buttonClicked);
    // The mouse points are in the button's coordinates, so x 60 lies beyond its width of 40. The
    // probe is in the parent's, where (12, 12) is the button's (2, 2).
    const QPoint in(5, 5), out(60, 5), probe(12, 12);

    EXPECT_EQ(Grab(&parent_).pixelColor(probe), kNormal);
    test::Move(b, in);
    EXPECT_EQ(Grab(&parent_).pixelColor(probe), kOver);
    test::Press(b, in);
    EXPECT_EQ(Grab(&parent_).pixelColor(probe), kDown);
    // Dragging off while the left button is held drops the pressed look, and the release out there
    // must not count as a click.
    test::Move(b, out, Qt::LeftButton);
    EXPECT_EQ(Grab(&parent_).pixelColor(probe), kNormal);
    test::Release(b, out);
    EXPECT_EQ(clicks.count(), 0);

    test::Press(b, in);
    test::Release(b, in);
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks[0][0].toInt(), 5002);

    // A double click is a second click.
    test::SendMouse(b, QEvent::MouseButtonDblClick, in, Qt::LeftButton, Qt::LeftButton);
    test::Release(b, in);
    EXPECT_EQ(clicks.count(), 2);

    b->setEnabled(false);
    EXPECT_EQ(Grab(&parent_).pixelColor(probe), kDisabled);
}

TEST_F(SkinButtonTest, APressCutShortByLosingFocusGivesNoClick) {
    auto* b = new CSkinButton(5003, &parent_);
    ASSERT_TRUE(b->PlaceAt("10,10,50,30"));
    b->SetSkin(Solid("n.bmp", kNormal), Solid("d.bmp", kDown), Solid("o.bmp", kOver), "");
    parent_.show();
    QSignalSpy clicks(b, &CSkinButton::buttonClicked);
    const QPoint in(5, 5), out(60, 5);
    test::Press(b, in);
    // Sent straight to the button, so the result does not depend on the window really losing
    // activation.
    QFocusEvent lost(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QCoreApplication::sendEvent(b, &lost);
    test::Move(b, out, Qt::LeftButton);
    test::Move(b, in, Qt::LeftButton);  // back over the button, still held
    test::Release(b, in);
    EXPECT_EQ(clicks.count(), 0);
    test::Press(b, in);  // the next press is a press again
    test::Release(b, in);
    EXPECT_EQ(clicks.count(), 1);
}

// White mask pixels are outside the shape, so here no pixel is left in it. Qt takes an empty
// widget mask as no mask at all, so the button cannot leave this case to setMask() alone.
TEST_F(SkinButtonTest, AnAllWhiteMaskLeavesNothingToSeeOrClick) {
    auto* b = new CSkinButton(5004, &parent_);
    b->SetSkin(Solid("n.bmp", kNormal), "", "", "", Solid("m.bmp", QColor(255, 255, 255)));
    // Only the position is set, as the size comes from the mask file.
    b->move(10, 10);
    parent_.show();
    QSignalSpy clicks(b, &CSkinButton::buttonClicked);
    EXPECT_EQ(Grab(&parent_).pixelColor(QPoint(15, 15)), kParent);
    test::Press(b, QPoint(5, 5));
    test::Release(b, QPoint(5, 5));
    EXPECT_EQ(clicks.count(), 0);
}

TEST_F(SkinButtonTest, DisabledWithoutItsOwnFileShowsTheNormalBitmap) {
    auto* b = new CSkinButton(5001, &parent_);
    b->PlaceAt("0,0,40,20");
    // An empty name for a state means there is no bitmap of its own, and the normal one stands in
    // for it.
    b->SetSkin(Solid("n.bmp", kNormal), QString(), QString(), QString());
    b->setEnabled(false);
    EXPECT_EQ(Grab(&parent_).pixelColor(QPoint(1, 1)), kNormal);
    // An unloadable file draws as a button-face fill.
    b->SetSkin(dir_.path().c_str() + QString("/missing.bmp"), {}, {}, {});
    EXPECT_EQ(Grab(&parent_).pixelColor(QPoint(1, 1)), b->palette().color(QPalette::Button));
}

TEST_F(SkinButtonTest, MaskCutsTheShapeAndComposesLikeXorAndXor) {
    QImage mask = SolidImage(QSize(20, 10), Qt::white);
    for (int y = 0; y < 10; ++y)
        for (int x = 10; x < 20; ++x) mask.setPixelColor(x, y, Qt::black);
    // Each channel is ((background ^ bitmap) & mask) ^ bitmap. For green that is (0xEE ^ 0x60) &
    // 0x80 = 0x80, and 0x80 ^ 0x60 = 0xE0. Red keeps 0x30, and blue becomes 0x10. The pixel is not
    // white, so it also belongs to the region.
    mask.setPixelColor(10, 0, QColor(0x80, 0x80, 0x80));
    auto* b = new CSkinButton(5005, &parent_);
    // Asks for 100x50, but the 20x10 mask decides the size, even over the 40x20 bitmap. Only the
    // position is kept from here.
    b->PlaceAt("30,40,130,90");
    b->SetSkin(Solid("n.bmp", kBitmap), {}, {}, {}, Save("m.bmp", mask));

    EXPECT_EQ(b->size(), QSize(20, 10));
    EXPECT_EQ(b->pos(), QPoint(30, 40));
    EXPECT_EQ(b->Region(), QRegion(10, 0, 10, 10));
    const QImage img = Grab(&parent_);
    EXPECT_EQ(img.pixelColor(30 + 5, 40 + 5), kParent);   // white mask: background
    EXPECT_EQ(img.pixelColor(30 + 15, 40 + 5), kBitmap);  // black mask: bitmap
    // Grey mask: background bits where the mask has them, bitmap bits elsewhere.
    EXPECT_EQ(img.pixelColor(30 + 10, 40), QColor(0x30, 0xE0, 0x10));

    // The component pixels come from the button's own paint too (not just the window shape).
    const QImage own = Grab(b);
    EXPECT_EQ(own.pixelColor(15, 5), kBitmap);

    // Skinned again without a mask: the old shape goes with it.
    b->SetSkin(Solid("n.bmp", kBitmap), {}, {}, {});
    EXPECT_TRUE(b->Region().isEmpty());
    EXPECT_TRUE(b->mask().isEmpty());
}

TEST_F(SkinButtonTest, MaskedButtonComposesInTheWindowsOwnRepaint) {
    QImage mask = SolidImage(QSize(20, 10), Qt::white);
    for (int y = 0; y < 10; ++y)
        for (int x = 10; x < 20; ++x) mask.setPixelColor(x, y, Qt::black);
    auto* b = new CSkinButton(5005, &parent_);
    b->PlaceAt("30,40,50,50");
    b->SetSkin(Solid("n.bmp", kBitmap), {}, {}, {}, Save("m.bmp", mask));
    parent_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent_));
    // update() only schedules a paint, so the events have to be processed before the screen is
    // read.
    b->update();
    QApplication::processEvents();
    // What the window system got, not a fresh render.
    const QImage shown = parent_.screen()->grabWindow(parent_.winId()).toImage();
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.pixelColor(30 + 5, 40 + 5), kParent);
    EXPECT_EQ(shown.pixelColor(30 + 15, 40 + 5), kBitmap);
}

TEST_F(SkinButtonTest, MaskedButtonOnAPageShowsThePageTiles) {
    CBitmapDialog page(131);
    page.resize(100, 60);
    QImage tile = SolidImage(QSize(8, 8), QColor(10, 20, 30));
    tile.setPixelColor(0, 0, QColor(250, 250, 250));
    page.SetBackground(tile);
    QImage mask = SolidImage(QSize(20, 10), Qt::white);
    mask.setPixelColor(19, 9, Qt::black);
    // Lies over the bright corner of a tile, because the button stands at (16, 16) and the tiles
    // repeat every 8 pixels. In red, 250 is 0xFA: its top bit 0x80 joins the bitmap's 0x30 to give
    // 0xB0.
    mask.setPixelColor(0, 0, QColor(0x80, 0x80, 0x80));
    auto* b = new CSkinButton(5001, &page);
    b->PlaceAt("16,16,36,26");
    b->SetSkin(Solid("n.bmp", kBitmap), {}, {}, {}, Save("m.bmp", mask));
    const QImage img = Grab(&page);
    // Grey mask over the tile's bright corner: its high bits, the bitmap's low bits.
    EXPECT_EQ(img.pixelColor(16, 16), QColor(0xB0, 0xE0, 0x90));
    EXPECT_EQ(img.pixelColor(17, 16), QColor(10, 20, 30));  // white mask: the page
    EXPECT_EQ(img.pixelColor(16 + 19, 16 + 9), kBitmap);
}

TEST_F(SkinButtonTest, NoMaskNameMeansNoRegionAndNoResize) {
    auto* b = new CSkinButton(5003, &parent_);
    b->PlaceAt("0,0,70,30");
    b->SetSkin(Solid("n.bmp", kNormal), {}, {}, {}, QString());
    // Without a mask an empty region means that no shape is cut and the whole rectangle is the
    // button, unlike the empty shape of an all-white mask.
    EXPECT_TRUE(b->Region().isEmpty());
    EXPECT_EQ(b->size(), QSize(70, 30));
}

TEST_F(SkinButtonTest, PlaceAtRejectsMalformedTextAndKeepsThePlace) {
    auto* b = new CSkinButton(5004, &parent_);
    ASSERT_TRUE(b->PlaceAt("5,6,25,16"));
    // Three numbers are one short. The call must fail before it changes anything, so the geometry
    // below is still that of the first call.
    EXPECT_FALSE(b->PlaceAt("50,60,70"));
    EXPECT_EQ(b->geometry(), QRect(5, 6, 20, 10));
}

TEST_F(SkinButtonTest, PlaceAtHoldsAbsurdRectanglesToWidgetSizes) {
    auto* b = new CSkinButton(5004, &parent_);
    // The outer numbers do not fit in a 32-bit int. The text is well formed, so it is accepted,
    // with the width held to Qt's limit and the height left as asked.
    ASSERT_TRUE(b->PlaceAt("-99999999999,0,99999999999,10"));
    EXPECT_EQ(b->width(), QWIDGETSIZE_MAX);
    EXPECT_EQ(b->height(), 10);
}

TEST_F(SkinButtonTest, ShadowTextIsGreenOverBlackOnePixelRightAndDown) {
    auto* b = new CShadowTextButton(5001, &parent_);
    b->PlaceAt("0,0,80,60");
    b->SetSkin(Solid("n.bmp", QColor(60, 60, 60), QSize(80, 60)), {}, {}, {});
    QFont f = b->font();
    f.setPixelSize(12);
    // Antialiasing would blend the glyph edges with the background, and the exact colour searches
    // below would miss those pixels.
    f.setStyleStrategy(QFont::NoAntialias);
    b->setFont(f);
    b->setText("Ab\nCd");
    const QImage img = Grab(b);
    const QRect green = test::BoxOf(img, QColor(0, 255, 0));
    const QRect black = test::BoxOf(img, QColor(0, 0, 0));
    ASSERT_FALSE(green.isNull());
    ASSERT_FALSE(black.isNull());
    // Both corners are compared, so the shadow must have the same extent as the text as well as
    // the right offset.
    EXPECT_EQ(black.topLeft(), green.topLeft() + QPoint(1, 1));
    EXPECT_EQ(black.bottomRight(), green.bottomRight() + QPoint(1, 1));
    // The two-line block is centred vertically (within the glyphs' own margins).
    const int block = 2 * QFontMetrics(f).lineSpacing();
    const int top = ShadowTextTop(60, block);
    EXPECT_GE(green.top(), top);
    EXPECT_LE(green.bottom(), top + block);

    // Pressed, the caption moves one pixel right and one down.
    b->setDown(true);
    EXPECT_EQ(test::BoxOf(Grab(b), QColor(0, 255, 0)), green.translated(1, 1));
}

TEST_F(SkinButtonTest, ReadoutValuesFitTheirWindowInTheReadoutFont) {
    // The widest values the update writes, in a value window of two 20-pixel cells and a
    // little air: every line is drawn whole, shadow included, clear of the edges.
    auto* b = new CShadowTextButton(5106, &parent_);
    b->PlaceAt("0,0,80,44");
    b->SetSkin(Solid("w.bmp", QColor(12, 21, 16), QSize(80, 44)), {}, {}, {});
    b->setFont(ReadoutFont());
    for (const char* value : {"65535\nMHz", "127\u00baC\n260\u00baF", "-40 C\n-40 F", "99.99V"}) {
        b->setText(QString::fromUtf8(value));
        const QImage img = Grab(b);
        // Grows to enclose each pixel that differs from the background, text and shadow alike.
        QRect ink;
        for (int y = 0; y < img.height(); ++y) {
            for (int x = 0; x < img.width(); ++x) {
                if (img.pixelColor(x, y) != QColor(12, 21, 16)) ink |= QRect(x, y, 1, 1);
            }
        }
        // The allowed area leaves out the outermost pixel on each side, so ink cut off at an edge
        // fails. A caption that drew nothing fails too, as a null rectangle is never contained.
        EXPECT_TRUE(QRect(1, 1, 78, 42).contains(ink)) << value << " " << ink.x() << "," << ink.y()
                                                       << " " << ink.width() << "x" << ink.height();
        // Laid out at the caption's width, no line wraps and the block fits the height.
        const QFontMetrics fm(b->font());
        const QString text = QString::fromUtf8(value);
        const QRect block =
            fm.boundingRect(QRect(0, 0, 76, 1000), Qt::AlignHCenter | Qt::TextWordWrap, text);
        // Ink inside the window could still come from a wrapped line. Equal heights at width 76
        // with wrapping and at 1000 without show that the only line breaks are those in the text.
        EXPECT_EQ(block.height(),
                  fm.boundingRect(QRect(0, 0, 1000, 1000), Qt::AlignHCenter, text).height())
            << value;
        EXPECT_LE(block.height(), 44) << value;
    }
}

TEST_F(SkinButtonTest, StatusCaptionInItsColourOnOneCentredLine) {
    auto* b = new CStatusButton(5119, &parent_);
    b->PlaceAt("0,0,160,24");
    b->SetSkin(Solid("n.bmp", QColor(0, 0, 0), QSize(160, 24)), {}, {}, {});
    QFont f = b->font();
    f.setStyleStrategy(QFont::NoAntialias);
    b->setFont(f);
    b->setText("Fan OK");
    // Returns the colour it replaces, which before the first call is the palette's button text
    // colour.
    const QColor previous = b->SetTextColor(QColor(255, 255, 0));
    EXPECT_EQ(previous, b->palette().color(QPalette::ButtonText));
    const QRect yellow = test::BoxOf(Grab(b), QColor(255, 255, 0));
    ASSERT_FALSE(yellow.isNull());
    // The button's middle is (80, 12). The tolerance of 2 allows for glyphs that do not fill their
    // line box evenly.
    EXPECT_NEAR(yellow.center().x(), 80, 2);
    EXPECT_NEAR(yellow.center().y(), 12, 2);
    // Ink no taller than one line's spacing shows that the caption was not broken in two.
    EXPECT_LT(yellow.height(), QFontMetrics(f).lineSpacing() + 1);
}

}  // namespace
}  // namespace kestrone
