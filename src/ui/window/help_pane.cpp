#include "window/help_pane.h"

#include <cstdio>
#include <map>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QList>
#include <QPainter>
#include <QResource>
#include <QScrollBar>
#include <QTextCursor>

#include "controls/plain_file.h"
#include "ports/shell.h"
#include "skin/help_package_check.h"

namespace kestrone {

namespace {

struct Registered {
    QString root;
    // The package's bytes, checked once and kept: Qt reads the documents from here, so a
    // file cut short or changed on disk later cannot take the program down.
    QByteArray bytes;
};

std::map<QString, Registered>& Packages() {
    static std::map<QString, Registered> packages;
    return packages;
}

// Packages replaced by a newer file while the program ran: still registered, since what was
// read from them (a document shown) may still point there.
std::vector<Registered>& Retired() {
    static std::vector<Registered> retired;
    return retired;
}

// Qt keeps a registered package until it is given back, even at exit; give them back while
// the application object still exists.
void UnregisterAll() {
    auto unregister = [](const Registered& entry) {
        if (!entry.root.isEmpty())
            QResource::unregisterResource(reinterpret_cast<const uchar*>(entry.bytes.constData()),
                                          entry.root);
    };
    for (auto& [path, entry] : Packages()) unregister(entry);
    for (const Registered& entry : Retired()) unregister(entry);
    Packages().clear();
    Retired().clear();
}

// The package root a resource path lies in, or empty.
QString PackageRootOf(const QString& path) {
    for (const auto& [file, entry] : Packages())
        if (!entry.root.isEmpty() && path.startsWith(entry.root + QLatin1Char('/')))
            return entry.root;
    return QString();
}

// A document, style sheet or picture inside a registered package and within the size
// limit; anything else is not loaded.
bool Loadable(const QUrl& url) {
    if (url.scheme().compare(QLatin1String("qrc"), Qt::CaseInsensitive) != 0) return false;
    const QString path = QDir::cleanPath(url.path());
    if (PackageRootOf(path).isEmpty()) return false;
    const QFileInfo info(QLatin1Char(':') + path);
    return info.isFile() && static_cast<uint64_t>(info.size()) <= HelpPackageLimits{}.maxEntry;
}

// The package's bytes when it is a package that may be registered; says why not otherwise,
// in `reason` when given, else on standard error.
bool ReadCheckedPackage(const QString& packagePath, QByteArray* bytes,
                        std::string* reason = nullptr) {
    std::string why;
    // A plain file only: a pipe or a device in its place would block or never end.
    if (ReadPlainFile(packagePath, HelpPackageLimits{}.maxPackage, bytes, &why))
        why = CheckHelpPackage(reinterpret_cast<const uint8_t*>(bytes->constData()),
                               static_cast<size_t>(bytes->size()));
    if (why.empty()) return true;
    if (reason)
        *reason = why;
    else
        std::fprintf(stderr, "kestrone: help package %s: %s\n",
                     QFile::encodeName(packagePath).constData(), why.c_str());
    return false;
}

}  // namespace

void HelpPackages::Renew(const QString& packagePath) {
    auto& all = Packages();
    const auto it = all.find(packagePath);
    if (it == all.end() || it->second.root.isEmpty()) return;
    QByteArray bytes;
    if (!ReadCheckedPackage(packagePath, &bytes) || bytes == it->second.bytes) return;
    // The next Root() registers the file as it is now.
    Retired().push_back(std::move(it->second));
    all.erase(it);
}

bool HelpPackages::Check(const QString& packagePath, std::string* why) {
    if (auto it = Packages().find(packagePath);
        it != Packages().end() && !it->second.root.isEmpty())
        return true;
    QByteArray bytes;
    return ReadCheckedPackage(packagePath, &bytes, why);
}

QString HelpPackages::Root(const QString& packagePath) {
    auto& all = Packages();
    if (auto it = all.find(packagePath); it != all.end() && !it->second.root.isEmpty())
        return it->second.root;
    QByteArray bytes;
    if (!ReadCheckedPackage(packagePath, &bytes)) return QString();
    static int next = 0;
    const QString root = QStringLiteral("/kstpkg%1").arg(++next);
    Registered& entry = all[packagePath];
    entry.bytes = std::move(bytes);
    if (!QResource::registerResource(reinterpret_cast<const uchar*>(entry.bytes.constData()),
                                     root)) {
        all.erase(packagePath);
        return QString();
    }
    static const bool cleanup = (qAddPostRoutine(UnregisterAll), true);
    Q_UNUSED(cleanup);
    entry.root = root;
    return root;
}

QUrl ResolveHelpAddress(const QString& address) {
    static const QString kScheme = QStringLiteral("res://");
    if (!address.startsWith(kScheme, Qt::CaseInsensitive)) return QUrl();
    const QString rest = address.mid(kScheme.size());
    const int slash = rest.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0) return QUrl();
    const QString root = HelpPackages::Root(rest.left(slash));
    if (root.isEmpty()) return QUrl();
    QUrl url;
    url.setScheme(QStringLiteral("qrc"));
    url.setPath(root + QLatin1Char('/') + rest.mid(slash + 1));
    return url;
}

