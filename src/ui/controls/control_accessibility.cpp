/*
 * Gives screen readers their view of the skinned controls through Qt's accessibility interfaces.
 * InstallControlAccessibility registers ControlFactory once; when Qt then asks for a widget's
 * interface, the factory picks an adapter by class name, and the adapter answers from the widget
 * it wraps. Rulers and link areas also make child interfaces for parts that are no widgets: they
 * register these with Qt's cache, remember them by id and delete them when they are no longer
 * needed. A key's spoken name and its lamp mark are stored on the button itself, so they can be
 * set before an adapter exists.
 */
#include "controls/control_accessibility.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QWindow>

#include "controls/ruler_slider.h"
#include "controls/skin_button.h"
#include "controls/transparent_controls.h"

namespace kestrone {

namespace {

// Speaks for a CTransparentStatic: SpokenText is the name only while no accessible name has been
// set, and the buddy is reported as the control this label names.
class StaticTextAccessible : public QAccessibleWidget {
public:
    explicit StaticTextAccessible(CTransparentStatic* label)
        : QAccessibleWidget(label, QAccessible::StaticText) {}

    QAccessible::Role role() const override {
        // Asked at each call, so the role handed to the base constructor does not decide what a
        // reader hears for a heading.
        return Label()->IsHeading() ? QAccessible::Heading : QAccessible::StaticText;
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return Label()->SpokenText();
        return QAccessibleWidget::text(t);
    }
    QList<std::pair<QAccessibleInterface*, QAccessible::Relation>> relations(
        QAccessible::Relation match) const override {
        // The base class's relations are kept and the buddy is added to them. A caller whose mask
        // leaves out Labelled does not get it, and a buddy without an interface adds nothing.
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
        // With two bases, the value interface lies at another address than the first base. The
        // pointer must become that base's before it turns into void*, since Qt casts it straight
        // back to QAccessibleValueInterface.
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
        // The reader's number is in shown units. Low() and High() come sorted, which std::clamp
        // requires; on a mirrored scale the value at minimum() is the larger one.
        const double shown = std::clamp(value.toDouble(), Low(), High());
        // As a user's move does, so the page's labels follow.
        s->setSliderPosition(
            static_cast<int>(s->Scale().PositionOf(shown, s->minimum(), s->maximum())));
        // With tracking on, setSliderPosition commits the value already. With it off only the
        // handle moves, and SliderMove makes value() take over the position.
        if (!s->hasTracking()) s->triggerAction(QAbstractSlider::SliderMove);
    }
    QVariant maximumValue() const override { return High(); }
    QVariant minimumValue() const override { return Low(); }
    // A step is a size, so the sign of a reversed scale is dropped: a factor of -0.5 gives 0.5.
    QVariant minimumStepSize() const override { return std::abs(Slider()->Scale().factor); }

private:
    CTransparentSlider* Slider() const { return static_cast<CTransparentSlider*>(widget()); }
    // The shown value at one end of the travel; top means maximum(), not the larger value. If
    // positions 0 to 100 show as 100 down to 0, EndValue(true) is 0 and EndValue(false) is 100,
    // and Low() and High() sort them.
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

