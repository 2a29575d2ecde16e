#pragma once

#include <QString>

namespace kestrone {

// The program's own copies of the page templates, as built into it: the layouts the help
// packages are expected to carry.
QString ProgramTemplatePath(int templateId);

}  // namespace kestrone
