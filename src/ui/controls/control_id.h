#pragma once

#include <QWidget>

namespace kestrone {

// Every skin control carries the numeric identifier its owner gave it, so owners and tests
// can find it the way dialog code finds a control by its id.
void SetControlId(QWidget* w, int id);
// 0 when the widget has none.
int ControlId(const QWidget* w);

QWidget* FindControlWidget(const QWidget* root, int id);

template <class T>
T* FindControl(const QWidget* root, int id) {
    return qobject_cast<T*>(FindControlWidget(root, id));
}

}  // namespace kestrone
