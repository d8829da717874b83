#pragma once

#include <QObject>

class QWidget;

namespace td {

class HelpSystem;

// The property that names a widget's help context; a widget without one takes its parent's.
inline constexpr const char* kHelpContextProperty = "helpContext";

// Makes F1 open the help at the context of the widget that has the keyboard focus (or of
// the active window): the nearest of it and its parents that names one, across windows, so
// a box without its own context shows its owner's. Without any, the contents open.
// Watches the whole application while it lives.
class HelpKey : public QObject {
  Q_OBJECT

 public:
  HelpKey(HelpSystem& help, QObject* parent = nullptr);

  // The context F1 would open for the widget: 0 for the contents.
  static int contextFor(const QWidget* widget);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  HelpSystem& help_;
};

}  // namespace td
