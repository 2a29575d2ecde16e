#include "dialogs/dialog_builder.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QValidator>

#include "controls/bitmap_dialog.h"
#include "controls/control_id.h"
#include "controls/icon_button.h"
#include "controls/transparent_controls.h"

namespace kestrone {

namespace {

namespace ds = dlg_style;

// Resource scripts are a few kilobytes; anything far larger is not one.
constexpr qint64 kMaxScriptBytes = 4 * 1024 * 1024;

QString MappedFace(const std::string& face) {
    static constexpr const char* kSans[] = {"System",         "MS Sans Serif", "MS Shell Dlg",
                                            "MS Shell Dlg 2", "Tahoma",        "Arial"};
    const QString f = QString::fromStdString(face);
    for (const char* s : kSans) {
        if (f.compare(QLatin1String(s), Qt::CaseInsensitive) == 0) {
            return QStringLiteral("Liberation Sans");
        }
    }
    if (f.compare(QLatin1String("Times New Roman"), Qt::CaseInsensitive) == 0) {
        return QStringLiteral("Liberation Serif");
    }
    if (f.compare(QLatin1String("Courier New"), Qt::CaseInsensitive) == 0) {
        return QStringLiteral("Liberation Mono");
    }
    return f;
}

enum class WidgetKind {
    Static,
    Picture,
    Frame,
    Push,
    Check,
    Radio,
    Group,
    Edit,
    Combo,
    Slider,
    Progress
};

struct Plan {
    WidgetKind kind = WidgetKind::Static;
    bool isDefault = false;  // default push button
    bool manual = false;     // the owner sets the check state, a click does not
    bool tristate = false;
    bool pushLike = false;
};

std::optional<Plan> PlanButton(std::uint32_t style) {
    Plan p;
    switch (style & ds::kBsTypeMask) {
        case 0x0:  // BS_PUSHBUTTON
        case 0x8:  // BS_USERBUTTON
        case 0xA:  // BS_PUSHBOX
        case 0xB:  // BS_OWNERDRAW: the page paints it through the factory if it cares
            p.kind = WidgetKind::Push;
            return p;
        case 0x1:  // BS_DEFPUSHBUTTON
            p.kind = WidgetKind::Push;
            p.isDefault = true;
            return p;
        case 0x2:  // BS_CHECKBOX
        case 0x3:  // BS_AUTOCHECKBOX
        case 0x5:  // BS_3STATE
        case 0x6:  // BS_AUTO3STATE
            p.kind = (style & ds::kBsPushLike) ? WidgetKind::Push : WidgetKind::Check;
            p.pushLike = (style & ds::kBsPushLike) != 0;
            p.manual = (style & ds::kBsTypeMask) == 0x2 || (style & ds::kBsTypeMask) == 0x5;
            p.tristate = (style & ds::kBsTypeMask) >= 0x5;
            return p;
        case 0x4:  // BS_RADIOBUTTON
        case 0x9:  // BS_AUTORADIOBUTTON
            p.kind = WidgetKind::Radio;
            p.manual = (style & ds::kBsTypeMask) == 0x4;
            return p;
        case 0x7:
            p.kind = WidgetKind::Group;
            return p;
        default:
            return std::nullopt;
    }
}

std::optional<Plan> PlanStatic(std::uint32_t style) {
    Plan p;
    const std::uint32_t type = style & ds::kSsTypeMask;
    if (type <= 0x2 || type == 0xB || type == 0xC) {
        p.kind = WidgetKind::Static;
    } else if (type == 0x3 || (type >= 0xD && type <= 0xF)) {
        p.kind = WidgetKind::Picture;  // icon, bitmap, metafile, owner-drawn
    } else if ((type >= 0x4 && type <= 0x9) || (type >= 0x10 && type <= 0x12)) {
        p.kind = WidgetKind::Frame;
    } else {
        return std::nullopt;
    }
    return p;
}

bool PlanControl(const DialogControl& c, const std::string& file, Plan& plan, std::string& error) {
    auto fail = [&](const std::string& what) {
        error = file + ":" + std::to_string(c.line) + ": " + what;
        return false;
    };
    std::optional<Plan> p;
    std::string cls = c.className;
    if (c.kind == "LTEXT" || c.kind == "CTEXT" || c.kind == "RTEXT") {
        cls = "Static";
    } else if (c.kind == "PUSHBUTTON" || c.kind == "DEFPUSHBUTTON" || c.kind == "CHECKBOX" ||
               c.kind == "AUTOCHECKBOX" || c.kind == "GROUPBOX") {
        cls = "Button";
    } else if (c.kind == "EDITTEXT") {
        cls = "Edit";
    } else if (c.kind == "COMBOBOX") {
        cls = "ComboBox";
    } else if (c.kind != "CONTROL") {
        return fail("unknown control statement '" + c.kind + "'");
    }

    if (cls == "Static") {
        p = PlanStatic(c.style);
        if (!p) return fail("unsupported static control type " + std::to_string(c.style & 0x1F));
    } else if (cls == "Button") {
        p = PlanButton(c.style);
        if (!p) return fail("unsupported button type " + std::to_string(c.style & 0xF));
    } else if (cls == "Edit") {
        p = Plan{WidgetKind::Edit};
    } else if (cls == "ComboBox") {
        p = Plan{WidgetKind::Combo};
    } else if (cls == "msctls_trackbar32") {
        p = Plan{WidgetKind::Slider};
    } else if (cls == "msctls_progress32") {
        p = Plan{WidgetKind::Progress};
    } else {
        return fail("unknown control class \"" + cls + "\"");
    }
    plan = *p;
    return true;
}

// A check box or radio button of the non-automatic kinds: a click is reported, the page
// decides the state.
template <class Base>
class ManualToggle : public Base {
public:
    using Base::Base;

protected:
    void nextCheckState() override {}
};

// Typing rules of an edit: digits only (ES_NUMBER), and without ES_AUTOHSCROLL no more text
// than the field shows.
class EditRules : public QValidator {
public:
    EditRules(QLineEdit* edit, bool digitsOnly, bool fitWidth)
        : QValidator(edit), edit_(edit), digitsOnly_(digitsOnly), fitWidth_(fitWidth) {}

