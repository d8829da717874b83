#include "app/check_window.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "app/frame_animation.h"
#include "app/ui_font.h"

namespace td {

TInternetCheck::TInternetCheck(QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("InternetCheck"));
  setFixedSize(337, 130);
  auto* frame = new QFrame(this);
  frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  frame->setLineWidth(2);
  frame->setGeometry(0, 0, 337, 130);

  auto* screen = new QLabel(frame);
  screen->setObjectName(QStringLiteral("Animate1"));
  screen->setGeometry((337 - FrameAnimation::kFrameWidth) / 2, 12, FrameAnimation::kFrameWidth,
                      FrameAnimation::kFrameHeight);
  animation_ = new FrameAnimation(screen);

  msgLabel_ = new QLabel(QString::fromLatin1(kCheckingText), frame);
  msgLabel_->setObjectName(QStringLiteral("MsgLabel"));
  msgLabel_->setFont(uiFont(11, true));
  msgLabel_->setStyleSheet(QStringLiteral("color: red"));
  msgLabel_->setAlignment(Qt::AlignCenter);
  msgLabel_->setGeometry(8, 84, 321, 24);

  if (const QScreen* primary = QGuiApplication::primaryScreen()) {
    move(primary->availableGeometry().center() - rect().center());
  }
  animation_->start();
}

void TInternetCheck::showVerdict(bool passed) {
  msgLabel_->setText(QString::fromLatin1(passed ? kConfirmedText : kUnavailableText));
  repaint();
}

}  // namespace td