    // A reader may hold this interface longer than the ruler lives. The QPointer turns null with
    // the ruler's end; from then on this is false and the other methods give empty or neutral
    // answers.
    bool isValid() const override { return !ruler_.isNull(); }
    // A thumb is no QObject, so Qt cannot look this interface up by object; RulerAccessible
    // registers it and finds it again by id.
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
        // ThumbRect is in the ruler's coordinates, while accessibility rectangles are in screen
        // coordinates.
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
        // The keyboard focus belongs to the ruler as a whole; its current thumb decides which
        // child has it, so the two never both report focus.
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
        // Shown values are ruler units times the factor, so setting one divides: with a factor of
        // 0.5, a value of 10 becomes 20 units. A factor of 0 cannot be undone, and the request is
        // dropped.
        const double factor = ruler_->Scale().factor;
        if (factor == 0) return;
        // A very small factor can make the quotient huge; the limit keeps it within what llround
        // can return as a long long.
        const double units = std::clamp(value.toDouble() / factor, -1e15, 1e15);
        ruler_->MoveThumb(thumb_, std::llround(units), CRulerSlider::kThumbTrack);
    }
    // Each thumb's reach ends at the other thumb.
    QVariant maximumValue() const override {
        if (!ruler_) return 0.0;
        const RulerModel& m = ruler_->Model();
        const double top = thumb_ == CRulerSlider::Thumb::kHigh ? m.Max() : m.LowCeiling();
        // Scaled last, so the limit is in the units setCurrentValue accepts: 40 ruler units with a
        // factor of 0.5 are reported as 20.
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
        // Each action moves by one ruler unit, whatever the factor. The code passed to MoveThumb
        // depends on the orientation: raising the value is a line up on a vertical ruler and a
        // line down on a horizontal one.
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
    // The thumbs have no QObject whose end would take them out of the cache, so the ruler's
    // interface removes them with itself.
    ~RulerAccessible() override {
        // At exit the cache may have deleted the thumbs already.
        for (QAccessible::Id id : ids_)
            if (id && QAccessible::accessibleInterface(id))
                QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return 2; }
    // Thumbs are made at the first request and then reused, so a reader gets the same interface
    // for an index each time. Index 0 is the high thumb and 1 the low one; childAt and focusChild
    // rely on that order.
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index > 1) return nullptr;
        if (!ids_[index]) {
            auto* thumb = new ThumbAccessible(
                Ruler(), index == 0 ? CRulerSlider::Thumb::kHigh : CRulerSlider::Thumb::kLow);
            ids_[index] = QAccessible::registerAccessibleInterface(thumb);
        }
        return QAccessible::accessibleInterface(ids_[index]);
    }
    // Compares only with thumbs already handed out and makes none; any other pointer gives -1.
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (int i = 0; i < 2; ++i)
            if (ids_[i] && QAccessible::accessibleInterface(ids_[i]) == child) return i;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint local = Ruler()->mapFromGlobal(QPoint(x, y));
        // The thumb with the keyboard lies on top where the two overlap.
        const int first = Ruler()->CurrentThumb() == CRulerSlider::Thumb::kHigh ? 0 : 1;
        // With first = 1 the order tried is 1, 0, so the low thumb wins a point that both cover.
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
        // The ruler's own value is the span, low end first although the high thumb is child 0:
        // thumbs showing 30 and 70 read as "30 to 70".
        if (t == QAccessible::Value) {
            const CRulerSlider* r = Ruler();
            return r->ShownText(CRulerSlider::Thumb::kLow) + QStringLiteral(" to ") +
                   r->ShownText(CRulerSlider::Thumb::kHigh);
        }
        return QAccessibleWidget::text(t);
    }

private:
    CRulerSlider* Ruler() const { return static_cast<CRulerSlider*>(widget()); }
    // Zero marks a thumb not made yet; mutable because the const child() fills the slots.
    mutable std::array<QAccessible::Id, 2> ids_{};
};

// Dynamic properties: unset, they read back as an empty string and false, which SkinKeyAccessible
// takes as no spoken name and no lamp.
constexpr char kSpokenNameProperty[] = "kestroneSpokenName";
constexpr char kIndicatorProperty[] = "kestroneIndicator";

// A skin key as Qt's own buttons read, but named by what it does and with its value (a
// readout), or a lamp that only shows a state. Qt's button takes its name from the widget's
// accessible name, and a readout that set that besides its caption sent two name changes.
class SkinKeyAccessible : public QAccessibleWidget {
public:
    explicit SkinKeyAccessible(QAbstractButton* key)
        : QAccessibleWidget(key, QAccessible::Button) {}

