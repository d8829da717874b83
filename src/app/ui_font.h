#pragma once

#include <QFont>

namespace td {

// The window's sans-serif face (Liberation Sans, else DejaVu Sans, else the default
// sans-serif) at a size given in the design's pixels, which hold at the desktop's default
// font (9 points) on a 96 dpi screen; a larger desktop font or a denser screen scales them
// alike, so the whole window grows with the font the user chose.
QFont uiFont(int designPixels, bool bold = false);

}  // namespace td