    State validate(QString& input, int&) const override {
        if (digitsOnly_ &&
            std::any_of(input.begin(), input.end(), [](QChar c) { return !c.isDigit(); })) {
            return Invalid;
        }
        if (fitWidth_ && edit_->fontMetrics().horizontalAdvance(Shown(input)) > TextWidth()) {
            return Invalid;
        }
        return Acceptable;
    }

private:
    QString Shown(const QString& input) const {
        if (edit_->echoMode() == QLineEdit::Normal) return input;
        const QChar mask(
            edit_->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, edit_));
        return QString(input.size(), mask);
    }
    int TextWidth() const {
        QStyleOptionFrame opt;
        opt.initFrom(edit_);
        opt.lineWidth = edit_->hasFrame()
                            ? edit_->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, edit_)
                            : 0;
        const QRect r = edit_->style()->subElementRect(QStyle::SE_LineEditContents, &opt, edit_);
        const QMargins m = edit_->textMargins();
        constexpr int kHorizontalMargin = 2;  // QLineEdit's own inner margin
        return r.width() - m.left() - m.right() - 2 * kHorizontalMargin;
    }

    QLineEdit* edit_;
    bool digitsOnly_;
    bool fitWidth_;
};

// A caption as it shows: mnemonic marks gone, "&&" a plain ampersand.
QString Shown(QString s) {
    s.replace(QLatin1String("&&"), QLatin1String("\x01"));
    s.remove(QLatin1Char('&'));
    s.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return s;
}

// A multi-line check box breaks its caption into lines at spaces to fit beside the box;
// the window system's button does this itself, Qt's does not.
QString WrapButtonText(const QString& text, const QFontMetrics& fm, int width) {
    QStringList out;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QString line;
        for (const QString& word : paragraph.split(QLatin1Char(' '))) {
            const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            if (!line.isEmpty() && fm.horizontalAdvance(Shown(candidate)) > width) {
                out << line;
                line = word;
            } else {
                line = candidate;
            }
        }
        out << line;
    }
    return out.join(QLatin1Char('\n'));
}

