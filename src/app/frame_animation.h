#pragma once

#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QTimer>
#include <QVector>

class QLabel;

namespace td {

// Plays the animation resource "INTERNET" of type "AVI" on a label. The build draws the clip
// as a strip of equally tall frames stacked top to bottom (Qt plays no AVI) and stores it in
// the resources under ":/AVI/INTERNET"; each frame shows for 100 ms and the clip repeats.
class FrameAnimation : public QObject {
  Q_OBJECT

 public:
  static constexpr int kFrameWidth = 272;
  static constexpr int kFrameHeight = 60;
  static constexpr int kFrameIntervalMs = 100;
  static constexpr const char* kResourcePath = ":/AVI/INTERNET";

  explicit FrameAnimation(QLabel* screen);

  int frameCount() const { return static_cast<int>(frames_.size()); }
  int currentFrame() const { return current_; }
  const QPixmap& frame(int index) const { return frames_.at(index); }
  void start();
  void stop();

 private:
  void showNext();

  QLabel* screen_;
  QVector<QPixmap> frames_;
  QTimer timer_;
  int current_ = 0;
};

}  // namespace td
