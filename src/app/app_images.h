#pragma once

#include <QIcon>

namespace td {

// The small pictures the windows use, drawn in code so that no image files need shipping.
// The single 12 by 12 image of the lists' check marks.
QIcon checkMarkImage();
// The Download button's glyph, with its own picture for the disabled button.
QIcon downloadGlyph();
// The program's icon (program_icon.h), as the desktop's menu shows it too.
QIcon windowIcon();

}  // namespace td
