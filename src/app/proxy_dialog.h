#pragma once

#include <QDialog>

#include "app/proxy_settings.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace td {

// The modal "Proxy Server Settings" dialog. It keeps what the user typed for the whole run;
// the owner reads it through settings() after OK.
class TProxyDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TProxyDlg(QWidget* owner);

  ProxySettings settings() const;

  QCheckBox* UseProxyServerCheckBox() const { return useProxy_; }
  QLineEdit* ProxyNameLabeledEdit() const { return name_; }
  QLineEdit* ProxyPortLabeledEdit() const { return port_; }
  QCheckBox* AuthCheckBox() const { return auth_; }
  QLineEdit* ProxyUserNameLabeledEdit() const { return userName_; }
  QLineEdit* ProxyPasswordLabeledEdit() const { return password_; }
  QPushButton* OKBtn() const { return ok_; }
  QPushButton* CancelBtn() const { return cancel_; }

 protected:
  // Each opening starts at the first field, so Enter cannot confirm the dialog unseen.
  void showEvent(QShowEvent* event) override;

 private:
  void applyControlStates();

  QCheckBox* useProxy_;
  QLineEdit* name_;
  QLineEdit* port_;
  QCheckBox* auth_;
  QLineEdit* userName_;
  QLineEdit* password_;
  QPushButton* ok_;
  QPushButton* cancel_;
};

}  // namespace td
