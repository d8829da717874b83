#pragma once

#include <QLabel>

namespace td {

// A value label whose text is drawn in the label's font when it fits the label's width, and
// in the largest smaller size that fits otherwise, so that a long number shows whole (sign
// and all) in a small box instead of being cut. It shrinks to no less than three fifths of its
// font, and its size hints ask for room for the longest 32-bit count at that size.
class FittingLabel : public QLabel {
  Q_OBJECT

 public:
  explicit FittingLabel(const QString& text, QWidget* parent = nullptr);

  // The font the text is drawn with at the label's present width.
  QFont fittedFont() const;
  // The smallest font the text is drawn with.
  QFont smallestFont() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace td
