#pragma once

#include <QIcon>

class QPainter;
class QRect;

namespace td {

// The small pictures the windows use, drawn in code as vector shapes at the size and pixel
// density they are shown at, so they stay sharp at any scale and need no image files.

// The lists' check mark, a tick filling the box, in a green that stands out from the
// background by the contrast graphics need.
void paintCheckMark(QPainter& painter, const QRect& box, const QColor& background);
// The tick's colour on that background.
QColor checkMarkColour(const QColor& background);
// The Download button's glyph, a downward arrow, grey when the button is off.
QIcon downloadGlyph();
// The arrow's colour on a button of that colour.
QColor downloadArrowColour(const QColor& button);
// The program's icon (program_icon.h), as the desktop's menu shows it too.
QIcon windowIcon();

}  // namespace td
