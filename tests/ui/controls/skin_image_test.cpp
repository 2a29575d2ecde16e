// Skin pictures and their "@2x" twins. Built twice: in the widget tests on a screen at 100 %,
// where the named pictures are drawn, and in controls_hidpi_tests on a screen scaled by 2,
// where the twins are.
#include "controls/skin_image.h"

#include <functional>

#include <QApplication>

#include <gtest/gtest.h>

#include "controls/bitmap_dialog.h"
#include "controls/icon_button.h"
#include "controls/parent_background.h"
#include "controls/skin_button.h"
#include "support/temp_dir.h"
#include "support_qt/widget_test_util.h"

#ifndef KESTRONE_TEST_RATIO
#define KESTRONE_TEST_RATIO 1
#endif

namespace kestrone {
namespace {

const QColor kParent(0x11, 0xEE, 0x44);
// The named picture is one colour; its twin is striped column by column in two others, so a
// grab tells which one was drawn and that the twin was drawn pixel for pixel, not scaled.
const QColor kBase(200, 0, 0);
const QColor kEven(0, 0, 200);
const QColor kOdd(0, 200, 200);

QImage Striped(QSize size) {
    QImage img(size, QImage::Format_RGB32);
    for (int x = 0; x < size.width(); ++x) {
        for (int y = 0; y < size.height(); ++y) img.setPixelColor(x, y, x % 2 ? kOdd : kEven);
    }
    return img;
}

class SkinImageTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(qApp->devicePixelRatio(), KESTRONE_TEST_RATIO); }

    // Writes `name` in kBase and, unless `twin` is empty, its twin striped at `twin`.
    QString Picture(const QString& name, QSize size, QSize twin) {
        const QString path = QString::fromStdString(dir_.file(name.toStdString()));
        test::SolidImage(size, kBase).save(path);
        if (!twin.isEmpty()) Striped(twin).save(TwinPath(path));
        return path;
    }
    QString Picture(const QString& name, QSize size) { return Picture(name, size, size * 2); }

    // The grab of the parent shows the picture on `logical`: the named one at 100 %, the
    // twin's stripes at 200 %, and the parent's colour just beyond its right edge.
    void ExpectPicture(const QRect& logical, const std::string& what) {
        const QImage img = test::Grab(&parent_);
        const int r = KESTRONE_TEST_RATIO;
        const QRect device(logical.topLeft() * r, logical.size() * r);
        for (const QPoint p : {device.topLeft(), device.center(), device.bottomRight()}) {
            const QColor expected = r == 1 ? kBase : (p.x() % 2 ? kOdd : kEven);
            EXPECT_EQ(img.pixelColor(p), expected) << what << " at " << p.x() << "," << p.y();
        }
        EXPECT_EQ(img.pixelColor(device.right() + 1, device.center().y()), kParent) << what;
    }

    test::TempDir dir_;
    test::SolidParent parent_{kParent};
};

TEST(SkinImageNames, TheTwinCarriesTheMarkBeforeTheExtension) {
    EXPECT_EQ(TwinPath("/skin/bg.bmp"), "/skin/bg@2x.bmp");
    EXPECT_EQ(TwinPath(":/kestrone/icons/132.png"), ":/kestrone/icons/132@2x.png");
    EXPECT_EQ(TwinPath("/my.skin/door"), "/my.skin/door@2x");
}

