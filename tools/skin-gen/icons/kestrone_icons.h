#pragma once

#include <QString>

namespace kestrone {

// Resource paths of the icons skin-gen draws: the page icons by their resource number
// (132 OK, 133 Cancel) and the program icon by its size in pixels (16, 24, 32, 48, 64, 128,
// 256), as it is and while a reading is in alarm. Each has its twin at 200 % beside it,
// "<name>@2x.png", which QIcon finds by itself.
QString PageIconPath(int id);
QString AppIconPath(int size);
QString AppAlarmIconPath(int size);

}  // namespace kestrone
