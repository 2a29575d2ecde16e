/*
 * Builds resource paths: template 140 gives ":/kestrone/templates/140.rc", whether or not it
 * exists.
 */
#include "program_templates.h"

namespace kestrone {

QString ProgramTemplatePath(int templateId) {
    return QStringLiteral(":/kestrone/templates/%1.rc").arg(templateId);
}

}  // namespace kestrone