TEST_F(SkinImageTest, TheTwinIsTakenAboveRatioOneAndOnlyAtTwiceTheSize) {
    const struct {
        const char* name;
        QSize twin;  // empty: none
        qreal ratio;
        bool takes_twin;
    } cases[] = {
        {"twin-1x.bmp", {40, 20}, 1.0, false}, {"twin-2x.bmp", {40, 20}, 2.0, true},
        {"twin-15.bmp", {40, 20}, 1.5, true},  {"none.bmp", {}, 2.0, false},
        {"odd.bmp", {30, 20}, 2.0, false},
    };
    for (const auto& c : cases) {
        const QString file = Picture(c.name, QSize(20, 10), c.twin);
        for (const bool icon : {false, true}) {
            const QImage img = icon ? LoadSkinIcon(file, c.ratio) : LoadSkinImage(file, c.ratio);
            const SkinImage picture(file);
            const QImage& drawn = icon ? img : picture.For(c.ratio);
            EXPECT_EQ(img.size(), drawn.size()) << c.name;
            EXPECT_EQ(drawn.size(), c.takes_twin ? QSize(40, 20) : QSize(20, 10)) << c.name;
            EXPECT_EQ(drawn.devicePixelRatio(), c.takes_twin ? 2.0 : 1.0) << c.name;
            EXPECT_EQ(drawn.pixelColor(0, 0), c.takes_twin ? kEven : kBase) << c.name;
            EXPECT_EQ(picture.Base().size(), QSize(20, 10)) << c.name;
        }
    }
    EXPECT_TRUE(LoadSkinImage(dir_.file("missing.bmp").c_str(), 2.0).isNull());
    EXPECT_TRUE(SkinImage(QString()).For(2.0).isNull());
}

// A picture's pixels are held once by all its holders together, at the ratio last drawn,
// and go with the last holder that lets go.
TEST_F(SkinImageTest, OnePictureIsHeldAtTheRatioDrawnSharedByItsHoldersAndFreedWithTheLast) {
    const QString file = Picture(QStringLiteral("held.bmp"), QSize(20, 10));
    const qint64 base = 20 * 10 * 4;
    const qint64 twin = 40 * 20 * 4;
    const qint64 others = SkinPictureBytes();
    {
        SkinImage a(file);
        SkinImage b(file);
        const struct {
            const char* step;
            std::function<void()> act;
            qint64 held;
        } steps[] = {
            {"made", [] {}, base},
            {"both drawn at 200 %",
             [&] {
                 a.For(2.0);
                 b.For(2.0);
             },
             twin},
            {"one drawn at 100 % again", [&] { a.For(1.0); }, base + twin},
            {"that one released", [&] { a.Release(); }, twin},
            {"both released", [&] { b.Release(); }, 0},
        };
        for (const auto& s : steps) {
            s.act();
            EXPECT_EQ(SkinPictureBytes() - others, s.held) << s.step;
        }
        // Released, it still knows its picture and draws it again.
        EXPECT_FALSE(a.isNull());
        EXPECT_EQ(a.Size(), QSize(20, 10));
        EXPECT_EQ(a.For(2.0).pixelColor(1, 0), kOdd);
        EXPECT_EQ(a.For(1.0).pixelColor(1, 0), kBase);
    }
    EXPECT_EQ(SkinPictureBytes(), others);
}

// Every control that draws a skin picture, each at the same place.
TEST_F(SkinImageTest, ControlsDrawTheTwinOnAScaledScreen) {
    const QRect place(10, 10, 40, 20);
    const struct {
        const char* what;
        std::function<QWidget*(QWidget*, const QString&)> make;
    } cases[] = {
        {"skin button",
         [](QWidget* parent, const QString& file) {
             auto* b = new CSkinButton(1, parent);
             b->PlaceAt("10,10,50,30");
             b->SetSkin(file, file, file, file);
             return b;
         }},
        {"caption label",
         [](QWidget* parent, const QString& file) {
             auto* label = new CCaptionLabel(2, parent);
             label->PlaceAt("10,10,50,30");
             label->SetBitmapFile(file);
             return label;
         }},
        {"page",
         [&](QWidget* parent, const QString& file) {
             auto* page = new CBitmapDialog(3, parent);
             page->setGeometry(place);
             page->SetBackgroundFromFile(file);
             return page;
         }},
        {"icon button",
         [](QWidget* parent, const QString& file) {
             // Transparent, so the parent shows round the centred icon.
             auto* b = new CIconButton(4, parent);
             b->setGeometry(0, 0, 60, 40);
             b->SetTransparentBackground(false);
             b->SetIcons(QPixmap::fromImage(LoadSkinIcon(file, b->devicePixelRatioF())));
             return b;
         }},
    };
    for (const auto& c : cases) {
        for (QWidget* child : parent_.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            delete child;
        }
        c.make(&parent_, Picture(QStringLiteral("%1.bmp").arg(c.what), place.size()))->show();
        parent_.show();
        ExpectPicture(place, c.what);
    }
}

