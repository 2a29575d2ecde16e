#pragma once

#include <functional>
#include <string>

#include <QFont>
#include <QString>
#include <QWidget>

#include "skin/dialog_template.h"

namespace kestrone {

// The template's font in a face this machine has, sized in pixels (points at 96 per inch) so
// a page has the same layout on every screen.
QFont DialogFont(const DialogTemplate& dlg);

// The font's dialog base units: the average width of the Latin letters, rounded as the window
// system rounds it, and the font's height.
DialogBaseUnits BaseUnitsFor(const QFont& font);

// Makes the widget for one control, a child of `parent`; nullptr takes the default widget.
// The builder still gives the widget its id, geometry, visibility, enabled state, focus
// policy and tab position; text and kind-specific settings are the factory's.
using ControlFactory = std::function<QWidget*(const DialogControl&, QWidget* parent)>;

// Sizes and places `page` as the template says, gives it the template's font and creates the
// controls as its children in template order. A control class without a widget is an error
// "<file>:<line>: ..." and then nothing is changed.
bool BuildDialogControls(const DialogTemplate& dlg, QWidget* page, const ControlFactory& factory,
                         std::string& error);

// Reads a resource script (a file or a ":/..." resource) and takes the template `id` from it.
// A missing or unreadable file, a parse error and a missing number are errors naming the file.
bool LoadDialogTemplateResource(const QString& resourcePath, int id, DialogTemplate& out,
                                std::string& error);

}  // namespace kestrone