QWidget* MakeDefault(const DialogControl& c, const Plan& plan, QWidget* page,
                     const QRect& geometry) {
    const QString text = QString::fromStdString(c.text);
    const std::uint32_t style = c.style;
    switch (plan.kind) {
        case WidgetKind::Static: {
            std::uint32_t bits = style & 0xFFFF;
            // SS_SIMPLE is one left-aligned line; its type number would read as centre + right.
            if ((bits & ds::kSsTypeMask) == 0xB) bits = (bits & ~ds::kSsTypeMask) | 0xC;
            auto* w = new CTransparentStatic(c.id, bits, page);
            w->SetText(text);
            return w;
        }
        case WidgetKind::Picture:
            return new QLabel(page);
        case WidgetKind::Frame: {
            auto* f = new QFrame(page);
            const std::uint32_t type = style & ds::kSsTypeMask;
            if (type == 0x10) {
                f->setFrameStyle(QFrame::HLine | QFrame::Sunken);
            } else if (type == 0x11) {
                f->setFrameStyle(QFrame::VLine | QFrame::Sunken);
            } else if (type == 0x12) {
                f->setFrameStyle(QFrame::Box | QFrame::Sunken);
            } else if (type >= 0x7) {
                f->setFrameStyle(QFrame::Box | QFrame::Plain);
            } else {
                f->setFrameStyle(QFrame::Panel | QFrame::Plain);  // filled rectangles
                f->setAutoFillBackground(true);
            }
            return f;
        }
        case WidgetKind::Push: {
            auto* b = new CIconButton(text, c.id, page);
            // A page's buttons look like keys before the pointer finds them.
            b->SetKeyFace(true);
            if (plan.pushLike) b->SetCheckMode(true);
            if (plan.isDefault) b->SetDefaultButton(true);
            return b;
        }
        case WidgetKind::Check: {
            CTransparentCheckBox* b = plan.manual
                                          ? new ManualToggle<CTransparentCheckBox>(text, c.id, page)
                                          : new CTransparentCheckBox(text, c.id, page);
            b->setTristate(plan.tristate);
            if (style & ds::kBsMultiLine) {
                QStyleOptionButton opt;
                opt.initFrom(b);
                const int box = b->style()->pixelMetric(QStyle::PM_IndicatorWidth, &opt, b) +
                                b->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &opt, b);
                b->setText(WrapButtonText(text, b->fontMetrics(), geometry.width() - box));
                // Read as the one sentence it is, not with the breaks the layout needs.
                b->setAccessibleName(Shown(text).simplified());
            }
            return b;
        }
        case WidgetKind::Radio: {
            QRadioButton* b = plan.manual ? new ManualToggle<QRadioButton>(text, page)
                                          : new QRadioButton(text, page);
            b->setAutoExclusive(!plan.manual);
            return b;
        }
        case WidgetKind::Group:
            return new QGroupBox(text, page);
        case WidgetKind::Edit: {
            auto* e = new QLineEdit(page);
            e->setFrame((style & ds::kBorder) != 0);
            e->setReadOnly((style & ds::kEsReadOnly) != 0);
            if (style & ds::kEsPassword) e->setEchoMode(QLineEdit::Password);
            if (style & ds::kEsCenter) {
                e->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
            } else if (style & ds::kEsRight) {
                e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            }
            const bool digits = (style & ds::kEsNumber) != 0;
            const bool fit = (style & ds::kEsAutoHScroll) == 0;
            if (digits || fit) e->setValidator(new EditRules(e, digits, fit));
            return e;
        }
        case WidgetKind::Combo: {
            auto* cb = new QComboBox(page);
            cb->setEditable((style & ds::kCbsTypeMask) != ds::kCbsDropDownList);
            return cb;
        }
        case WidgetKind::Slider: {
            const bool vertical = (style & ds::kTbsVert) != 0;
            auto* s = new CTransparentSlider(c.id, vertical ? Qt::Vertical : Qt::Horizontal, page);
            s->setRange(0, 100);  // the trackbar's own default range
            // A vertical trackbar has its minimum at the top, and Up moves toward it.
            s->setInvertedAppearance(vertical);
            s->setInvertedControls(vertical);
            if (style & ds::kTbsNoTicks) {
                s->setTickPosition(QSlider::NoTicks);
            } else if (style & ds::kTbsBoth) {
                s->setTickPosition(QSlider::TicksBothSides);
            } else if (style & ds::kTbsLeft) {
                s->setTickPosition(QSlider::TicksLeft);  // TicksAbove when horizontal
            } else {
                s->setTickPosition(QSlider::TicksRight);
            }
            if (style & ds::kTbsAutoTicks) s->setTickInterval(1);
            return s;
        }
        case WidgetKind::Progress: {
            auto* p = new QProgressBar(page);
            p->setOrientation((style & ds::kPbsVertical) ? Qt::Vertical : Qt::Horizontal);
            p->setRange(0, 100);
            p->setValue(0);
            p->setTextVisible(false);
            return p;
        }
    }
    return nullptr;
}

