/*
 * Keeps a widget's numeric id in a dynamic Qt property, so plain QWidgets can carry one.
 */
#include "controls/control_id.h"

#include <QVariant>

namespace kestrone {

namespace {
constexpr char kIdProperty[] = "kestroneControlId";
}

void SetControlId(QWidget* w, int id) {
    w->setProperty(kIdProperty, id);
}

int ControlId(const QWidget* w) {
    return w->property(kIdProperty).toInt();
}

// Searches descendants at every depth but not root itself; id 0 matches the first widget without
// an id.
QWidget* FindControlWidget(const QWidget* root, int id) {
    if (root == nullptr) return nullptr;
    const auto children = root->findChildren<QWidget*>();
    for (QWidget* w : children) {
        if (ControlId(w) == id) return w;
    }
    return nullptr;
}

}  // namespace kestrone
