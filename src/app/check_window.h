#pragma once

#include <QWidget>

class QLabel;

namespace td {

class FrameAnimation;

// The small borderless window that plays the Internet animation during the reachability
// check and then states the verdict. It never takes the keyboard focus, so typing in the
// main window goes on while it shows; assistive tools meet it as an alert named after its
// message, and hear it when it shows and when its verdict comes.
class TInternetCheck : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kCheckingText = "Checking for Internet access .....";
  static constexpr const char* kConfirmedText = "Internet Access Confirmed!";
  static constexpr const char* kUnavailableText = "Internet Access Unavailable!";

  explicit TInternetCheck(QWidget* owner);

  void showVerdict(bool passed);
  // The message as read aloud: the label's text without its trailing dots.
  QString message() const;
  QLabel* MsgLabel() const { return msgLabel_; }
  FrameAnimation* Animate1() const { return animation_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void applyMessageColour();
  void announce();

  QLabel* msgLabel_;
  FrameAnimation* animation_;
};

}  // namespace td
