/*
 * Shows the program's modal boxes over the parent widget given at construction or by setParent.
 * Each call blocks in the box's own event loop until it is closed. The box with Help is built by
 * hand so that Help calls into the help system while the box stays open. It also carries its help
 * context as a property, so that F1 inside it opens the same topic.
 */
#include "app/dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "app/help_key.h"
#include "app/help_system.h"

namespace td {

void QtDialogs::showMessage(const QString& caption, const QString& text) {
  // NoIcon gives the plain box the interface promises; exec returns once OK or the window's close
  // button ends it.
  QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent_);
  box.exec();
}

void QtDialogs::showError(const QString& text) {
  QMessageBox box(QMessageBox::Critical, QString::fromLatin1(kApplicationTitle), text,
                  QMessageBox::Ok, parent_);
  box.exec();
}

void QtDialogs::showWithHelp(Kind kind, const QString& text, int helpContext) {
  // A message box closes on every button; this one must stay open while Help is used.
  QDialog box(parent_);
  // Captioned by kind, not by the application title as showError is.
  box.setWindowTitle(kind == Kind::Error ? QStringLiteral("Error") : QStringLiteral("Information"));
  auto* icon = new QLabel(&box);
  const auto standardIcon =
      kind == Kind::Error ? QStyle::SP_MessageBoxCritical : QStyle::SP_MessageBoxInformation;
  icon->setPixmap(box.style()->standardIcon(standardIcon).pixmap(32, 32));
  icon->setAlignment(Qt::AlignTop);
  auto* message = new QLabel(text, &box);
  // Plain text, so that markup characters in a message show literally.
  message->setTextFormat(Qt::PlainText);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
  // A HelpRole button emits neither accepted nor rejected, so clicking it leaves the box open;
  // only OK is wired to accept.
  QPushButton* helpButton = buttons->addButton(QStringLiteral("&Help"), QDialogButtonBox::HelpRole);
  // F1 pressed inside the box finds this context through HelpKey's walk up the parent widgets.
  box.setProperty(kHelpContextProperty, helpContext);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
  QObject::connect(helpButton, &QPushButton::clicked, &box,
                   [this, helpContext] { help_.showTopic(helpContext); });

  auto* row = new QHBoxLayout;
  row->addWidget(icon);
  row->addWidget(message, 1);
  // The layout built on &box becomes its top-level layout and takes the nested row.
  auto* layout = new QVBoxLayout(&box);
  layout->addLayout(row);
  layout->addWidget(buttons);
  box.exec();
}

int QtDialogs::runModal(QDialog& dialog) {
  return dialog.exec();
}

}  // namespace td