CHtmlCtrl::CHtmlCtrl(IShell* shell, QWidget* parent) : QTextBrowser(parent), m_shell(shell) {
    // Links go through doSetSource, where "app:" addresses are caught.
    setOpenLinks(true);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
}

void CHtmlCtrl::Navigate(const QString& url) {
    if (!BeforeNavigate(url)) return;
    m_location = url;
    if (url.isEmpty()) {
        QTextBrowser::doSetSource(QUrl(), QTextDocument::HtmlResource);
        clear();
        return;
    }
    const QUrl resolved = ResolveHelpAddress(url);
    if (!resolved.isValid() || !Loadable(resolved)) {
        ShowMissing(url);
        return;
    }
    QTextBrowser::doSetSource(resolved, QTextDocument::HtmlResource);
}

QVariant CHtmlCtrl::loadResource(int type, const QUrl& name) {
    // Pictures and style sheets pass the same check as links: inside the package, and
    // small. A document may not pull in a file of the computer or a device.
    const QUrl url = name.isRelative() ? source().resolved(name) : name;
    if (!Loadable(url)) return QVariant();
    return QTextBrowser::loadResource(type, url);
}

bool CHtmlCtrl::BeforeNavigate(const QString& url) {
    if (url.left(4).compare(QStringLiteral("app:"), Qt::CaseInsensitive) == 0) {
        HandleAppLink(url.mid(4));
        return false;
    }
    return true;
}

void CHtmlCtrl::doSetSource(const QUrl& name, QTextDocument::ResourceType type) {
    const QUrl url = name.isRelative() ? source().resolved(name) : name;
    const QString text = url.toString();
    if (!BeforeNavigate(text)) return;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("qrc")) {
        if (!Loadable(url)) {
            m_location = text;
            ShowMissing(text);
            return;
        }
        m_location = text;
        QTextBrowser::doSetSource(url, type);
        return;
    }
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
        scheme == QLatin1String("mailto")) {
        // The pane renders only the help package; the desktop opens the rest.
        if (m_shell) m_shell->ShellExecute("open", text.toStdString(), std::string());
        return;
    }
    m_location = text;
    ShowMissing(text);
}

void CHtmlCtrl::ShowMissing(const QString& url) {
    setHtml(QStringLiteral("<h3>Page not found</h3><p>This help page is not in the help "
                           "package, or is too large to show:</p><p><small>%1</small></p>")
                .arg(url.toHtmlEscaped()));
}

void CHtmlCtrl::HandleAppLink(const QString&) {}

namespace {
// The ring's width, kept as a frame so that the text and the scroll bar never move under it.
constexpr int kRingWidth = 2;
const QColor kRing(0xff, 0xb0, 0x20);  // the faceplate's
}  // namespace

CHMHtmlCtrl::CHMHtmlCtrl(IShell* shell, QWidget* parent) : CHtmlCtrl(shell, parent) {
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(kRingWidth);
}

bool CHMHtmlCtrl::event(QEvent* event) {
    const bool handled = CHtmlCtrl::event(event);
    if (event->type() == QEvent::Paint) {
        // The frame in the pane's own colour, or the faceplate's amber ring while the
        // keyboard is here.
        QPainter p(this);
        const QColor edge = ShowsFocusRing() ? kRing : palette().color(QPalette::Base);
        const QRect r = rect();
        p.fillRect(r.left(), r.top(), r.width(), kRingWidth, edge);
        p.fillRect(r.left(), r.bottom() + 1 - kRingWidth, r.width(), kRingWidth, edge);
        p.fillRect(r.left(), r.top(), kRingWidth, r.height(), edge);
        p.fillRect(r.right() + 1 - kRingWidth, r.top(), kRingWidth, r.height(), edge);
    }
    return handled;
}

