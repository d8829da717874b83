#pragma once

#include <QLabel>

namespace td {

// A value label whose text is drawn in the label's font when it fits the label's width, and
// in the largest smaller size that fits otherwise, so that a long number shows whole (sign
// and all) in a small box instead of being cut. Its size hints ask for room for one digit.
class FittingLabel : public QLabel {
  Q_OBJECT

 public:
  static constexpr int kSmallestPixelSize = 6;

  explicit FittingLabel(const QString& text, QWidget* parent = nullptr);

  // The font the text is drawn with at the label's present width.
  QFont fittedFont() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace td
