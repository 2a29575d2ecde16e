#include "controls/control_accessibility.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QWindow>

#include "controls/ruler_slider.h"
#include "controls/transparent_controls.h"

namespace kestrone {

namespace {

class StaticTextAccessible : public QAccessibleWidget {
public:
    explicit StaticTextAccessible(CTransparentStatic* label)
        : QAccessibleWidget(label, QAccessible::StaticText) {}

    QAccessible::Role role() const override {
        return Label()->IsHeading() ? QAccessible::Heading : QAccessible::StaticText;
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return Label()->SpokenText();
        return QAccessibleWidget::text(t);
    }
    QList<std::pair<QAccessibleInterface*, QAccessible::Relation>> relations(
        QAccessible::Relation match) const override {
        auto rels = QAccessibleWidget::relations(match);
        if ((match & QAccessible::Labelled) && Label()->buddy())
            if (QAccessibleInterface* buddy =
                    QAccessible::queryAccessibleInterface(Label()->buddy()))
                rels.append({buddy, QAccessible::Labelled});
        return rels;
    }

private:
    CTransparentStatic* Label() const { return static_cast<CTransparentStatic*>(widget()); }
};

// A trackbar gives the value the page shows next to it, not its raw (often mirrored) position.
class SliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit SliderAccessible(CTransparentSlider* slider)
        : QAccessibleWidget(slider, QAccessible::Slider) {}

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return Slider()->ShownText();
        return QAccessibleWidget::text(t);
    }

    QVariant currentValue() const override { return Slider()->ShownValue(); }
    void setCurrentValue(const QVariant& value) override {
        CTransparentSlider* s = Slider();
        const double shown = std::clamp(value.toDouble(), Low(), High());
        // As a user's move does, so the page's labels follow.
        s->setSliderPosition(
            static_cast<int>(s->Scale().PositionOf(shown, s->minimum(), s->maximum())));
        if (!s->hasTracking()) s->triggerAction(QAbstractSlider::SliderMove);
    }
    QVariant maximumValue() const override { return High(); }
    QVariant minimumValue() const override { return Low(); }
    QVariant minimumStepSize() const override { return std::abs(Slider()->Scale().factor); }

private:
    CTransparentSlider* Slider() const { return static_cast<CTransparentSlider*>(widget()); }
    double EndValue(bool top) const {
        const CTransparentSlider* s = Slider();
        return s->Scale().ValueOf(top ? s->maximum() : s->minimum(), s->minimum(), s->maximum());
    }
    double Low() const { return std::min(EndValue(false), EndValue(true)); }
    double High() const { return std::max(EndValue(false), EndValue(true)); }
};