void CHMHtmlCtrl::paintEvent(QPaintEvent* event) {
    CHtmlCtrl::paintEvent(event);
    if (!hasFocus() || FocusedLink().isEmpty()) return;
    const QTextCursor link = textCursor();
    // One ring round each line of the link, as its characters lie.
    QList<QRect> lines;
    QTextCursor at = link;
    for (int pos = link.selectionStart(); pos < link.selectionEnd(); ++pos) {
        at.setPosition(pos);
        const QRect left = cursorRect(at);
        at.setPosition(pos + 1);
        QRect glyph = cursorRect(at);
        if (glyph.top() != left.top()) continue;  // the character ends a line
        glyph = QRect(left.topLeft(), glyph.bottomLeft());
        if (!lines.isEmpty() && lines.back().top() == glyph.top())
            lines.back() |= glyph;
        else
            lines << glyph;
    }
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kRing, kRingWidth));
    p.setBrush(Qt::NoBrush);
    for (const QRect& line : lines) p.drawRoundedRect(QRectF(line).adjusted(-2, -1, 2, 1), 3, 3);
}

void CHMHtmlCtrl::focusInEvent(QFocusEvent* event) {
    const Qt::FocusReason why = event->reason();
    m_keyboardFocus = why == Qt::TabFocusReason || why == Qt::BacktabFocusReason ||
                      why == Qt::ShortcutFocusReason || why == Qt::OtherFocusReason;
    if (why == Qt::TabFocusReason || why == Qt::BacktabFocusReason) {
        // Tab goes on from the start of the text, Shift+Tab from its end, whatever link was
        // shown last; the reader stays where it was.
        const int scrolled = verticalScrollBar()->value();
        QTextCursor at = textCursor();
        at.movePosition(why == Qt::TabFocusReason ? QTextCursor::Start : QTextCursor::End);
        setTextCursor(at);
        verticalScrollBar()->setValue(scrolled);
    }
    CHtmlCtrl::focusInEvent(event);
    update();
}

void CHMHtmlCtrl::focusOutEvent(QFocusEvent* event) {
    CHtmlCtrl::focusOutEvent(event);
    update();
}

void CHMHtmlCtrl::keyPressEvent(QKeyEvent* event) {
    // Space follows the link shown, as Enter does; without one it pages down.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier &&
        !FocusedLink().isEmpty()) {
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        CHtmlCtrl::keyPressEvent(&enter);
        event->setAccepted(enter.isAccepted());
        return;
    }
    CHtmlCtrl::keyPressEvent(event);
}

QString CHMHtmlCtrl::FocusedLink() const {
    QTextCursor link = textCursor();
    if (!link.hasSelection()) return QString();
    link.setPosition(link.selectionStart());
    link.movePosition(QTextCursor::NextCharacter);
    return link.charFormat().anchorHref();
}

bool CHMHtmlCtrl::focusNextPrevChild(bool next) {
    if (isHidden()) return QWidget::focusNextPrevChild(next);
    if (!CHtmlCtrl::focusNextPrevChild(next)) return false;
    if (!hasFocus() || FocusedLink().isEmpty()) return true;
    // The browser scrolls the link just into view; its ring needs a few pixels more.
    QTextCursor start = textCursor();
    start.setPosition(start.selectionStart());
    const QRect link = cursorRect(start).united(cursorRect());
    constexpr int kRoom = 4;
    QScrollBar* bar = verticalScrollBar();
    if (link.bottom() + kRoom >= viewport()->height())
        bar->setValue(bar->value() + link.bottom() + kRoom - viewport()->height() + 1);
    else if (link.top() - kRoom < 0)
        bar->setValue(bar->value() + link.top() - kRoom);
    return true;
}

void CHMHtmlCtrl::HandleAppLink(const QString& command) {
    if (command.compare(QStringLiteral(":ok"), Qt::CaseInsensitive) != 0) return;
    hide();
    Navigate(QString());
}

}  // namespace kestrone