// The mask cuts the same shape at every scale, from its own twin or doubled without one.
TEST_F(SkinImageTest, AMaskedButtonKeepsItsShapeAndHoleAtEveryScale) {
    const QSize size(40, 20);
    const QRect hole(0, 0, 10, 10);
    for (const bool mask_twin : {true, false}) {
        const QString mask_file =
            QString::fromStdString(dir_.file(mask_twin ? "mask-twin.bmp" : "mask-alone.bmp"));
        QImage cut = test::SolidImage(size, Qt::black);
        for (int y = hole.top(); y <= hole.bottom(); ++y) {
            for (int x = hole.left(); x <= hole.right(); ++x) cut.setPixelColor(x, y, Qt::white);
        }
        cut.save(mask_file);
        if (mask_twin) {
            cut.scaled(size * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                .save(TwinPath(mask_file));
        }
        const QString file = Picture(mask_twin ? "masked-a.bmp" : "masked-b.bmp", size);
        auto* b = new CSkinButton(7, &parent_);
        b->PlaceAt("10,10,50,30");
        b->SetSkin(file, file, file, file, mask_file);
        b->show();
        parent_.show();

        EXPECT_EQ(b->Region(), QRegion(QRect(QPoint(), size)) - QRegion(hole)) << mask_twin;
        EXPECT_FALSE(b->Region().contains(QPoint(5, 5))) << mask_twin;
        const QImage img = test::Grab(&parent_);
        const int r = KESTRONE_TEST_RATIO;
        // The hole shows the parent; the picture starts right after it, in the same pixels
        // as an unmasked button.
        EXPECT_EQ(img.pixelColor(QPoint(15, 15) * r), kParent) << mask_twin;
        EXPECT_EQ(img.pixelColor(QPoint(20, 20) * r - QPoint(1, 1)), kParent) << mask_twin;
        EXPECT_EQ(img.pixelColor(QPoint(20, 15) * r), r == 1 ? kBase : kEven) << mask_twin;
        EXPECT_EQ(img.pixelColor(QPoint(15, 20) * r + QPoint(1, 0)), r == 1 ? kBase : kOdd)
            << mask_twin;
        delete b;
    }
}

// A mask black all over the shape keeps nothing of the parent inside it: the button draws
// its bitmap cut by the shape, without grabbing the parent, in the pixels composing gives.
TEST_F(SkinImageTest, AMaskBlackOverTheShapeDrawsTheBitmapWithoutGrabbingTheParent) {
    const QSize size(40, 20);
    for (const bool mask_twin : {true, false}) {
        const QString mask_file =
            QString::fromStdString(dir_.file(mask_twin ? "plain-twin.bmp" : "plain-alone.bmp"));
        QImage cut = test::SolidImage(size, Qt::black);
        for (int y = 0; y < 10; ++y) {
            for (int x = 0; x < 10; ++x) cut.setPixelColor(x, y, Qt::white);
        }
        cut.save(mask_file);
        if (mask_twin) {
            cut.scaled(size * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                .save(TwinPath(mask_file));
        }
        const QString file = Picture(mask_twin ? "plain-a.bmp" : "plain-b.bmp", size);
        auto* b = new CShadowTextButton(8, &parent_);
        b->PlaceAt("10,10,50,30");
        b->SetSkin(file, file, file, file, mask_file);
        b->setText(QStringLiteral("45"));
        b->show();
        parent_.show();

        const long grabs = ParentBackground::Grabs();
        const QImage kept = test::Grab(&parent_);
        EXPECT_EQ(ParentBackground::Grabs(), grabs) << mask_twin;
        CSkinButton::SetPaintCaching(false);
        const QImage composed = test::Grab(&parent_);
        CSkinButton::SetPaintCaching(true);
        EXPECT_TRUE(kept == composed) << mask_twin;
        delete b;
    }
}

}  // namespace
}  // namespace kestrone
