#pragma once

#include <QWidget>

class QLabel;

namespace td {

class FrameAnimation;

// The small borderless window that plays the Internet animation during the reachability
// check and then states the verdict.
class TInternetCheck : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kCheckingText = "Checking for Internet access .....";
  static constexpr const char* kConfirmedText = "Internet Access Confirmed!";
  static constexpr const char* kUnavailableText = "Internet Access Unavailable!";

  explicit TInternetCheck(QWidget* owner);

  void showVerdict(bool passed);
  QLabel* MsgLabel() const { return msgLabel_; }
  FrameAnimation* Animate1() const { return animation_; }

 private:
  QLabel* msgLabel_;
  FrameAnimation* animation_;
};

}  // namespace td
