#include "app/proxy_dialog.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/help_key.h"
#include "app/help_system.h"
#include "app/ui_font.h"

namespace td {
namespace {

QLineEdit* addLabeledEdit(QGridLayout* grid, int row, const char* label, const char* name) {
  auto* edit = new QLineEdit;
  edit->setObjectName(QString::fromLatin1(name));
  // The caption's mnemonic moves the focus to its edit; a screen reader names the edit after
  // it.
  auto* caption = new QLabel(QString::fromLatin1(label));
  caption->setBuddy(edit);
  grid->addWidget(caption, row, 0);
  grid->addWidget(edit, row, 1);
  return edit;
}

}  // namespace

TProxyDlg::TProxyDlg(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("ProxyDlg"));
  setWindowTitle(QStringLiteral("Proxy Server Settings"));
  setFont(owner ? owner->font() : uiFont(11));
  setProperty(kHelpContextProperty, kHelpContextProxy);

  auto* bevel = new QFrame;
  bevel->setFrameStyle(QFrame::Box | QFrame::Sunken);
  auto* grid = new QGridLayout(bevel);
  useProxy_ = new QCheckBox(QStringLiteral("&Use Proxy Server"));
  useProxy_->setObjectName(QStringLiteral("UseProxyServerCheckBox"));
  grid->addWidget(useProxy_, 0, 0, 1, 2);
  name_ = addLabeledEdit(grid, 1, "Proxy Server &Name", "ProxyNameLabeledEdit");
  port_ = addLabeledEdit(grid, 2, "Proxy Server &Port", "ProxyPortLabeledEdit");
  auth_ = new QCheckBox(QStringLiteral("Use &Authorization"));
  auth_->setObjectName(QStringLiteral("AuthCheckBox"));
  grid->addWidget(auth_, 3, 0, 1, 2);
  userName_ = addLabeledEdit(grid, 4, "Proxy U&ser Name", "ProxyUserNameLabeledEdit");
  password_ = addLabeledEdit(grid, 5, "Proxy Pass&word", "ProxyPasswordLabeledEdit");
  password_->setEchoMode(QLineEdit::Password);
  password_->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));  // "*"

  ok_ = new QPushButton(QStringLiteral("&OK"));
  ok_->setDefault(true);
  cancel_ = new QPushButton(QStringLiteral("&Cancel"));
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);  // Escape rejects as well
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addWidget(bevel);
  layout->addLayout(buttons);

  setTabOrder(useProxy_, name_);
  setTabOrder(name_, port_);
  setTabOrder(port_, auth_);
  setTabOrder(auth_, userName_);
  setTabOrder(userName_, password_);
  setTabOrder(password_, ok_);
  setTabOrder(ok_, cancel_);

  // The rules apply when the user clicks, as they do for a person; a tick set by code alone
  // changes nothing else.
  connect(useProxy_, &QCheckBox::clicked, this, &TProxyDlg::applyControlStates);
  connect(auth_, &QCheckBox::clicked, this, &TProxyDlg::applyControlStates);
  applyControlStates();
  // The design's size at the default font; larger fonts make it grow.
  setFixedSize(QSize(315, 223).expandedTo(minimumSizeHint()));
}

void TProxyDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  useProxy_->setFocus();
}

void TProxyDlg::applyControlStates() {
  const ProxyControlStates states = proxyControlStates(useProxy_->isChecked(), auth_->isChecked());
  name_->setEnabled(states.nameAndPort);
  port_->setEnabled(states.nameAndPort);
  auth_->setEnabled(states.authorization);
  userName_->setEnabled(states.credentials);
  password_->setEnabled(states.credentials);
}

ProxySettings TProxyDlg::settings() const {
  return {useProxy_->isChecked(), name_->text(),     port_->text(),
          auth_->isChecked(),     userName_->text(), password_->text()};
}

}  // namespace td
