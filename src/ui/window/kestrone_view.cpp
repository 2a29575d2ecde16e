#include "window/kestrone_view.h"

#include <algorithm>
#include <cstdio>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTimerEvent>
#include <QWindow>

#include "adapter/build_settings.h"
#include "controls/control_accessibility.h"
#include "controls/control_id.h"
#include "controls/parent_background.h"
#include "controls/qt_geometry.h"
#include "controls/skin_button.h"
#include "dialogs/dialog_builder.h"
#include "document/kestrone_doc.h"
#include "ports/files.h"
#include "ports/ports.h"
#include "skin/skin_geometry.h"
#include "window/help_pane.h"
#include "window/history_window.h"
#include "window/main_frame.h"

namespace kestrone {

namespace {

constexpr int kHelpPaneId = 130;
constexpr int kDoorId = 65535;
constexpr int kUpdateTimerId = 1;

int g_finalizeCount = 0;

// The status line is a button for the mouse but a status bar to a screen reader, named by
// what it shows: its caption's change is then the one change a reader is told of.
class StatusLineAccessible : public QAccessibleWidget {
public:
    explicit StatusLineAccessible(CStatusButton* line)
        : QAccessibleWidget(line, QAccessible::StatusBar) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            const QString shown = static_cast<CStatusButton*>(widget())->text();
            if (!shown.isEmpty()) return shown;
        }
        return QAccessibleWidget::text(t);
    }
};

// The main window and the history window are windows to a screen reader (frames), not the
// filler Qt makes of a plain widget.
QAccessibleInterface* ViewAccessible(const QString& className, QObject* object) {
    if (!object->isWidgetType()) return nullptr;
    if (className == QLatin1String(CStatusButton::staticMetaObject.className()))
        return new StatusLineAccessible(static_cast<CStatusButton*>(object));
    if (className == QLatin1String(CMainFrame::staticMetaObject.className()) ||
        className == QLatin1String(CHistoryWindow::staticMetaObject.className()))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    return nullptr;
}

// What each key and readout does, for a screen reader: the skin's captions are short
// labels ("Temp.") and the header keys have none.
QString SpokenName(int id) {
    using namespace skin_cmd;
    switch (id) {
        case kWebLink:
            return QStringLiteral("Open the maker's web site");
        case kExit:
            return QStringLiteral("Exit");
        case kMinimize:
            return QStringLiteral("Minimize");
        case kHelp:
            return QStringLiteral("Questions and answers");
        case kLogo:
            return QStringLiteral("About Kestrone");
        case kStatus:
            return QStringLiteral("Status");
        case kNormalSetting:
            return QStringLiteral("Preferences");
        case kFanSetting:
            return QStringLiteral("Smart Fan");
        case kMonitorSetting:
            return QStringLiteral("Display Mode");
        case kFanBase + 1:
            return QStringLiteral("Fan");
        case kTempBase + 1:
            return QStringLiteral("Temperature");
        case kVoltBase + 1:
            return QStringLiteral("AGP VDDQ");
        case kVoltBase + 2:
            return QStringLiteral("NVVDD");
        case kOtherBase + 1:
            return QStringLiteral("Core clock");
        case kOtherBase + 2:
            return QStringLiteral("Memory clock");
        default:
            return QString();
    }
}

QColor SkinColour(const SkinFile& skin, const char* key, const QColor& fallback) {
    const QColor c(skin.Text("IniInfo", key));
    return c.isValid() ? c : fallback;
}

// Why the skin gives no help pane position: the file, or the key in it.
std::string SkinPositionCause(const SkinFile& skin, IFiles* files, const std::string& value) {
    const std::string& path = skin.Path();
    if (path.empty()) return "Root.ini names no skin file.";
    if (files && files->PlainFileSize(path) < 0)
        return "The skin file " + path +
               (files->Exists(path) ? " is not a plain file." : " does not exist.");
    if (value.empty()) return "The skin file " + path + " has no HtmlViewPos in [IniInfo].";
    return "The skin file " + path + " gives HtmlViewPos=" + value +
           " in [IniInfo], not four numbers (left,top,right,bottom).";
}

