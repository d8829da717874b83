#pragma once

#include <QPainter>
#include <string>

namespace td {

// The program's icon: a blue rounded square with a white "T". The window draws it with
// paintProgramIcon (through windowIcon()); the build writes the desktop's icon files from the
// same shapes (make_resources icon), so the menu and the window show one picture.

// On a 32 by 32 grid from the painter's origin; scale the painter for other sizes.
void paintProgramIcon(QPainter& painter);
// The same shapes as a scalable SVG document on the same grid.
std::string programIconSvg();

}  // namespace td
