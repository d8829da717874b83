#include "app/about_box.h"

#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>

#include "app/about_content.h"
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
  setFixedSize(267, 348);
  // A window does not take its owner's font by itself.
  if (owner) setFont(owner->font());

  auto* logo = new QLabel(this);
  logo->setGeometry((267 - 195) / 2, 8, 195, 148);
  logo->setScaledContents(true);
  logo->setAttribute(Qt::WA_TranslucentBackground);
  logo->setPixmap(drawLogo());
  logo->setAccessibleName(QStringLiteral("Product logo"));

  text_ = new QTextEdit(this);
  text_->setObjectName(QStringLiteral("reVersionInfo"));
  text_->setGeometry(9, 162, 249, 145);
  text_->setReadOnly(true);
  text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  text_->setFocusPolicy(Qt::NoFocus);
  text_->viewport()->setCursor(Qt::ArrowCursor);
  text_->setTabChangesFocus(false);
  text_->setAcceptRichText(false);
  QPalette palette = text_->palette();
  palette.setColor(QPalette::Base, this->palette().color(QPalette::Window));
  text_->setPalette(palette);
  text_->setAccessibleName(QStringLiteral("Version information"));

  auto* ok = new QPushButton(QStringLiteral("&OK"), this);
  ok->setDefault(true);
  ok->setGeometry((267 - 75) / 2, 314, 75, 25);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  const AboutContent content =
      aboutContent(readVersionRecord(QFile::encodeName(executablePath).toStdString()));
  setWindowTitle(content.caption);
  text_->setPlainText(content.lines.join(QLatin1Char('\n')));

  if (const QScreen* primary = QGuiApplication::primaryScreen()) {
    move(primary->availableGeometry().center() - rect().center());
  }
}

}  // namespace td
