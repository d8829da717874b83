#pragma once

#include <QDialog>

#include "app/proxy_settings.h"
#include "app/system_proxy.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace td {

// The modal "Proxy Server Settings" dialog. It keeps what the user typed for the whole run;
// the owner reads it through settings() after OK. Its top line says which proxy is in use
// and where it came from; "Remember these settings" and "Forget" are carried out by the
// owner, which tells the dialog what came of them.
class TProxyDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TProxyDlg(QWidget* owner);

  ProxySettings settings() const;
  // Fills the controls, as remembered settings do at start-up.
  void setSettings(const ProxySettings& settings);
  // The system's proxy found by the last lookup, for the top line.
  void setSystemProxy(const SystemProxy& proxy);
  // Whether settings are remembered now: "Forget" is offered only then.
  void setRemembered(bool remembered);
  // What the last remember, forget or load came to; empty hides the note.
  void setMemoryNote(const QString& note);

  QCheckBox* UseProxyServerCheckBox() const { return useProxy_; }
  QLineEdit* ProxyNameLabeledEdit() const { return name_; }
  QLineEdit* ProxyPortLabeledEdit() const { return port_; }
  QCheckBox* AuthCheckBox() const { return auth_; }
  QLineEdit* ProxyUserNameLabeledEdit() const { return userName_; }
  QLineEdit* ProxyPasswordLabeledEdit() const { return password_; }
  QPushButton* OKBtn() const { return ok_; }
  QPushButton* CancelBtn() const { return cancel_; }
  QLabel* SourceLabel() const { return source_; }
  QCheckBox* RememberCheckBox() const { return remember_; }
  QPushButton* ForgetBtn() const { return forget_; }
  QLabel* MemoryNoteLabel() const { return memoryNote_; }

 signals:
  void forgetRequested();

 protected:
  // Each opening starts at the first field, so Enter cannot confirm the dialog unseen.
  void showEvent(QShowEvent* event) override;

 private:
  void applyControlStates();
  void fitSize();

  QCheckBox* useProxy_;
  QLineEdit* name_;
  QLineEdit* port_;
  QCheckBox* auth_;
  QLineEdit* userName_;
  QLineEdit* password_;
  QPushButton* ok_;
  QPushButton* cancel_;
  QLabel* source_;
  QCheckBox* remember_;
  QPushButton* forget_;
  QLabel* memoryNote_;
  SystemProxy systemProxy_;
  bool systemProxyKnown_ = false;
};

}  // namespace td
