#include "app/about_box.h"

#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QVBoxLayout>

#include "app/about_content.h"
#include "app/ui_font.h"
#include "app/version_info.h"

namespace td {
namespace {

// The product logo: a blue badge with a white "T".
QPixmap drawLogo() {
  QPixmap logo(195, 148);
  logo.fill(Qt::transparent);
  QPainter painter(&logo);
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient gradient(0, 0, 0, 148);
  gradient.setColorAt(0, QColor(40, 90, 170));
  gradient.setColorAt(1, QColor(10, 40, 100));
  painter.setBrush(gradient);
  painter.setPen(Qt::NoPen);
  painter.drawRoundedRect(QRectF(20, 8, 155, 132), 24, 24);
  painter.setBrush(Qt::white);
  painter.drawRect(QRectF(52, 30, 91, 20));
  painter.drawRect(QRectF(87, 30, 21, 88));
  return logo;
}

}  // namespace

TVersionAwareAbout::TVersionAwareAbout(QWidget* owner, const QString& executablePath)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("VersionAwareAbout"));
  // A window does not take its owner's font by itself.
  setFont(owner ? owner->font() : uiFont(11));

  auto* logo = new QLabel(this);
  logo->setFixedSize(195, 148);
  logo->setScaledContents(true);
  logo->setAttribute(Qt::WA_TranslucentBackground);
  logo->setPixmap(drawLogo());
  logo->setAccessibleName(QStringLiteral("Product logo"));

  text_ = new QTextEdit(this);
  text_->setObjectName(QStringLiteral("reVersionInfo"));
  text_->setMinimumSize(249, 145);
  text_->setReadOnly(true);
  text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Read-only, but it takes the focus, so a screen reader's user can move through the lines;
  // Tab moves on, as from any control that is not for typing.
  text_->setFocusPolicy(Qt::StrongFocus);
  text_->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
  text_->viewport()->setCursor(Qt::ArrowCursor);
  text_->setTabChangesFocus(true);
  text_->setAcceptRichText(false);
  QPalette palette = text_->palette();
  palette.setColor(QPalette::Base, this->palette().color(QPalette::Window));
  palette.setColor(QPalette::Text, this->palette().color(QPalette::WindowText));
  text_->setPalette(palette);
  text_->setAccessibleName(QStringLiteral("Version information"));

  auto* ok = new QPushButton(QStringLiteral("&OK"), this);
  ok->setDefault(true);
  ok->setMinimumWidth(75);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(9, 8, 9, 9);
  layout->addWidget(logo, 0, Qt::AlignHCenter);
  layout->addWidget(text_, 1);
  layout->addWidget(ok, 0, Qt::AlignHCenter);

  const AboutContent content =
      aboutContent(readVersionRecord(QFile::encodeName(executablePath).toStdString()));
  setWindowTitle(content.caption);
  text_->setPlainText(content.lines.join(QLatin1Char('\n')));
  // The design's size at the default font; larger fonts make it grow.
  setFixedSize(QSize(267, 348).expandedTo(minimumSizeHint()));

  if (const QScreen* primary = QGuiApplication::primaryScreen()) {
    move(primary->availableGeometry().center() - rect().center());
  }
}

}  // namespace td