QRect CentredFrameRect(int width, int height) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect s = screen ? screen->geometry() : QRect(0, 0, 640, 480);
    return QRect(s.x() + (s.width() - 640) / 2, s.y() + (s.height() - 480) / 2, width, height);
}

}  // namespace

CKestroneView::CKestroneView(CKestroneDoc& doc, QWidget* parent)
    : QWidget(parent), m_doc(doc), m_doors(this, [this] { HelpPane()->show(); }), m_update(doc) {
    setObjectName(QStringLiteral("KestroneView"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    InstallControlAccessibility();
    // What a screen reader says while the keyboard waits before the first key.
    setAccessibleName(QStringLiteral("Kestrone"));
    setAccessibleDescription(QStringLiteral("Tab reaches the readings and the keys"));
    static const bool factory = [] {
        QAccessible::installFactory(ViewAccessible);
        return true;
    }();
    (void)factory;
}

CKestroneView::~CKestroneView() {
    m_timer.stop();
    m_doors.Stop();
    // The exit steps (settings saved, fan at full duty) belong to the window's end, once.
    if (m_bStarted && !m_bFinalized) {
        m_bFinalized = true;
        ++g_finalizeCount;
        m_doc.Finalize();
    }
}

int CKestroneView::FinalizeCount() {
    return g_finalizeCount;
}

bool CKestroneView::End(const QString& caption, const char* text, const std::string& cause) {
    const Ports& ports = m_doc.GetPorts();
    if (ports.messages)
        ports.messages->MessageBox(caption.toStdString(),
                                   cause.empty() ? std::string(text) : text + ("\n\n" + cause));
    if (ports.process) ports.process->ExitProcess(kStartupCheckStatus);
    return false;
}

bool CKestroneView::OnInitialUpdate(const QStringList& arguments) {
    if (!LayoutSkin() || !CheckHelpPackage()) return false;
    const Ports& ports = m_doc.GetPorts();
    if (const MetricsSettings metrics = ReadMetricsSettings(ports.store, m_doc.m_strRegPath);
        metrics.Enabled())
        m_metrics = std::make_unique<CMetricsPublisher>(ports, metrics);
    m_timer.start(1000, this);
    m_bStarted = true;
    if (arguments.size() == 1 &&
        (arguments[0] == QLatin1String("-M") || arguments[0] == QLatin1String("-m")))
        emit minimizeRequested();
    return true;
}

void CKestroneView::LoadBackground(const QString& file) {
    m_bmpBackground = SkinImage(file);
    ParentPictureChanged(this);
    // Without a picture the frame keeps the size the skins are drawn for.
    const QSize size = m_bmpBackground.isNull() ? QSize(640, 480) : m_bmpBackground.Size();
    if (QWidget* frame = parentWidget()) {
        frame->setGeometry(CentredFrameRect(size.width(), size.height()));
    } else {
        resize(size);
    }
    update();
}

void CKestroneView::Wire(CSkinButton* button) {
    connect(button, &CSkinButton::buttonClicked, this, &CKestroneView::OnSkinCommand);
}

bool CKestroneView::CreatePlainButton(CSkinButton* button, const SkinFile& skin,
                                      const char* section, const char* error) {
    if (!button) return End(QString(), error);
    button->PlaceAt(skin.Text(section, "BtnPos"));
    button->SetSkin(skin.Bitmap(section, "BtnNormal"), skin.Bitmap(section, "BtnDown"),
                    skin.Bitmap(section, "BtnOver"), skin.Bitmap(section, "BtnDisable"));
    button->setFocusPolicy(Qt::TabFocus);
    button->setAccessibleName(SpokenName(button->Id()));
    button->show();
    Wire(button);
    return true;
}

bool CKestroneView::LayoutSkin() {
    const SkinFile skin(m_doc.GetIniInfo(m_strName), m_doc.GetPorts());

    LoadBackground(skin.Bitmap("IniInfo", "Background"));

    SkinRect html;
    if (const std::string pos = skin.String("IniInfo", "HtmlViewPos"); !ParseRectText(pos, &html))
        return End(QString(), "Cannot get Html View Window position",
                   SkinPositionCause(skin, m_doc.GetPorts().files, pos));
    m_helpPaneRect = ToWidgetRect(html);
    m_pageBackground = skin.Bitmap("IniInfo", "DialogBmp");

    m_webLink = new CShadowTextButton(skin_cmd::kWebLink, this);
    if (!CreatePlainButton(m_webLink, skin, "WebLink", "Create WebLink Button Error")) return false;
    m_statusButton = new CStatusButton(skin_cmd::kStatus, this);
    if (!CreatePlainButton(m_statusButton, skin, "status", "Create Status Bar Button Error"))
        return false;
    m_statusButton->SetTextColor(QColor(255, 255, 0));
    m_statusButton->setFocusPolicy(Qt::NoFocus);  // it does nothing when clicked
    m_notice = new CReaderNotice(m_statusButton);
    m_statusNormal = {skin.Bitmap("status", "BtnNormal"), skin.Bitmap("status", "BtnDown"),
                      skin.Bitmap("status", "BtnOver"), skin.Bitmap("status", "BtnDisable")};
    m_statusAlarmBitmap = skin.Bitmap("status", "BtnAlarm");
    m_alarmText = SkinColour(skin, "AlarmTextColor", QColor(0xff, 0x50, 0x44));
    m_statusAlarmText = SkinColour(skin, "StatusAlarmTextColor", QColor(0xff, 0x8a, 0x78));
    m_exit = new CShadowTextButton(skin_cmd::kExit, this);
    if (!CreatePlainButton(m_exit, skin, "Exit", "Create Exit Button Error")) return false;
    m_minimize = new CShadowTextButton(skin_cmd::kMinimize, this);
    if (!CreatePlainButton(m_minimize, skin, "Minimize", "Create Minimize Button Error"))
        return false;
    m_help = new CShadowTextButton(skin_cmd::kHelp, this);
    if (!CreatePlainButton(m_help, skin, "Help", "Create Help Button Error")) return false;
    m_logo = new CShadowTextButton(skin_cmd::kLogo, this);
    if (!CreatePlainButton(m_logo, skin, "Logo", "Create Logo Button Error")) return false;

    const std::pair<const char*, int> captions[] = {{"NormalSetting", skin_cmd::kNormalSetting},
                                                    {"FanSetting", skin_cmd::kFanSetting},
                                                    {"MonitorSetting", skin_cmd::kMonitorSetting}};
    for (size_t i = 0; i < 3; ++i) {
        m_captionItems[i] = std::make_unique<CCaptionItem>();
        if (m_captionItems[i]->Create(skin, captions[i].first, captions[i].second, this) != 1)
            return End(QString(), "Create Caption Item Error");
        if (m_captionItems[i]->Caption().isEmpty())
            m_captionItems[i]->SetSpokenName(SpokenName(captions[i].second));
        WireItem(*m_captionItems[i]);
    }

    // Counts beyond the items the view has are held to them; negative counts create none.
    auto readouts = [&](const char* countKey, const char* prefix, int base, auto& items) {
        const int count =
            std::clamp(skin.Int("IniInfo", countKey), 0, static_cast<int>(items.size()));
        for (int n = 1; n <= count; ++n) {
            auto item = std::make_unique<CReadoutItem>();
            item->Create(skin, prefix + std::to_string(n), base + n, this);
            if (const QString name = SpokenName(base + n); !name.isEmpty())
                item->SetSpokenName(name);
            WireItem(*item);
            Wire(item->LampOn());
            Wire(item->LampNormal());
            items[n - 1] = std::move(item);
        }
    };
    readouts("Volt_Num", "Volt", skin_cmd::kVoltBase, m_volt);
    readouts("Temp_Num", "Temp", skin_cmd::kTempBase, m_temp);
    readouts("Fan_Num", "Fan", skin_cmd::kFanBase, m_fan);
    readouts("Other_Num", "Other", skin_cmd::kOtherBase, m_other);
    // The lamps are status indicators too, and a reader asked for the window's status bar
    // takes the last one showing: the status line comes after them.
    m_statusButton->raise();

    m_doors.Create(skin, kDoorId);
    SetTabOrder();
    return true;
}

void CKestroneView::WireItem(CCaptionItem& item) {
    Wire(item.Button());
    item.Button()->setFocusPolicy(Qt::TabFocus);
    connect(item.Label(), &CCaptionLabel::labelClicked, this, &CKestroneView::OnSkinCommand);
}

void CKestroneView::SetTabOrder() {
    // Readings first, in the order they are read on the faceplate, then what they lead to,
    // then the keys of the header.
    QList<QWidget*> chain;
    auto add = [&chain](const auto& items) {
        for (const auto& item : items)
            if (item) chain << item->Button();
    };
    add(m_other);
    add(m_temp);
    add(m_fan);
    add(m_volt);
    for (const auto& item : m_captionItems)
        if (item) chain << item->Button();
    for (QWidget* key : {static_cast<QWidget*>(m_logo), static_cast<QWidget*>(m_webLink),
                         static_cast<QWidget*>(m_help), static_cast<QWidget*>(m_minimize),
                         static_cast<QWidget*>(m_exit)})
        if (key) chain << key;
    for (qsizetype i = 1; i < chain.size(); ++i) setTabOrder(chain[i - 1], chain[i]);
    m_tabChain = chain;
    // The window opens with the keyboard on the view itself, where no ring can show it: the
    // first Tab then lands on the first reading, ringed, and Space or Enter does nothing
    // unseen. Without a holder the window's activation would hand it to the first key.
    setFocus(Qt::OtherFocusReason);
}

bool CKestroneView::CheckHelpPackage() {
    // Pages are built from the package when first opened; a package that cannot serve them
    // ends the start as it always did, not the first opening.
    if (std::string why; !HelpPackages::Check(QString::fromStdString(m_doc.m_strHelpDll), &why))
        return End(QStringLiteral("Warring"), "DLL load false!",
                   "The help package " + m_doc.m_strHelpDll + ": " + why + ".");
    return true;
}

CHMHtmlCtrl* CKestroneView::HelpPane() {
    if (m_helpPane) return m_helpPane;
    m_helpPane = new CHMHtmlCtrl(m_doc.GetPorts().shell, this);
    // Where it stood when it was built with the skin: under everything else on the view, and
    // for the keyboard after the last key of the faceplate.
    m_helpPane->lower();
    if (!m_tabChain.isEmpty()) setTabOrder(m_tabChain.back(), m_helpPane);
    m_helpPane->installEventFilter(this);
    m_helpPane->setWindowTitle(QStringLiteral("HtmlView"));
    SetControlId(m_helpPane, kHelpPaneId);
    m_helpPane->setGeometry(m_helpPaneRect);
    // The documents are written for light text on the panel behind the doors.
    QPalette pane = m_helpPane->palette();
    pane.setColor(QPalette::Base, QColor(0x1f, 0x24, 0x2b));
    pane.setColor(QPalette::Text, QColor(0xd8, 0xdd, 0xe3));
    pane.setColor(QPalette::Link, QColor(0x8f, 0xe3, 0xa0));
    pane.setColor(QPalette::LinkVisited, QColor(0x8f, 0xe3, 0xa0));
    m_helpPane->setPalette(pane);
    m_helpPane->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: #1f242b; width: 10px; margin: 0; }"
        "QScrollBar::handle:vertical { background: #4a535e; min-height: 24px; border-radius: 4px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
    m_helpPane->setAccessibleName(QStringLiteral("Help"));
    m_helpPane->verticalScrollBar()->setAccessibleName(QStringLiteral("Scroll the help"));
    m_helpPane->horizontalScrollBar()->setAccessibleName(
        QStringLiteral("Scroll the help sideways"));
    m_helpPane->hide();
    return m_helpPane;
}

CSidePage* CKestroneView::BuildPage(const PageEntry& entry) {
    const QString package = QString::fromStdString(m_doc.m_strHelpDll);
    // Registered now and kept for the run: the help pane reads its documents from it too.
    const QString root = HelpPackages::Root(package);
    const int id = entry.templateId;
    CSidePage* page = entry.make(id, &m_doc, this, this);
    page->hide();
    page->installEventFilter(this);
    DialogTemplate t;
    std::string error = "the help package does not load";
    const QString file = QStringLiteral(":%1/templates/%2.rc").arg(root).arg(id);
    const ControlFactory factory = [page](const DialogControl& c, QWidget* parent) {
        return page->CreateControl(c, parent);
    };
    const bool built = !root.isEmpty() && LoadDialogTemplateResource(file, id, t, error) &&
                       BuildDialogControls(t, page, factory, error);
    bool& failed = m_pageFailed[static_cast<size_t>(&entry - kPages.data())];
    const bool saidBefore = failed;
    failed = !built;
    if (built) {
        page->OnInitDialog();
    } else if (IUserMessages* messages = m_doc.GetPorts().messages; messages && !saidBefore) {
        // A damaged layout costs its page, not the monitoring: say which, once, and go on.
        messages->MessageBox("Kestrone",
                             ("A page of the help package " + package + " cannot be built:\n" +
                              QString::fromStdString(error))
                                 .toStdString(),
                             MB_ICONEXCLAMATION);
    }
    page->SetBackgroundFromFile(m_pageBackground);
    return page;
}

CSidePage* CKestroneView::Page(int templateId) {
    for (size_t i = 0; i < kPages.size(); ++i)
        if (kPages[i].templateId == templateId)
            return m_pages[i] ? m_pages[i] : (m_pages[i] = BuildPage(kPages[i]));
    return nullptr;
}

CSidePage* CKestroneView::BuiltPage(int templateId) const {
    for (size_t i = 0; i < kPages.size(); ++i)
        if (kPages[i].templateId == templateId) return m_pages[i];
    return nullptr;
}

CSidePage* CKestroneView::VisiblePage() const {
    for (CSidePage* p : m_pages)
        if (p && !p->isHidden()) return p;
    return nullptr;
}

CReadoutItem* CKestroneView::Readout(ReadoutGroup group, int number) const {
    auto pick = [number](const auto& items) -> CReadoutItem* {
        return number >= 1 && number <= static_cast<int>(items.size()) ? items[number - 1].get()
                                                                       : nullptr;
    };
    switch (group) {
        case ReadoutGroup::kVolt:
            return pick(m_volt);
        case ReadoutGroup::kTemp:
            return pick(m_temp);
        case ReadoutGroup::kFan:
            return pick(m_fan);
        case ReadoutGroup::kOther:
            return pick(m_other);
    }
    return nullptr;
}

CCaptionItem* CKestroneView::CaptionItem(int id) const {
    switch (id) {
        case skin_cmd::kNormalSetting:
            return m_captionItems[0].get();
        case skin_cmd::kFanSetting:
            return m_captionItems[1].get();
        case skin_cmd::kMonitorSetting:
            return m_captionItems[2].get();
        default:
            return nullptr;
    }
}

CSkinButton* CKestroneView::PlainButton(int id) const {
    switch (id) {
        case skin_cmd::kWebLink:
            return m_webLink;
        case skin_cmd::kExit:
            return m_exit;
        case skin_cmd::kMinimize:
            return m_minimize;
        case skin_cmd::kHelp:
            return m_help;
        case skin_cmd::kLogo:
            return m_logo;
        case skin_cmd::kStatus:
            return m_statusButton;
        default:
            return nullptr;
    }
}

void CKestroneView::HideAllPages() {
    for (CSidePage* p : m_pages)
        if (p) p->done(0);
}

CSidePage* CKestroneView::ShowPage(int templateId) {
    CSidePage* p = Page(templateId);
    if (p) {
        p->show();
        p->raise();
    }
    return p;
}

void CKestroneView::RepaintNow() {
    repaint();
}

void CKestroneView::OnSkinCommand(int id) {
    using namespace skin_cmd;
    if (id == kStatus) return;
    if (id != kWebLink && id != kExit && id != kMinimize) {
        // A page opened from the keyboard gives the keyboard back to its key when it closes;
        // one opened from the start gives it back to the view, before the first key.
        QWidget* focus = window()->focusWidget();
        const bool faceplate = m_tabChain.contains(focus) || focus == this;
        if (!VisiblePage() || faceplate) m_returnFocus = faceplate ? focus : nullptr;
        HideAllPages();
        SlidePanel(true);
    }
    if (id == kWebLink) {
        if (IShell* shell = m_doc.GetPorts().shell)
            SayIfNotOpened(m_doc.GetPorts(), shell->ShellExecute("open", kWebLinkAddress, ""),
                           kWebLinkAddress);
    } else if (id == kExit) {
        emit closeRequested();
    } else if (id == kMinimize) {
        emit minimizeRequested();
    } else if (const PageEntry* page = PageForCommand(id)) {
        OpenPage(*page, id);
    }
}

void CKestroneView::OpenPage(const PageEntry& entry, int command) {
    // A page that could not be built is built again at each opening until it can: the help
    // package may have been mended meanwhile.
    const size_t i = static_cast<size_t>(&entry - kPages.data());
    if (m_pages[i] && m_pageFailed[i]) {
        m_pages[i]->deleteLater();
        m_pages[i] = nullptr;
        HelpPackages::Renew(QString::fromStdString(m_doc.m_strHelpDll));
    }
    CSidePage* p = Page(entry.templateId);
    if (p && entry.load == PageLoad::kItem) p->LoadItem(command);
    if (p && entry.load == PageLoad::kAdapter) p->Fill(&m_doc.m_Adapter);
    ShowPage(entry.templateId);
    if (p && entry.load == PageLoad::kOptions) p->LoadOptions();
    if (*entry.help) ShowHelpPage(QString::fromLatin1(entry.help));
}

void CKestroneView::ShowHelpPage(const QString& name) {
    HelpPane()->Navigate(QStringLiteral("res://") + QString::fromStdString(m_doc.m_strHelpDll) +
                         QLatin1Char('/') + name);
    // A document's "close" hid the pane while the doors stayed open; the next page brings
    // its help back rather than a void where the help was.
    if (m_doors.Open() && !m_doors.Sliding()) m_helpPane->show();
}

void CKestroneView::SlidePanel(bool open) {
    if (!m_doors.Exist()) return;
    m_doors.Finish();
    const bool closing = m_doors.Open() && !open;
    if (closing) {
        if (m_helpPane) m_helpPane->hide();
        // The key that opened the page stays remembered: the doors close and open again over
        // the same page (the overclocking page's Apply), and the page's end must find it.
        KeepFocusVisible();
    }
    m_doors.StartSlide(open, width());
    if (closing) emit panelClosed();
}

QWidget* CKestroneView::HelpBeside() const {
    return m_helpPane && !m_helpPane->isHidden() ? m_helpPane : nullptr;
}

void CKestroneView::KeepFocusVisible() {
    QWidget* top = window();
    auto seen = [top](const QWidget* w) { return w && w->isEnabled() && w->isVisibleTo(top); };
    if (seen(top->focusWidget())) return;
    if (CSidePage* page = VisiblePage()) {
        page->FocusFirstControl();
        if (seen(top->focusWidget())) return;
    }
    QWidget* to = m_returnFocus;
    if (!seen(to)) to = m_tabChain.isEmpty() ? this : m_tabChain.front();
    to->setFocus(Qt::OtherFocusReason);
}

bool CKestroneView::eventFilter(QObject* watched, QEvent* event) {
    // Sent before Qt looks for the focus's next holder, which for a page would be one of its
    // own hidden controls and for the help its next link.
    if (event->type() == QEvent::Hide && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isHidden())
        KeepFocusVisible();
    return QWidget::eventFilter(watched, event);
}

bool CKestroneView::focusNextPrevChild(bool next) {
    CSidePage* page = VisiblePage();
    QWidget* focus = window()->focusWidget();
    if (page && m_helpPane && focus && (focus == m_helpPane || m_helpPane->isAncestorOf(focus)))
        return page->focusNextPrevChild(next);
    // The faceplate's keys in their order and round again; from the start place to either
    // end, whatever order the widgets were made in.
    const qsizetype n = m_tabChain.size();
    const qsizetype at = m_tabChain.indexOf(focus);
    if (n > 0 && (at >= 0 || focus == this)) {
        qsizetype to = at >= 0 ? at : (next ? n - 1 : 0);
        for (qsizetype step = 0; step < n; ++step) {
            to = (to + (next ? 1 : n - 1)) % n;
            QWidget* key = m_tabChain[to];
            if (key->isEnabled() && key->isVisibleTo(this)) {
                key->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                return true;
            }
        }
    }
    return QWidget::focusNextPrevChild(next);
}

void CKestroneView::OnUpdateTimer(int timerId) {
    if (timerId != kUpdateTimerId) return;
    const UpdateResult& r = m_update.Tick();
    if (m_metrics) m_metrics->Publish(m_update);
    // What became of the chip is rare news: a line for whoever started the window, and a
    // notice for the desktop.
    for (const std::string& line : r.chipNews) {
        std::fprintf(stderr, "kestrone: %s\n", line.c_str());
        if (INotifier* n = m_doc.GetPorts().notifier) n->Notify({"Kestrone", line});
    }
    if (CReadoutItem* i = Readout(ReadoutGroup::kOther, 1))
        i->SetValueText(QString::fromStdString(r.coreClock));
    if (CReadoutItem* i = Readout(ReadoutGroup::kOther, 2))
        i->SetValueText(QString::fromStdString(r.memoryClock));
    if (CReadoutItem* i = Readout(ReadoutGroup::kFan, 1)) {
        if (r.fanLevel) i->SetValueText(QString::fromStdString(*r.fanLevel));
        // The measured speeds beside the level, in the tip and for a screen reader; set only
        // when they change, so a reader resting here is not told the same thing every second.
        const QString speeds = QString::fromStdString(r.fanSpeeds);
        if (QWidget* b = i->Button(); b && b->toolTip() != speeds) {
            b->setToolTip(speeds);
            b->setAccessibleDescription(speeds);
        }
    }
    if (CReadoutItem* i = Readout(ReadoutGroup::kVolt, 1))
        i->SetValueText(QString::fromStdString(r.volt1));
    if (CReadoutItem* i = Readout(ReadoutGroup::kVolt, 2))
        i->SetValueText(QString::fromStdString(r.volt2));
    if (CReadoutItem* i = Readout(ReadoutGroup::kTemp, 1))
        i->SetValueText(QString::fromStdString(r.temperature));
    if (CReadoutItem* i = Readout(ReadoutGroup::kTemp, 1)) i->SetAlert(r.temperatureLamp);
    if (CReadoutItem* i = Readout(ReadoutGroup::kVolt, 1)) i->SetAlert(r.volt1Lamp);
    if (CReadoutItem* i = Readout(ReadoutGroup::kVolt, 2)) i->SetAlert(r.volt2Lamp);
    // The values themselves turn red, not only the small lamps, whether or not a lamp or
    // an alarm is switched on for them: out of limits is out of limits.
    if (CReadoutItem* i = Readout(ReadoutGroup::kTemp, 1))
        i->SetAlarm(r.abnormal.temperature, m_alarmText);
    if (CReadoutItem* i = Readout(ReadoutGroup::kVolt, 1))
        i->SetAlarm(r.abnormal.agpVddq, m_alarmText);
    if (CReadoutItem* i = Readout(ReadoutGroup::kVolt, 2))
        i->SetAlarm(r.abnormal.nvvdd, m_alarmText);
    ShowStatus(r);
    if (m_history && m_history->isVisible()) m_history->Refresh();
    emit updated();
}

void CKestroneView::ShowSaveProblem() {
    m_update.Refresh();
    ShowStatus(m_update.Last());
}

void CKestroneView::ShowStatus(const UpdateResult& r) {
    if (!m_statusButton) return;
    // A change that was not saved is said until it is; a power-off countdown goes first.
    const QString problem = QString::fromStdString(r.saveProblem);
    QString status = QString::fromStdString(r.shownStatus);
    if (!problem.isEmpty() && r.powerOffIn < 0)
        status = r.abnormal != AlertFlags{} ? status + QStringLiteral(" | ") + problem : problem;
    if (m_statusButton->text() != status) {
        m_statusButton->setText(status);
        m_statusButton->setToolTip(problem);
    }
    const bool newProblem = problem != m_saveProblem && !problem.isEmpty();
    if (newProblem) std::fprintf(stderr, "kestrone: %s\n", r.saveProblem.c_str());
    m_saveProblem = problem;
    // A reader announces an alarm once, as it starts or as what is out of limits changes, a
    // power-off countdown as it begins, and a change that could not be saved; the seconds
    // that follow are only in the name.
    const bool countdown = r.powerOffIn >= 0;
    const bool alarm = r.abnormal != AlertFlags{};
    const QString alarmText = alarm ? QString::fromStdString(r.status) : QString();
    if (m_notice) {
        if ((alarm && alarmText != m_announcedAlarm) || (countdown && !m_statusCountdown) ||
            newProblem)
            m_notice->Announce(status);
        else if (!alarm && !countdown && problem.isEmpty())
            m_notice->Withdraw();
    }
    m_announcedAlarm = alarmText;
    m_statusCountdown = countdown;
    if (alarm == m_statusAlarm) return;
    m_statusAlarm = alarm;
    const bool strip = alarm && !m_statusAlarmBitmap.isEmpty();
    const QString& face = strip ? m_statusAlarmBitmap : m_statusNormal[0];
    m_statusButton->SetSkin(face, strip ? face : m_statusNormal[1],
                            strip ? face : m_statusNormal[2], strip ? face : m_statusNormal[3]);
    m_statusButton->SetTextColor(alarm ? m_statusAlarmText : QColor(255, 255, 0));
}

void CKestroneView::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::NoModifier && event->key() == Qt::Key_F1) {
        OnSkinCommand(skin_cmd::kHelp);
        return;
    }
    // Escape anywhere on the faceplate closes an open page as its Cancel does.
    if (mods == Qt::NoModifier && event->key() == Qt::Key_Escape) {
        if (CSidePage* page = VisiblePage()) {
            page->reject();
            return;
        }
        // Doors open over no page (its help closed, say) close all the same.
        if (m_doors.Open() || m_doors.Sliding()) {
            SlidePanel(false);
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void CKestroneView::ShowHistory() {
    if (!m_history) {
        m_history = new CHistoryWindow(m_update.History(), m_doc.GetPorts().clock, this);
        m_history->setWindowIcon(window()->windowIcon());
    }
    m_history->OpenBeside(window());
}

void CKestroneView::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_timer.timerId()) {
        OnUpdateTimer(kUpdateTimerId);
        return;
    }
    QWidget::timerEvent(event);
}

void CKestroneView::paintEvent(QPaintEvent*) {
    const qreal ratio = devicePixelRatioF();
    // The window moved to a screen of another scale: the doors take the pictures for it.
    m_doors.UseRatio(ratio);
    QPainter p(this);
    if (m_bmpBackground.isNull()) {
        p.fillRect(rect(), QColor(0x1c, 0x20, 0x26));
        return;
    }
    const QSize size = m_bmpBackground.Size();
    const int x = (width() - size.width()) / 2;
    const int y = (height() - size.height()) / 2;
    if (x > 0 || y > 0) p.fillRect(rect(), QColor(0x1c, 0x20, 0x26));
    p.drawImage(QPoint(x, y), m_bmpBackground.For(ratio));
}

void CKestroneView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    QWindow* handle = window()->windowHandle();
    if (handle && handle->startSystemMove()) return;
    // No window manager to move the window: move it by hand while the button is held.
    m_dragging = true;
    m_dragOffset = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
}

void CKestroneView::mouseMoveEvent(QMouseEvent* event) {
    if (m_dragging && (event->buttons() & Qt::LeftButton))
        window()->move(event->globalPosition().toPoint() - m_dragOffset);
    QWidget::mouseMoveEvent(event);
}

void CKestroneView::mouseReleaseEvent(QMouseEvent* event) {
    m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}

}  // namespace kestrone
