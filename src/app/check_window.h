#pragma once

#include <QWidget>

class QLabel;

namespace td {

class FrameAnimation;

// The small borderless window that plays the Internet animation during the reachability
// check and then states the verdict. It never takes the keyboard focus, so typing in the
// main window goes on while it shows.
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

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* msgLabel_;
  FrameAnimation* animation_;
};

}  // namespace td
