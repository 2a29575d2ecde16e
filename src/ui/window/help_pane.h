#pragma once

#include <string>

#include <QString>
#include <QTextBrowser>
#include <QUrl>

namespace kestrone {

class IShell;

// Help packages are Qt binary resource files. A package is registered under a root of its own
// at its first use and stays so for the run (the help pane reads from it), so a "res://"
// address naming the package file resolves to its documents.
class HelpPackages {
public:
    // The resource root (":/kstpkgN") of the package file, registering it on first use;
    // empty when the file is not a loadable package.
    static QString Root(const QString& packagePath);
    // Registers the package anew at the next Root() when its file has changed since (mended
    // while the program runs); the one registered before stays for what still reads from it.
    static void Renew(const QString& packagePath);
    // Whether the file would load as a package, without registering it or keeping its bytes;
    // why not in `why` when given (else on standard error).
    static bool Check(const QString& packagePath, std::string* why = nullptr);
};

// The help pane: a rich-text browser that sees every address before it is opened.
class CHtmlCtrl : public QTextBrowser {
    Q_OBJECT
public:
    // Addresses outside the help package go to `shell` (none: they are not opened).
    explicit CHtmlCtrl(IShell* shell, QWidget* parent = nullptr);

    // "res://<package path>/<document>", a relative link, or any other address.
    void Navigate(const QString& url);
    // The address last navigated to (the empty one after app::ok).
    const QString& LocationUrl() const { return m_location; }

protected:
    // Called for every "app:" address with the text after those four characters.
    virtual void HandleAppLink(const QString& command);
    void doSetSource(const QUrl& name, QTextDocument::ResourceType type) override;
    QVariant loadResource(int type, const QUrl& name) override;

private:
    bool BeforeNavigate(const QString& url);
    void ShowMissing(const QString& url);

    IShell* m_shell;
    QString m_location;
};

// The view's help pane: "app::ok" hides it and empties it. From the keyboard the pane is a
// stop of its own, ringed, whose text Up, Down, Page Up and Page Down scroll; Tab then goes
// from link to link, and Enter or Space follows the one shown.
class CHMHtmlCtrl : public CHtmlCtrl {
    Q_OBJECT
public:
    explicit CHMHtmlCtrl(IShell* shell, QWidget* parent = nullptr);

    // Whether the ring shows: the pane holds the keyboard and got it from the keyboard.
    bool ShowsFocusRing() const { return hasFocus() && m_keyboardFocus; }

protected:
    void HandleAppLink(const QString& command) override;
    bool event(QEvent* event) override;
    // The link with the keyboard wears the ring too: the style's dotted outline is lost on
    // the dark pane.
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // A hidden pane offers no link to the keyboard.
    bool focusNextPrevChild(bool next) override;

private:
    // The address of the link the keyboard is on, empty when none.
    QString FocusedLink() const;

    bool m_keyboardFocus = false;
};

// "res://" + package + "/" + name as a resource URL of the registered package; an invalid URL
// when the address is not of that form or the package does not load.
QUrl ResolveHelpAddress(const QString& address);

}  // namespace kestrone
