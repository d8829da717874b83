/*
 * Draws the program's icon from one set of shape constants, either onto a QPainter or as SVG text,
 * so both pictures match. Both functions read the same constants in the same order: the rounded
 * badge first, then each box of the letter, so the letter lies on top of the badge.
 */
#include "app/program_icon.h"

#include <QColor>
#include <locale>
#include <sstream>

namespace td {
namespace {

// A rectangle in grid units, given by its top-left corner and its size; both outputs use these
// numbers unchanged.
struct Box {
  double x, y, width, height;
};

constexpr int kGrid = 32;
// The badge leaves a one-unit margin on every side of the grid: 1 + 30 + 1 = 32.
constexpr Box kBadge{1, 1, 30, 30};
constexpr double kBadgeRadius = 6;
constexpr QRgb kBadgeColour = 0xff1e4696;
// The "T": its bar, then its stem.
constexpr Box kLetter[] = {{8, 7, 16, 4}, {14, 7, 4, 18}};
constexpr QRgb kLetterColour = 0xffffffff;

QRectF rect(const Box& box) {
  return {box.x, box.y, box.width, box.height};
}

// Gives the colour as "#rrggbb"; HexRgb leaves out the alpha byte.
std::string hex(QRgb colour) {
  return QColor(colour).name(QColor::HexRgb).toStdString();
}

}  // namespace

void paintProgramIcon(QPainter& painter) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(kBadgeColour));
  painter.drawRoundedRect(rect(kBadge), kBadgeRadius, kBadgeRadius);
  painter.setBrush(QColor(kLetterColour));
  // The letter is painted after the badge, so it covers the badge where they overlap.
  for (const Box& box : kLetter) painter.drawRect(rect(box));
  painter.restore();
}

std::string programIconSvg() {
  std::ostringstream svg;
  // The classic locale keeps a user's locale from adding digit grouping or decimal commas to the
  // numbers in the attributes.
  svg.imbue(std::locale::classic());
  const auto box = [&svg](const Box& shape) {
    svg << "x=\"" << shape.x << "\" y=\"" << shape.y << "\" width=\"" << shape.width
        << "\" height=\"" << shape.height << "\"";
  };
  svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kGrid << "\" height=\"" << kGrid
      << "\" viewBox=\"0 0 " << kGrid << " " << kGrid << "\">\n  <rect ";
  box(kBadge);
  svg << " rx=\"" << kBadgeRadius << "\" ry=\"" << kBadgeRadius << "\" fill=\"" << hex(kBadgeColour)
      << "\"/>\n";
  for (const Box& shape : kLetter) {
    svg << "  <rect ";
    box(shape);
    svg << " fill=\"" << hex(kLetterColour) << "\"/>\n";
  }
  svg << "</svg>\n";
  return svg.str();
}

}  // namespace td