bool TakesInput(WidgetKind k) {
    switch (k) {
        case WidgetKind::Push:
        case WidgetKind::Check:
        case WidgetKind::Radio:
        case WidgetKind::Edit:
        case WidgetKind::Combo:
        case WidgetKind::Slider:
            return true;
        default:
            return false;
    }
}

QRect ToQRect(const SkinRect& r) {
    return QRect(r.left, r.top, std::max(0, r.Width()), std::max(0, r.Height()));
}

// Controls that show no caption of their own; a screen reader names them after the label
// before them in the template, as the window system's dialogs do.
bool NamedByLabel(WidgetKind k) {
    return k == WidgetKind::Edit || k == WidgetKind::Combo || k == WidgetKind::Slider ||
           k == WidgetKind::Progress;
}

// A label that holds only a figure ("60", "4.0") is a value, not a caption.
bool IsCaption(const DialogControl& c, const Plan& plan) {
    if (plan.kind != WidgetKind::Static) return false;
    const QString text = QString::fromStdString(c.text);
    return std::any_of(text.begin(), text.end(), [](QChar ch) { return ch.isLetter(); });
}

}  // namespace

QFont DialogFont(const DialogTemplate& dlg) {
    // No FONT statement: the system font.
    int points = dlg.fontPoints > 0 ? dlg.fontPoints : 12;
    // "System" is a raster face with one size: every point size asked of it gets that one.
    if (dlg.fontFace.empty() ||
        QString::fromStdString(dlg.fontFace)
                .compare(QStringLiteral("System"), Qt::CaseInsensitive) == 0)
        points = 10;
    QFont font(dlg.fontPoints > 0 ? MappedFace(dlg.fontFace) : QStringLiteral("Liberation Sans"));
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(points * 96.0 / 72.0))));
    if (dlg.fontWeight > 0)
        font.setWeight(static_cast<QFont::Weight>(std::clamp(dlg.fontWeight, 1, 1000)));
    font.setItalic(dlg.fontItalic);
    return font;
}

DialogBaseUnits BaseUnitsFor(const QFont& font) {
    const QFontMetrics fm(font);
    const int width = fm.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return DialogBaseUnits{(width / 26 + 1) / 2, fm.height()};
}

