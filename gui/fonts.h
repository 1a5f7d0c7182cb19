// The fonts of the windows. The display face of the command labels and the
// narrow face of the splash are looked for by their usual names first, then
// by free faces of the same character (Liberation, DejaVu), then by the
// generic family, so the windows look alike wherever they run.
#pragma once

#include <QFont>

namespace qv::gui {

// Heavy condensed display face (command labels, splash title).
QFont DisplayFont(int pixelSize);
// Narrow sans face (splash subtitle).
QFont NarrowFont(int pixelSize, bool bold = false);
// Plain sans face (info labels, maker's line).
QFont PlainFont(int pixelSize, bool bold = false);

}  // namespace qv::gui
