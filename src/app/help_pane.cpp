#include "app/help_pane.h"

#include <map>

#include <QCoreApplication>
#include <QFile>
#include <QResource>

#include "ports/ports.h"

namespace kestrone {

namespace {

// An empty root means the package is not registered; holds counts the successful Acquire calls not
// yet matched by a Release.
struct Registered {
    QString root;
    int holds = 0;
};

std::map<QString, Registered>& Packages() {
    static std::map<QString, Registered> packages;
    return packages;
}

// Qt keeps a registered package until it is given back, even at exit; give them back while
// the application object still exists.
void UnregisterAll() {
    for (auto& [path, entry] : Packages())
        if (!entry.root.isEmpty()) QResource::unregisterResource(path, entry.root);
    Packages().clear();
}

}  // namespace

QString HelpPackages::Root(const QString& packagePath) {
    auto& all = Packages();
    // A registered package keeps its root, so URLs built from it earlier still lead to the same
    // documents.
    if (auto it = all.find(packagePath); it != all.end() && !it->second.root.isEmpty())
        return it->second.root;
    // The number is used up even when registration fails, so no two packages share a root: the
    // first attempt gets /kstpkg1, the second /kstpkg2.
    static int next = 0;
    const QString root = QStringLiteral("/kstpkg%1").arg(++next);
    if (!QResource::registerResource(packagePath, root)) return QString();
    // A static initialiser runs once, so the clean-up is queued a single time, after the first
    // package that registers.
    static const bool cleanup = (qAddPostRoutine(UnregisterAll), true);
    Q_UNUSED(cleanup);
    all[packagePath].root = root;
    return root;
}

bool HelpPackages::Acquire(const QString& packagePath) {
    if (Root(packagePath).isEmpty()) return false;
    ++Packages()[packagePath].holds;
    return true;
}

void HelpPackages::Release(const QString& packagePath) {
    // The help pane keeps reading documents from the package for the whole run, so a
    // package stays registered once loaded; only the count of holders goes down.
    auto& all = Packages();
    if (auto it = all.find(packagePath); it != all.end() && it->second.holds > 0)
        --it->second.holds;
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

CHtmlCtrl::CHtmlCtrl(QWidget* parent) : QTextBrowser(parent) {
    // Links go through doSetSource, where "app:" addresses are caught.
    setOpenLinks(true);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
}

void CHtmlCtrl::Navigate(const QString& url) {
    if (!BeforeNavigate(url)) return;
    // The requested address is kept even when the page turns out to be missing.
    m_location = url;
    if (url.isEmpty()) {
        // The base class is called directly because the override would resolve the empty URL
        // against the current page.
        QTextBrowser::doSetSource(QUrl(), QTextDocument::HtmlResource);
        clear();
        return;
    }
    const QUrl resolved = ResolveHelpAddress(url);
    if (!resolved.isValid() || !QFile::exists(QLatin1Char(':') + resolved.path())) {
        ShowMissing(url);
        return;
    }
    QTextBrowser::doSetSource(resolved, QTextDocument::HtmlResource);
}

bool CHtmlCtrl::BeforeNavigate(const QString& url) {
    if (url.left(4).compare(QStringLiteral("app:"), Qt::CaseInsensitive) == 0) {
        HandleAppLink(url.mid(4));
        return false;
    }
    return true;
}

void CHtmlCtrl::doSetSource(const QUrl& name, QTextDocument::ResourceType type) {
    // A link "fans.htm" on the page qrc:/kstpkg1/intro.htm becomes qrc:/kstpkg1/fans.htm, so it
    // stays in the same package.
    const QUrl url = name.isRelative() ? source().resolved(name) : name;
    const QString text = url.toString();
    if (!BeforeNavigate(text)) return;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("qrc")) {
        if (!QFile::exists(QLatin1Char(':') + url.path())) {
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
        if (IShell* shell = Ports::Current().shell)
            shell->ShellExecute("open", text.toStdString(), std::string());
        return;
    }
    m_location = text;
    ShowMissing(text);
}

void CHtmlCtrl::ShowMissing(const QString& url) {
    // The address is escaped so that it appears as text and cannot add markup to the page.
    setHtml(QStringLiteral("<h3>Page not found</h3><p>This help page is not in the help "
                           "package:</p><p><small>%1</small></p>")
                .arg(url.toHtmlEscaped()));
}

void CHtmlCtrl::HandleAppLink(const QString&) {}

void CHMHtmlCtrl::HandleAppLink(const QString& command) {
    // The link "app::ok" arrives here as ":ok", because BeforeNavigate cuts off the first four
    // characters. The pane is hidden and then emptied.
    if (command.compare(QStringLiteral(":ok"), Qt::CaseInsensitive) != 0) return;
    hide();
    Navigate(QString());
}

}  // namespace kestrone
