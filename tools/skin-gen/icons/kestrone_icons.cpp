/*
 * Builds Qt resource paths by putting the given number into a fixed pattern, without checking that
 * the resource exists.
 */
#include "kestrone_icons.h"

namespace kestrone {

QString PageIconPath(int id) {
    return QStringLiteral(":/kestrone/icons/%1.png").arg(id);
}

QString AppIconPath(int size) {
    return QStringLiteral(":/kestrone/icons/app-%1.png").arg(size);
}

QString AppAlarmIconPath(int size) {
    return QStringLiteral(":/kestrone/icons/app-alarm-%1.png").arg(size);
}

}  // namespace kestrone