// One thumb of a ruler: a slider of its own to a screen reader.
class ThumbAccessible : public QAccessibleInterface,
                        public QAccessibleValueInterface,
                        public QAccessibleActionInterface {
public:
    ThumbAccessible(CRulerSlider* ruler, CRulerSlider::Thumb thumb)
        : ruler_(ruler), thumb_(thumb) {}

    bool isValid() const override { return !ruler_.isNull(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        const QWidget* top = ruler_ ? ruler_->window() : nullptr;
        return top ? top->windowHandle() : nullptr;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return ruler_ ? QAccessible::queryAccessibleInterface(ruler_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text t) const override {
        if (!ruler_) return {};
        switch (t) {
            case QAccessible::Name:
                return ruler_->ThumbName(thumb_);
            case QAccessible::Value:
                return ruler_->ShownText(thumb_);
            default:
                return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!ruler_) return {};
        const QRect r = ruler_->ThumbRect(thumb_);
        return QRect(ruler_->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::Slider; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!ruler_) {
            s.invalid = true;
            return s;
        }
        s.focusable = true;
        s.focused = ruler_->hasFocus() && ruler_->CurrentThumb() == thumb_;
        s.invisible = !ruler_->isVisible();
        s.disabled = !ruler_->isEnabled();
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        if (t == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    QVariant currentValue() const override { return ruler_ ? ruler_->ShownValue(thumb_) : 0.0; }
    void setCurrentValue(const QVariant& value) override {
        if (!ruler_) return;
        const double factor = ruler_->Scale().factor;
        if (factor == 0) return;
        const double units = std::clamp(value.toDouble() / factor, -1e15, 1e15);
        ruler_->MoveThumb(thumb_, std::llround(units), CRulerSlider::kThumbTrack);
    }
    // Each thumb's reach ends at the other thumb.
    QVariant maximumValue() const override {
        if (!ruler_) return 0.0;
        const RulerModel& m = ruler_->Model();
        const double top = thumb_ == CRulerSlider::Thumb::kHigh ? m.Max() : m.LowCeiling();
        return top * ruler_->Scale().factor;
    }
    QVariant minimumValue() const override {
        if (!ruler_) return 0.0;
        const RulerModel& m = ruler_->Model();
        const double bottom = thumb_ == CRulerSlider::Thumb::kHigh ? m.HighFloor() : m.Min();
        return bottom * ruler_->Scale().factor;
    }
    QVariant minimumStepSize() const override {
        return ruler_ ? std::abs(ruler_->Scale().factor) : 1.0;
    }

    QStringList actionNames() const override {
        return {increaseAction(), decreaseAction(), setFocusAction()};
    }
    void doAction(const QString& name) override {
        if (!ruler_) return;
        const long long v = ruler_->Value(thumb_);
        const bool vertical = ruler_->Model().Vertical();
        if (name == increaseAction()) {
            ruler_->MoveThumb(thumb_, v + 1,
                              vertical ? CRulerSlider::kLineUp : CRulerSlider::kLineDown);
        } else if (name == decreaseAction()) {
            ruler_->MoveThumb(thumb_, v - 1,
                              vertical ? CRulerSlider::kLineDown : CRulerSlider::kLineUp);
        } else if (name == setFocusAction()) {
            ruler_->setFocus(Qt::OtherFocusReason);
            ruler_->SetCurrentThumb(thumb_);
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<CRulerSlider> ruler_;
    CRulerSlider::Thumb thumb_;
};

// The ruler groups its two thumbs; the thumb with the keyboard is its focus child.
class RulerAccessible : public QAccessibleWidget {
public:
    explicit RulerAccessible(CRulerSlider* ruler)
        : QAccessibleWidget(ruler, QAccessible::Grouping) {}
    ~RulerAccessible() override {
        // At exit the cache may have deleted the thumbs already.
        for (QAccessible::Id id : ids_)
            if (id && QAccessible::accessibleInterface(id))
                QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return 2; }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index > 1) return nullptr;
        if (!ids_[index]) {
            auto* thumb = new ThumbAccessible(
                Ruler(), index == 0 ? CRulerSlider::Thumb::kHigh : CRulerSlider::Thumb::kLow);
            ids_[index] = QAccessible::registerAccessibleInterface(thumb);
        }
        return QAccessible::accessibleInterface(ids_[index]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (int i = 0; i < 2; ++i)
            if (ids_[i] && QAccessible::accessibleInterface(ids_[i]) == child) return i;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint local = Ruler()->mapFromGlobal(QPoint(x, y));
        // The thumb with the keyboard lies on top where the two overlap.
        const int first = Ruler()->CurrentThumb() == CRulerSlider::Thumb::kHigh ? 0 : 1;
        for (int i : {first, 1 - first}) {
            const auto t = i == 0 ? CRulerSlider::Thumb::kHigh : CRulerSlider::Thumb::kLow;
            if (Ruler()->ThumbRect(t).contains(local)) return child(i);
        }
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        if (!Ruler()->hasFocus()) return nullptr;
        return child(Ruler()->CurrentThumb() == CRulerSlider::Thumb::kHigh ? 0 : 1);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) {
            const CRulerSlider* r = Ruler();
            return r->ShownText(CRulerSlider::Thumb::kLow) + QStringLiteral(" to ") +
                   r->ShownText(CRulerSlider::Thumb::kHigh);
        }
        return QAccessibleWidget::text(t);
    }

private:
    CRulerSlider* Ruler() const { return static_cast<CRulerSlider*>(widget()); }
    mutable std::array<QAccessible::Id, 2> ids_{};
};

QAccessibleInterface* ControlFactory(const QString& key, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    if (key == QLatin1String(CTransparentStatic::staticMetaObject.className()))
        return new StaticTextAccessible(static_cast<CTransparentStatic*>(object));
    if (key == QLatin1String(CTransparentSlider::staticMetaObject.className()))
        return new SliderAccessible(static_cast<CTransparentSlider*>(object));
    if (key == QLatin1String(CRulerSlider::staticMetaObject.className()))
        return new RulerAccessible(static_cast<CRulerSlider*>(object));
    return nullptr;
}

}  // namespace

void InstallControlAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(ControlFactory);
        return true;
    }();
    (void)installed;
}

}  // namespace kestrone
