#include "app/check_window.h"

#include <qdrawutil.h>

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>

#include "app/frame_animation.h"
#include "app/ui_font.h"

namespace td {
namespace {

constexpr int kWidth = 337;
constexpr int kHeight = 130;
constexpr int kBevelWidth = 2;
constexpr int kBorderWidth = 2;

}  // namespace

TInternetCheck::TInternetCheck(QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus) {
  setObjectName(QStringLiteral("InternetCheck"));
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFixedSize(kWidth, kHeight);
  // Not shown (the window has no frame), but named for the task switcher and screen readers.
  setWindowTitle(QStringLiteral("Internet check"));

  auto* screen = new QLabel(this);
  screen->setObjectName(QStringLiteral("Animate1"));
  screen->setGeometry((kWidth - FrameAnimation::kFrameWidth) / 2, 12, FrameAnimation::kFrameWidth,
                      FrameAnimation::kFrameHeight);
  animation_ = new FrameAnimation(screen);

  msgLabel_ = new QLabel(QString::fromLatin1(kCheckingText), this);
  msgLabel_->setObjectName(QStringLiteral("MsgLabel"));
  msgLabel_->setFont(uiFont(11, true));
  msgLabel_->setStyleSheet(QStringLiteral("color: red"));
  msgLabel_->setAlignment(Qt::AlignCenter);
  msgLabel_->setGeometry(8, 84, kWidth - 16, 24);

  if (const QScreen* primary = QGuiApplication::primaryScreen()) {
    move(primary->availableGeometry().center() - rect().center());
  }
  animation_->start();
}

void TInternetCheck::showVerdict(bool passed) {
  msgLabel_->setText(QString::fromLatin1(passed ? kConfirmedText : kUnavailableText));
}

void TInternetCheck::paintEvent(QPaintEvent*) {
  // A lowered outer and a lowered inner bevel with a border between them. The outer bevel's
  // light edges are drawn in a mid tone, not white, so the window's edge stays visible over
  // the white lists behind it.
  QPainter painter(this);
  QPalette outer = palette();
  outer.setColor(QPalette::Light, palette().color(QPalette::Mid));
  qDrawShadePanel(&painter, rect(), outer, true, kBevelWidth);
  const int inset = kBevelWidth + kBorderWidth;
  qDrawShadePanel(&painter, rect().adjusted(inset, inset, -inset, -inset), palette(), true,
                  kBevelWidth);
}

}  // namespace td
