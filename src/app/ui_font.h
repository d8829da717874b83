#pragma once

#include <QFont>

namespace td {

// The window's sans-serif face at a pixel height: Liberation Sans, else DejaVu Sans, else
// the default sans-serif.
QFont uiFont(int pixelHeight, bool bold = false);

}  // namespace td
