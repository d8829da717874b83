#include "app/colour_contrast.h"

#include <algorithm>
#include <cmath>

namespace td {
namespace {

double linear(double channel) {
  return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& colour) {
  const QColor rgb = colour.toRgb();
  return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

}  // namespace

double contrastRatio(const QColor& first, const QColor& second) {
  const double a = luminance(first);
  const double b = luminance(second);
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor readableOn(const QColor& preferred, const QColor& background, double ratio) {
  if (contrastRatio(preferred, background) >= ratio) return preferred;
  // Mixed towards black or white, whichever end the background is further from, in steps
  // small enough that the hue stays recognisable; the end itself always suffices.
  const bool darken = luminance(background) > 0.18;
  const QColor end = darken ? QColor(Qt::black) : QColor(Qt::white);
  const QColor from = preferred.toRgb();
  for (int step = 1; step <= 20; ++step) {
    const double mix = step / 20.0;
    const QColor candidate =
        QColor::fromRgbF(static_cast<float>(from.redF() + (end.redF() - from.redF()) * mix),
                         static_cast<float>(from.greenF() + (end.greenF() - from.greenF()) * mix),
                         static_cast<float>(from.blueF() + (end.blueF() - from.blueF()) * mix));
    if (contrastRatio(candidate, background) >= ratio) return candidate;
  }
  return end;
}

}  // namespace td
