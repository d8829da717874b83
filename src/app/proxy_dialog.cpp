/*
 * Builds the proxy settings dialog and keeps its controls in line with its two ticks. The
 * constructor lays out the source line at the top, a framed grid of ticks and labelled edits, and
 * the OK and Cancel row. setSettings, setSystemProxy and the user's clicks on the proxy or
 * authorization tick all end in applyControlStates. That method enables the fields through
 * proxyControlStates, rewrites the source line and then calls fitSize. The Forget button only
 * emits forgetRequested: the owner forgets the settings and reports the outcome through
 * setRemembered and setMemoryNote.
 */
#include "app/proxy_dialog.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/help_key.h"
#include "app/help_system.h"
#include "app/ui_font.h"

namespace td {
namespace {

// Puts a new caption in column 0 and a new edit in column 1 of the given row. The object name lets
// callers find the edit by name.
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
  // With an owner the dialog takes the owner's font; without one it falls back to uiFont(11).
  setFont(owner ? owner->font() : uiFont(11));
  setProperty(kHelpContextProperty, kHelpContextProxy);

  auto* bevel = new QFrame;
  bevel->setFrameStyle(QFrame::Box | QFrame::Sunken);
  auto* grid = new QGridLayout(bevel);
  useProxy_ = new QCheckBox(QStringLiteral("&Use Proxy Server"));
  useProxy_->setObjectName(QStringLiteral("UseProxyServerCheckBox"));
  // The tick spans both columns, so it lines up with the captions and the edits below it.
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
  remember_ = new QCheckBox(QStringLiteral("&Remember these settings"));
  remember_->setObjectName(QStringLiteral("RememberCheckBox"));
  forget_ = new QPushButton(QStringLiteral("&Forget"));
  forget_->setObjectName(QStringLiteral("ForgetBtn"));
  forget_->setToolTip(QStringLiteral("Remove the remembered settings and password"));
  // Stays disabled until the owner reports through setRemembered that settings are stored.
  forget_->setEnabled(false);
  // Clicking only passes the request on; the dialog clears nothing itself.
  connect(forget_, &QPushButton::clicked, this, &TProxyDlg::forgetRequested);
  grid->addWidget(remember_, 6, 0);
  grid->addWidget(forget_, 6, 1, Qt::AlignRight);
  memoryNote_ = new QLabel;
  memoryNote_->setObjectName(QStringLiteral("MemoryNoteLabel"));
  memoryNote_->setWordWrap(true);
  // Hidden until setMemoryNote is given a non-empty text.
  memoryNote_->hide();
  grid->addWidget(memoryNote_, 7, 0, 1, 2);

  // This text stays until applyControlStates rewrites it, which happens at the end of this
  // constructor and after every later change.
  source_ = new QLabel(QStringLiteral("System proxy: not looked up yet"));
  source_->setObjectName(QStringLiteral("SourceLabel"));

  ok_ = new QPushButton(QStringLiteral("&OK"));
  // As the default button, OK is what Enter triggers in the edits.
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
  layout->addWidget(source_);
  layout->addWidget(bevel);
  layout->addLayout(buttons);

  // Tab goes down the rows in the order they appear, then to OK and Cancel.
  setTabOrder(useProxy_, name_);
  setTabOrder(name_, port_);
  setTabOrder(port_, auth_);
  setTabOrder(auth_, userName_);
  setTabOrder(userName_, password_);
  setTabOrder(password_, remember_);
  setTabOrder(remember_, forget_);
  setTabOrder(forget_, ok_);
  setTabOrder(ok_, cancel_);

  // The rules apply when the user clicks, as they do for a person; a tick set by code alone
  // changes nothing else.
  connect(useProxy_, &QCheckBox::clicked, this, &TProxyDlg::applyControlStates);
  connect(auth_, &QCheckBox::clicked, this, &TProxyDlg::applyControlStates);
  // Runs once so that the unticked start greys out the name, port and credentials and sizes the
  // dialog.
  applyControlStates();
}

// Fixes the size to at least 315 by 223 and never below the layout's minimum. While the note
// shows, the height grows to what the layout needs at that width, because a word-wrapped label's
// height depends on its width.
void TProxyDlg::fitSize() {
  // The design's size at the default font; larger fonts and longer lines make it grow.
  QSize size = QSize(315, 223).expandedTo(minimumSizeHint());
  if (!memoryNote_->isHidden()) {
    size.setHeight(std::max(size.height(), layout()->totalHeightForWidth(size.width())));
  }
  setFixedSize(size);
}

void TProxyDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  useProxy_->setFocus();
}

void TProxyDlg::applyControlStates() {
  // Example: proxy ticked and authorization unticked give nameAndPort and authorization true and
  // credentials false, so user name and password are greyed out.
  const ProxyControlStates states = proxyControlStates(useProxy_->isChecked(), auth_->isChecked());
  name_->setEnabled(states.nameAndPort);
  port_->setEnabled(states.nameAndPort);
  auth_->setEnabled(states.authorization);
  userName_->setEnabled(states.credentials);
  password_->setEnabled(states.credentials);
  // Before any lookup the system's proxy is unknown, so the line only says whether the typed proxy
  // is used.
  if (!systemProxyKnown_) {
    source_->setText(useProxy_->isChecked() ? QStringLiteral("The proxy typed below is in use.")
                                            : QStringLiteral("System proxy: not looked up yet"));
  } else {
    source_->setText(useProxy_->isChecked() ? typedProxyLine(systemProxy_)
                                            : systemProxyLine(systemProxy_));
  }
  // The source line may have one line of text or two, so the size is worked out again.
  fitSize();
}

void TProxyDlg::setSettings(const ProxySettings& settings) {
  // setChecked does not emit clicked, so the control states are brought up to date only by the
  // call at the end.
  useProxy_->setChecked(settings.useProxy);
  name_->setText(settings.name);
  port_->setText(settings.portText);
  auth_->setChecked(settings.useAuthorization);
  userName_->setText(settings.userName);
  password_->setText(settings.password);
  remember_->setChecked(settings.remember);
  applyControlStates();
}

void TProxyDlg::setSystemProxy(const SystemProxy& proxy) {
  systemProxy_ = proxy;
  systemProxyKnown_ = true;
  applyControlStates();
}

void TProxyDlg::setRemembered(bool remembered) {
  forget_->setEnabled(remembered);
}

void TProxyDlg::setMemoryNote(const QString& note) {
  memoryNote_->setText(note);
  // An empty note hides the label, and fitSize then works out the size again without it.
  memoryNote_->setVisible(!note.isEmpty());
  fitSize();
}

ProxySettings TProxyDlg::settings() const {
  // Texts come back as typed, blanks included; reading the port as a number is left to
  // parseProxyPort.
  return {useProxy_->isChecked(), name_->text(),     port_->text(),         auth_->isChecked(),
          userName_->text(),      password_->text(), remember_->isChecked()};
}

}  // namespace td
