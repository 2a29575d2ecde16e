#pragma once

#include <QString>

namespace kestrone {

// Resource paths of the icons skin-gen draws: the page icons by their resource number
// (132 OK, 133 Cancel) and the program icon by its size in pixels (16 to 256).
QString PageIconPath(int id);
QString AppIconPath(int size);

}  // namespace kestrone
