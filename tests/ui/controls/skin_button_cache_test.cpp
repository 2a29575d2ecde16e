// Skin buttons drawn from their kept pictures: a changed caption repaints the button alone
// without rendering its parent, and what is kept is taken again when what lies under it
// changed.
#include <functional>

#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include "controls/parent_background.h"
#include "controls/skin_button.h"
#include "support/temp_dir.h"
#include "support_qt/widget_test_util.h"

namespace kestrone {
namespace {

// Two colours side by side, and a count of its own paints.
class TwoColourParent : public QWidget {
public:
    TwoColourParent() { resize(200, 100); }
    void SetColours(QColor left, QColor right) {
        left_ = left;
        right_ = right;
        ParentPictureChanged(this);
        update();
    }
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        QPainter p(this);
        p.fillRect(0, 0, 100, 100, left_);
        p.fillRect(100, 0, 100, 100, right_);
    }

private:
    QColor left_{0x20, 0x40, 0x60};
    QColor right_{0xC0, 0x90, 0x30};
};

class SkinButtonCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every pixel of the mask shows some of the background: grey keeps its high bits.
        QImage mask = test::SolidImage(QSize(40, 20), QColor(0x80, 0x80, 0x80));
        const QString maskFile = QString::fromStdString(dir_.file("m.bmp"));
        mask.save(maskFile);
        const QString normal = QString::fromStdString(dir_.file("n.bmp"));
        test::SolidImage(QSize(40, 20), QColor(0x11, 0x22, 0x33)).save(normal);
        button_ = new CShadowTextButton(7001, &parent_);
        button_->PlaceAt("10,10,50,30");
        button_->SetSkin(normal, {}, {}, {}, maskFile);
        button_->setText(QStringLiteral("45"));
        parent_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent_));
        QApplication::processEvents();
    }
    void TearDown() override { CSkinButton::SetPaintCaching(true); }

    // What the window's repaints left on the screen.
    QImage Shown() {
        QApplication::processEvents();
        return parent_.screen()
            ->grabWindow(parent_.winId())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    // The parent and its button rendered anew, composed without anything kept.
    QImage Reference() {
        CSkinButton::SetPaintCaching(false);
        const QImage image = test::Grab(&parent_);
        CSkinButton::SetPaintCaching(true);
        return image;
    }

    test::TempDir dir_;
    TwoColourParent parent_;
    CShadowTextButton* button_ = nullptr;
};

// The first pixel that differs, or an empty text.
std::string FirstDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return "sizes differ";
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return "pixel " + std::to_string(x) + "," + std::to_string(y) + ": " +
                       QColor(a.pixel(x, y)).name().toStdString() + " against " +
                       QColor(b.pixel(x, y)).name().toStdString();
    return {};
}

TEST_F(SkinButtonCacheTest, ANewValueRepaintsTheButtonAloneWithoutRenderingItsParent) {
    // The last three come back from the pictures kept of them.
    for (const char* value : {"46", "47", "1.50V", "46", "47", "1.50V"}) {
        const long grabs = ParentBackground::Grabs();
        const int parentPaints = parent_.paints;
        button_->setText(QString::fromLatin1(value));
        const QImage shown = Shown();
        EXPECT_EQ(ParentBackground::Grabs(), grabs) << value;
        EXPECT_EQ(parent_.paints, parentPaints) << value;
        EXPECT_EQ(FirstDifference(shown, Reference()), "") << value;
    }
}

struct Change {
    const char* name;
    std::function<void(TwoColourParent&, CSkinButton&)> apply;
};

class SkinButtonCacheChangeTest : public SkinButtonCacheTest,
                                  public ::testing::WithParamInterface<Change> {};

TEST_P(SkinButtonCacheChangeTest, WhatLiesUnderTheButtonIsTakenAgainAfterItChanged) {
    const QImage before = Shown().copy(button_->geometry());
    GetParam().apply(parent_, *button_);
    const QImage after = Shown();
    EXPECT_NE(after.copy(button_->geometry()), before);
    EXPECT_EQ(FirstDifference(after, Reference()), "");
}

// A value shown again after the change, while a picture of it from before is kept.
TEST_P(SkinButtonCacheChangeTest, AValueShownAgainAfterAChangeShowsTheChange) {
    for (const char* value : {"46", "47", "45"}) {
        button_->setText(QString::fromLatin1(value));
        Shown();
    }
    GetParam().apply(parent_, *button_);
    Shown();
    // "47" is the picture kept from before the change that the repaint of "45" left. (The
    // reference paints compose anew, so what was kept goes with the first of them.)
    button_->setText(QStringLiteral("47"));
    const QImage shown = Shown();
    EXPECT_EQ(FirstDifference(shown, Reference()), "");
}

const Change kChanges[] = {
    {"MovedOverTheOtherColour", [](TwoColourParent&, CSkinButton& b) { b.move(120, 10); }},
    {"ParentPictureChanged",
     [](TwoColourParent& p, CSkinButton&) { p.SetColours(QColor(0xF0, 0x10, 0x90), Qt::black); }},
    {"CaptionColour",
     [](TwoColourParent&, CSkinButton& b) {
         static_cast<CShadowTextButton&>(b).SetCaptionColour(QColor(0xFF, 0x50, 0x44));
     }},
    {"Disabled", [](TwoColourParent&, CSkinButton& b) { b.setEnabled(false); }},
    {"Font",
     [](TwoColourParent&, CSkinButton& b) {
         QFont f = b.font();
         f.setPixelSize(f.pixelSize() > 0 ? f.pixelSize() + 4 : 18);
         b.setFont(f);
     }},
};

INSTANTIATE_TEST_SUITE_P(Changes, SkinButtonCacheChangeTest, ::testing::ValuesIn(kChanges),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrone
