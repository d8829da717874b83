#pragma once

#include <QString>

class QDialog;
class QWidget;

namespace td {

class HelpSystem;

// Names the program in the task bar and captions the standard error box.
inline constexpr const char* kApplicationTitle = "Tandrel Key Configuration";

// The modal boxes of the program, behind an interface so that tests answer them instead of a
// person and never block.
class Dialogs {
 public:
  enum class Kind { Information, Error };

  virtual ~Dialogs() = default;
  // A plain box: the caption, the text and an OK button, no icon.
  virtual void showMessage(const QString& caption, const QString& text) = 0;
  // The standard error box: the application title as caption, an error icon and OK.
  virtual void showError(const QString& text) = 0;
  // OK and Help; Help opens the help context and leaves the box open.
  virtual void showWithHelp(Kind kind, const QString& text, int helpContext) = 0;
  // Shows the dialog modally and returns its result (QDialog::Accepted or Rejected).
  virtual int runModal(QDialog& dialog) = 0;
};

// The boxes as real modal windows over the main window.
class QtDialogs : public Dialogs {
 public:
  QtDialogs(QWidget* parent, HelpSystem& help) : parent_(parent), help_(help) {}
  void setParent(QWidget* parent) { parent_ = parent; }

  void showMessage(const QString& caption, const QString& text) override;
  void showError(const QString& text) override;
  void showWithHelp(Kind kind, const QString& text, int helpContext) override;
  int runModal(QDialog& dialog) override;

 private:
  QWidget* parent_;
  HelpSystem& help_;
};

}  // namespace td
