#pragma once

#include <QColor>

namespace td {

// The least contrast WCAG 2.1 asks of text, and of graphics that carry meaning.
inline constexpr double kTextContrast = 4.5;
inline constexpr double kGraphicContrast = 3.0;

// The contrast ratio of two opaque colours, from 1 (equal) to 21 (black on white), by the
// relative luminance of sRGB.
double contrastRatio(const QColor& first, const QColor& second);

// The preferred colour when it stands out from the background by the ratio; otherwise the
// same hue made darker on a light background, or lighter on a dark one, just enough to.
QColor readableOn(const QColor& preferred, const QColor& background, double ratio);

}  // namespace td
