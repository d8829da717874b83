#pragma once

#include <QDialog>
#include <QString>

class QTextEdit;

namespace td {

// The About box: its caption and text come from the version information of an executable,
// normally the running one.
class TVersionAwareAbout : public QDialog {
  Q_OBJECT

 public:
  TVersionAwareAbout(QWidget* owner, const QString& executablePath);

  QTextEdit* reVersionInfo() const { return text_; }

 private:
  QTextEdit* text_;
};

}  // namespace td
