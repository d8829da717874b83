#include "app/check_window.h"

#include <qdrawutil.h>

#include <QAccessible>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include "app/colour_contrast.h"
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
  // Not shown (the window has no frame), but named for the task switcher.
  setWindowTitle(QStringLiteral("Internet check"));

  auto* screen = new QLabel(this);
  screen->setObjectName(QStringLiteral("Animate1"));
  screen->setFixedSize(FrameAnimation::kFrameWidth, FrameAnimation::kFrameHeight);
  animation_ = new FrameAnimation(screen);

  msgLabel_ = new QLabel(QString::fromLatin1(kCheckingText), this);
  msgLabel_->setObjectName(QStringLiteral("MsgLabel"));
  msgLabel_->setFont(uiFont(11, true));
  msgLabel_->setAlignment(Qt::AlignCenter);
  applyMessageColour();

  // The design's places at the default font; a larger desktop font makes the window grow.
  auto* layout = new QVBoxLayout(this);
  const int inset = 2 * kBevelWidth + kBorderWidth + 4;
  layout->setContentsMargins(inset, 12, inset, 8);
  layout->setSpacing(12);
  layout->addWidget(screen, 0, Qt::AlignHCenter);
  layout->addWidget(msgLabel_);
  layout->addStretch(1);
  setFixedSize(layout->totalMinimumSize().expandedTo(QSize(kWidth, kHeight)));

  if (const QScreen* primary = QGuiApplication::primaryScreen()) {
    move(primary->availableGeometry().center() - rect().center());
  }
  animation_->start();
}

void TInternetCheck::showVerdict(bool passed) {
  msgLabel_->setText(QString::fromLatin1(passed ? kConfirmedText : kUnavailableText));
  QAccessibleEvent renamed(this, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&renamed);
  announce();
}

QString TInternetCheck::message() const {
  QString text = msgLabel_->text();
  while (text.endsWith(QLatin1Char('.')) || text.endsWith(QLatin1Char(' '))) text.chop(1);
  return text;
}

void TInternetCheck::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  announce();
}

void TInternetCheck::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) applyMessageColour();
}

void TInternetCheck::applyMessageColour() {
  // Red, dark or light enough to read on the window's background in any palette.
  QPalette palette = msgLabel_->palette();
  palette.setColor(
      QPalette::WindowText,
      readableOn(QColor(Qt::red), this->palette().color(QPalette::Window), kTextContrast));
  msgLabel_->setPalette(palette);
}

void TInternetCheck::announce() {
  // As a message box does when it shows: screen readers speak an alert's name at once.
  QAccessibleEvent alert(this, QAccessible::Alert);
  QAccessible::updateAccessibility(&alert);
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