    QAccessible::Role role() const override {
        // Asked each time: the first question may come before the lamp is marked.
        return Indicator() ? QAccessible::StatusBar : QAccessible::Button;
    }
    QString text(QAccessible::Text t) const override {
        // The spoken name goes first, then the accessible name, then the caption without its
        // mnemonic mark, so "&Apply" reads as "Apply". simplified() turns a line break in the
        // caption into a space.
        if (t == QAccessible::Name) {
            if (QString spoken = SpokenKeyName(Key()); !spoken.isEmpty()) return spoken;
            if (!widget()->accessibleName().isEmpty()) return widget()->accessibleName();
            return QString(Key()->text()).remove(QLatin1Char('&')).simplified();
        }
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (Indicator()) return s;
        s.pressed = Key()->isDown();
        return s;
    }
    QStringList actionNames() const override {
        if (Indicator()) return {};
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        // An action can be asked for by name without a look at actionNames(), so a lamp is refused
        // here as well. A disabled key refuses every action, focus included.
        if (Indicator() || !widget()->isEnabled()) return;
        if (name == pressAction()) {
            // animateClick shows the key down and releases it from a timer, so this returns before
            // clicked is emitted and a handler that opens a box does not hold up the reader's
            // request.
            Key()->animateClick();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

private:
    QAbstractButton* Key() const { return static_cast<QAbstractButton*>(widget()); }
    bool Indicator() const { return widget()->property(kIndicatorProperty).toBool(); }
};

// Qt's list on Linux takes its current entry as its name, whatever name it was given, so a
// reader heard "1024x768" for Screen Area. Here the name is the caption and the entry is the
// value; the children are Qt's: the popup list a reader takes the selection from, and the
// line of an editable list.
class ComboAccessible : public QAccessibleWidget {
public:
    explicit ComboAccessible(QComboBox* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}

    // Must agree with child(): the popup's view comes first where there is one, then the line
    // edit. With both, the edit is child 1; without a view it is child 0.
    int childCount() const override { return (View() ? 1 : 0) + (Edit() ? 1 : 0); }
    QAccessibleInterface* child(int index) const override {
        QWidget* view = View();
        if (index == 0 && view) return QAccessible::queryAccessibleInterface(view);
        if (index == (view ? 1 : 0) && Edit()) return QAccessible::queryAccessibleInterface(Edit());
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (int i = 0; i < childCount(); ++i)
            if (this->child(i) == child) return i;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        QLineEdit* edit = Edit();
        if (edit && edit->rect().contains(edit->mapFromGlobal(QPoint(x, y))))
            return QAccessible::queryAccessibleInterface(edit);
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        return Edit() ? QAccessible::queryAccessibleInterface(Edit()) : nullptr;
    }
    QString text(QAccessible::Text t) const override {
        switch (t) {
            case QAccessible::Name:
                if (!widget()->accessibleName().isEmpty()) return widget()->accessibleName();
                // A list that was given no name still says something: its entry, the same text as
                // its value.
                return text(QAccessible::Value);
            case QAccessible::Value:
                // In an editable list the value is what stands in the line now, which need not be
                // one of the entries.
                return Combo()->isEditable() && Edit() ? Edit()->text() : Combo()->currentText();
            default:
                return QAccessibleWidget::text(t);
        }
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = Combo()->view() && Combo()->view()->isVisible();
        // Expanded and collapsed are separate flags that must not contradict each other, so one is
        // derived from the other.
        s.collapsed = !s.expanded;
        s.editable = Combo()->isEditable();
        return s;
    }
    QStringList actionNames() const override {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        // Both actions toggle the popup, so the same request opens it and closes it again.
        if (name == showMenuAction() || name == pressAction()) {
            if (Combo()->view() && Combo()->view()->isVisible())
                Combo()->hidePopup();
            else
                Combo()->showPopup();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

private:
    QComboBox* Combo() const { return static_cast<QComboBox*>(widget()); }
    QWidget* View() const { return Combo()->view(); }
    // Null for a list that is not editable; the callers use this to tell whether there is a line
    // to report.
    QLineEdit* Edit() const { return Combo()->isEditable() ? Combo()->lineEdit() : nullptr; }
};

// A link in a rich-text browser's document, from its first to its last character.
struct DocumentLink {
    int start = 0;
    // One past the last character: a link of 6 characters at 10 has start 10 and end 16, which are
    // also the cursor positions that select it.
    int end = 0;
    QString href;
    QString text;
    bool operator==(const DocumentLink& o) const {
        return start == o.start && end == o.end && href == o.href;
    }
};

// Walks the document's blocks and their fragments in order, so the links come out in reading
// order, and a link's place in the list is its child index in LinkAreaAccessible.
std::vector<DocumentLink> LinksOf(const QTextDocument* doc) {
    std::vector<DocumentLink> links;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QTextCharFormat format = f.charFormat();
            // An anchor without an address is only a place to jump to, not a link to follow.
            if (!f.isValid() || !format.isAnchor() || format.anchorHref().isEmpty()) continue;
            // One link may be cut into fragments by its formatting.
            if (!links.empty() && links.back().href == format.anchorHref() &&
                links.back().end == f.position()) {
                // A link at 10 with 4 plain and then 6 bold characters comes as fragments 10 to 14
                // and 14 to 20; they meet at 14, so the first is stretched to 20. Two links to the
                // same target with other text between them do not meet and stay apart.
                links.back().end = f.position() + f.length();
                links.back().text += f.text();
                continue;
            }
            links.push_back(
                {f.position(), f.position() + f.length(), format.anchorHref(), f.text()});
        }
    }
    // Only after the joining: simplified piece by piece, "user " and "manual" would lose the space
    // at the seam and read "usermanual".
    for (DocumentLink& l : links) l.text = l.text.simplified();
    return links;
}

// One link of the help pane: named by its text, activated as a click on it would be.
class LinkAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // The copied positions hold only for the document they were read from;
    // LinkAreaAccessible::Refresh deletes these objects once it finds other links.
    LinkAccessible(QTextBrowser* browser, DocumentLink link)
        : browser_(browser), link_(std::move(link)) {}

    bool isValid() const override { return !browser_.isNull(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        const QWidget* top = browser_ ? browser_->window() : nullptr;
        return top ? top->windowHandle() : nullptr;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        // The viewport, not the browser, is the parent: its interface is the LinkAreaAccessible
        // that lists this link, so the way up the tree matches the way down.
        return browser_ ? QAccessible::queryAccessibleInterface(browser_->viewport()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name) return {};
        // A link of nothing but blanks has an empty text after simplified() and is named by its
        // address.
        return link_.text.isEmpty() ? link_.href : link_.text;
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!browser_) return {};
        QTextCursor c(browser_->document());
        c.setPosition(link_.start);
        // cursorRect gives the caret at a position, in viewport coordinates. The box joins the
        // carets before the first and after the last character and is mapped through the viewport;
        // the browser's frame would shift it.
        QRect r = browser_->cursorRect(c);
        c.setPosition(link_.end);
        r = r.united(browser_->cursorRect(c));
        QWidget* viewport = browser_->viewport();
        return QRect(viewport->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::Link; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!browser_) {
            s.invalid = true;
            return s;
        }
        s.focusable = true;
        s.linked = true;
        s.invisible = !browser_->isVisible();
        const QTextCursor cursor = browser_->textCursor();
        // A link is no widget that could take the focus. It counts as focused while the browser
        // has the keyboard and the selection covers exactly this link, which is what
        // setFocusAction brings about.
        s.focused = browser_->hasFocus() && cursor.selectionStart() == link_.start &&
                    cursor.selectionEnd() == link_.end;
        QTextCursor c(browser_->document());
        c.setPosition(link_.start);
        s.offscreen = !browser_->viewport()->rect().intersects(browser_->cursorRect(c));
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    QStringList actionNames() const override { return {pressAction(), setFocusAction()}; }
    void doAction(const QString& name) override {
        if (!browser_) return;
        if (name == pressAction()) {
            // As Qt's own activation: listeners hear of it, then the browser follows it.
            const QUrl url(link_.href);
            emit browser_->anchorClicked(url);
            browser_->setSource(url);
        } else if (name == setFocusAction()) {
            QTextCursor c(browser_->document());
            c.setPosition(link_.start);
            // KeepAnchor leaves the selection's other end at the link's start, so the whole link
            // is selected; a plain move would select nothing and state() would not report focus.
            c.setPosition(link_.end, QTextCursor::KeepAnchor);
            browser_->setTextCursor(c);
            browser_->setFocus(Qt::OtherFocusReason);
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<QTextBrowser> browser_;
    DocumentLink link_;
};

// The page area of a rich-text browser holds the links of the document shown; the browser
// itself stays Qt's, with the text a reader reads through.
class LinkAreaAccessible : public QAccessibleWidget {
public:
    LinkAreaAccessible(QWidget* viewport, QTextBrowser* browser)
        : QAccessibleWidget(viewport, QAccessible::Client), browser_(browser) {
        // A new document has other links: readers that keep the children learn so.
        QObject::connect(browser, &QTextEdit::textChanged, viewport, [viewport] {
            // The lambda holds only the viewport, which is also the connection's context, so it
            // does not depend on this interface still existing. The event merely tells readers to
            // ask again; the list is rebuilt at the next childCount() or child().
            QAccessibleEvent event(viewport, QAccessible::ObjectReorder);
            QAccessible::updateAccessibility(&event);
        });
    }
    ~LinkAreaAccessible() override { Forget(); }

    int childCount() const override {
        Refresh();
        return static_cast<int>(links_.size());
    }
    QAccessibleInterface* child(int index) const override {
        Refresh();
        if (index < 0 || index >= static_cast<int>(links_.size())) return nullptr;
        // links_ and ids_ run in parallel, so an index checked against one fits the other. A zero
        // id is a link not asked for yet; it is registered once and served from the cache
        // afterwards.
        QAccessible::Id& id = ids_[static_cast<size_t>(index)];
        if (!id)
            id = QAccessible::registerAccessibleInterface(
                new LinkAccessible(browser_, links_[static_cast<size_t>(index)]));
        return QAccessible::accessibleInterface(id);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // Done without Refresh, which could delete the very child being asked about.
        for (size_t i = 0; i < ids_.size(); ++i)
            if (ids_[i] && QAccessible::accessibleInterface(ids_[i]) == child)
                return static_cast<int>(i);
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        for (int i = 0; i < childCount(); ++i)
            if (QAccessibleInterface* link = child(i); link && link->rect().contains(x, y))
                return link;
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        for (int i = 0; i < childCount(); ++i)
            if (QAccessibleInterface* link = child(i); link && link->state().focused) return link;
        return nullptr;
    }

private:
    // Reads the links anew at each call but keeps the interfaces while nothing changed, so
    // pointers held by readers stay good. On a change the old children go before the list is
    // replaced, and ids_ gets the new length, all zero. Once the browser is gone, the last list
    // stays.
    void Refresh() const {
        if (!browser_) return;
        std::vector<DocumentLink> now = LinksOf(browser_->document());
        if (now == links_) return;
        Forget();
        links_ = std::move(now);
        ids_.assign(links_.size(), 0);
    }
    // Empties ids_ but leaves links_, so a caller that goes on using the area must set both again,
    // as Refresh does.
    void Forget() const {
        // At exit the cache may have deleted the links already.
        for (QAccessible::Id id : ids_)
            if (id && QAccessible::accessibleInterface(id))
                QAccessible::deleteAccessibleInterface(id);
        ids_.clear();
    }

    QPointer<QTextBrowser> browser_;
    mutable std::vector<DocumentLink> links_;
    mutable std::vector<QAccessible::Id> ids_;
};

// Qt asks with the object's own class name and then with its base classes' until a factory
// answers; null passes the question on. A subclass is thus served under its base's name, and the
// casts hold because the key names a class the object has.
QAccessibleInterface* ControlFactory(const QString& key, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    if (key == QLatin1String(CShadowTextButton::staticMetaObject.className()))
        return new SkinKeyAccessible(static_cast<QAbstractButton*>(object));
    if (key == QLatin1String(CReaderNotice::staticMetaObject.className()))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Notification);
    if (key == QLatin1String("QComboBox"))
        return new ComboAccessible(static_cast<QComboBox*>(object));
    // Many widgets come by under the key "QWidget", so the viewport's object name and a
    // QTextBrowser as parent must both match before a link area is made.
    if (key == QLatin1String("QWidget") &&
        object->objectName() == QLatin1String("qt_scrollarea_viewport"))
        if (auto* browser = qobject_cast<QTextBrowser*>(object->parent()))
            return new LinkAreaAccessible(static_cast<QWidget*>(object), browser);
    if (key == QLatin1String(CTransparentStatic::staticMetaObject.className()))
        return new StaticTextAccessible(static_cast<CTransparentStatic*>(object));
    if (key == QLatin1String(CTransparentSlider::staticMetaObject.className()))
        return new SliderAccessible(static_cast<CTransparentSlider*>(object));
    if (key == QLatin1String(CRulerSlider::staticMetaObject.className()))
        return new RulerAccessible(static_cast<CRulerSlider*>(object));
    return nullptr;
}

}  // namespace

// An unchanged name stops here, so a readout refreshed with the same value sends readers nothing.
// The comparison is with the stored name: one stored with announce off is not announced by a
// second call with the same text. An empty name brings back the key's accessible name or caption.
void SetSpokenKeyName(QAbstractButton* key, const QString& name, bool announce) {
    if (!key || key->property(kSpokenNameProperty).toString() == name) return;
    key->setProperty(kSpokenNameProperty, name);
    if (!announce) return;
    QAccessibleEvent event(key, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

QString SpokenKeyName(const QAbstractButton* key) {
    return key ? key->property(kSpokenNameProperty).toString() : QString();
}

void MarkAsIndicator(QAbstractButton* key) {
    // No event is sent; SkinKeyAccessible reads the mark at each question, so it takes effect even
    // after the adapter was made.
    if (key) key->setProperty(kIndicatorProperty, true);
}

CReaderNotice::CReaderNotice(QWidget* parent) : QWidget(parent) {
    // The factory must be in place before Qt first asks for this widget's interface: Qt caches the
    // answer, and an earlier one would lack the Notification role.
    InstallControlAccessibility();
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // Without size, mouse or focus, showing the notice changes nothing for the user but what a
    // reader hears.
    setGeometry(0, 0, 0, 0);
    hide();
}

void CReaderNotice::Announce(const QString& text) {
    // Qt tells readers when a widget appears, so the notice is hidden first: showing a visible
    // widget again would send nothing, and the same text twice would be heard once. The name is
    // set before show() so that it is there when the event goes out.
    hide();
    setAccessibleName(text);
    show();
}

void CReaderNotice::Withdraw() {
    hide();
}

void InstallControlAccessibility() {
    // The static's initialiser runs at the first call alone, so any control may call this without
    // keeping count.
    static const bool installed = [] {
        QAccessible::installFactory(ControlFactory);
        return true;
    }();
    (void)installed;
}

}  // namespace kestrone
