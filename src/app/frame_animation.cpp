/*
 * Cuts the resource strip into frames once and shows the first at once. A timer owned by the
 * object then steps through the rest; the label is the object's QObject parent.
 */
#include "app/frame_animation.h"

#include <QLabel>

// Resources of a static library must be registered by name before first use.
static void registerAnimationResource() {
  Q_INIT_RESOURCE(internet_animation);
}

namespace td {

FrameAnimation::FrameAnimation(QLabel* screen) : QObject(screen), screen_(screen) {
  registerAnimationResource();
  const QImage strip(QString::fromLatin1(kResourcePath));
  // Only whole frames are taken: a strip 150 px tall gives two frames and drops its last 30 px.
  for (int top = 0; top + kFrameHeight <= strip.height(); top += kFrameHeight) {
    frames_.append(QPixmap::fromImage(strip.copy(0, top, kFrameWidth, kFrameHeight)));
  }
  timer_.setInterval(kFrameIntervalMs);
  connect(&timer_, &QTimer::timeout, this, &FrameAnimation::showNext);
  if (!frames_.isEmpty()) screen_->setPixmap(frames_.front());
}

void FrameAnimation::start() {
  if (!frames_.isEmpty()) timer_.start();
}

void FrameAnimation::stop() {
  timer_.stop();
}

void FrameAnimation::showNext() {
  // Wraps to frame 0 after the last. start() runs the timer only when frames exist, so the modulo
  // never divides by zero.
  current_ = (current_ + 1) % frameCount();
  screen_->setPixmap(frames_.at(current_));
}

}  // namespace td
