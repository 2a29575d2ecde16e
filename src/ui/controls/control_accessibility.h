#pragma once

#include <QString>
#include <QWidget>

class QAbstractButton;

namespace kestrone {

// Screen-reader interfaces for the page controls Qt knows nothing of: transparent labels read
// as static text (a page title as a heading), transparent sliders give their value in the
// units the page shows, and a ruler is a group of two sliders, its thumbs, each with its own
// name and value. Also: skin keys with a spoken name, lamps as indicators, lists named by
// their caption, and the links of a rich-text browser as links. The controls install the
// factory themselves; calling it again does nothing.
void InstallControlAccessibility();

// What a screen reader calls a skin key (a CShadowTextButton), in place of its caption. Set it
// before the caption changes: the caption's own change event then carries the new name, and
// a reader hears one change. `announce` sends a change event of its own, for a name that
// changes without the caption.
void SetSpokenKeyName(QAbstractButton* key, const QString& name, bool announce);
QString SpokenKeyName(const QAbstractButton* key);

// A skin key that only shows a state (a lamp): a status indicator to a screen reader, with no
// action of its own.
void MarkAsIndicator(QAbstractButton* key);

// A notice a screen reader announces as it appears, and nothing on screen: a widget of no size
// that a reader knows as a notification. Desktop readers speak a notification when it starts
// showing, so each Announce shows it anew with the text as its name.
class CReaderNotice : public QWidget {
    Q_OBJECT
public:
    explicit CReaderNotice(QWidget* parent);
    void Announce(const QString& text);
    void Withdraw();
};

}  // namespace kestrone