bool BuildDialogControls(const DialogTemplate& dlg, QWidget* page, const ControlFactory& factory,
                         std::string& error) {
    // Plan every control first, so a template we cannot build leaves the page untouched.
    std::vector<Plan> plans(dlg.controls.size());
    for (std::size_t i = 0; i < dlg.controls.size(); ++i) {
        if (!PlanControl(dlg.controls[i], dlg.fileName, plans[i], error)) return false;
    }

    const QFont font = DialogFont(dlg);
    const DialogBaseUnits base = BaseUnitsFor(font);
    page->setFont(font);
    const QRect pageRect = ToQRect(DluToPixels(dlg.x, dlg.y, dlg.cx, dlg.cy, base));
    page->move(pageRect.topLeft());
    page->resize(pageRect.size());

    QWidget* previous = nullptr;
    // The last caption label before the control at hand, and what it says.
    QLabel* captionLabel = nullptr;
    QString caption;
    for (std::size_t i = 0; i < dlg.controls.size(); ++i) {
        const DialogControl& c = dlg.controls[i];
        const Plan& plan = plans[i];
        QRect geometry = ToQRect(DluToPixels(c.x, c.y, c.cx, c.cy, base));

        QWidget* w = factory ? factory(c, page) : nullptr;
        const bool own = w == nullptr;
        if (own) w = MakeDefault(c, plan, page, geometry);
        if (w->parentWidget() != page) w->setParent(page);
        SetControlId(w, c.id);

        if (auto* combo = qobject_cast<QComboBox*>(w); combo && own) {
            // The template's height is that of the open list; the closed box is as high as its
            // font asks.
            const int closed = combo->sizeHint().height();
            const int item = std::max(1, combo->fontMetrics().height());
            combo->setMaxVisibleItems(std::max(1, (geometry.height() - closed) / item));
            geometry.setHeight(closed);
        }
        w->setGeometry(geometry);

        Qt::FocusPolicy focus = Qt::NoFocus;
        if (TakesInput(plan.kind)) {
            if (c.style & ds::kTabStop) {
                focus = Qt::StrongFocus;
            } else if (plan.kind == WidgetKind::Edit || plan.kind == WidgetKind::Combo) {
                focus = Qt::ClickFocus;  // text still needs focus to be typed
            }
        } else if (!own && (w->focusPolicy() & Qt::TabFocus)) {
            // A page's own class that works by keyboard where the template has a display
            // control (the ruler on a progress bar) keeps its tab stop, in template order.
            focus = w->focusPolicy();
        }
        w->setFocusPolicy(focus);
        w->setEnabled((c.style & ds::kDisabled) == 0);
        w->setVisible((c.style & ds::kVisible) != 0);

        if (focus & Qt::TabFocus) {
            if (previous) QWidget::setTabOrder(previous, w);
            previous = w;
        }

        if (NamedByLabel(plan.kind) && !caption.isEmpty()) {
            if (w->accessibleName().isEmpty()) w->setAccessibleName(caption);
            // Qt on Linux names a list by its current entry; screen readers find its label
            // through the label whose buddy it is.
            if (captionLabel && plan.kind == WidgetKind::Combo) captionLabel->setBuddy(w);
        }
        if (IsCaption(c, plan)) {
            caption = Shown(QString::fromStdString(c.text)).simplified();
            captionLabel = qobject_cast<QLabel*>(w);
        }
    }
    return true;
}

bool LoadDialogTemplateResource(const QString& resourcePath, int id, DialogTemplate& out,
                                std::string& error) {
    const std::string name = resourcePath.toStdString();
    const QFileInfo info(resourcePath);
    if (!info.exists()) {
        error = name + ": no such file";
        return false;
    }
    // A FIFO or device would block or never end.
    if (!info.isFile()) {
        error = name + ": not a regular file";
        return false;
    }
    QFile file(resourcePath);
    if (!file.open(QIODevice::ReadOnly)) {
        error = name + ": cannot be read: " + file.errorString().toStdString();
        return false;
    }
    const QByteArray data = file.read(kMaxScriptBytes + 1);
    if (data.size() > kMaxScriptBytes) {
        error = name + ": too large for a resource script";
        return false;
    }
    std::vector<DialogTemplate> templates;
    if (!ParseDialogTemplates(std::string_view(data.constData(), data.size()), name, templates,
                              error)) {
        return false;
    }
    const DialogTemplate* found = FindDialog(templates, id);
    if (found == nullptr) {
        error = name + ": no dialog template " + std::to_string(id);
        return false;
    }
    out = *found;
    return true;
}

}  // namespace kestrone
