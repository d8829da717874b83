/*
 * Gives Qt's accessibility layer its own interfaces for three widget classes through one factory,
 * which is installed once and chooses by class name. A ColumnList becomes a read-only list whose
 * rows are ListRow objects, made only when first asked for and then kept per index. Each row reads
 * its name, mark, focus and place from the list on every call. The main window also reports busy,
 * and the check window reports as an alert named after its message.
 */
#include "app/accessible_interfaces.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <vector>

#include "app/check_window.h"
#include "app/column_list.h"
#include "app/main_window.h"

namespace td {
namespace {

// One row of a ColumnList. It offers no action: the marks are the key's, not the user's.
class ListRow : public QAccessibleInterface {
 public:
  ListRow(ColumnList* list, int row) : list_(list), row_(row) {}

  // The QPointer turns null when the list is deleted, and the index is checked against the current
  // count, so a row whose item was removed reports invalid instead of reading an item that is
  // gone.
  bool isValid() const override { return list_ && row_ < list_->count(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return list_ ? list_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(list_.data());
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }

  QString text(QAccessible::Text kind) const override {
    if (!isValid()) return QString();
    if (kind == QAccessible::Name) return list_->accessibleRowName(row_);
    return QString();
  }
  void setText(QAccessible::Text, const QString&) override {}

  QRect rect() const override {
    if (!isValid()) return QRect();
    // visualItemRect is in viewport coordinates, and the viewport's screen origin is added to it;
    // a row at (0, 40) in a viewport whose corner is at (300, 200) on screen gives (300, 240).
    QRect shown = list_->visualItemRect(list_->item(row_));
    shown.translate(list_->viewport()->mapToGlobal(QPoint(0, 0)));
    return shown;
  }

  QAccessible::Role role() const override { return QAccessible::ListItem; }

  QAccessible::State state() const override {
    QAccessible::State state;
    if (!isValid()) {
      state.invalid = true;
      return state;
    }
    state.checkable = true;
    state.checked = list_->marked(row_);
    state.readOnly = true;
    state.focusable = true;
    // Only one row can be focused: the current row, and only while the list itself has the focus.
    state.focused = list_->hasFocus() && list_->currentRow() == row_;
    state.disabled = !list_->isEnabled();
    state.invisible = !list_->isVisible();
    return state;
  }

 private:
  QPointer<ColumnList> list_;
  int row_;
};

// The list and its rows. The rows are made when first asked for and kept by Qt's cache of
// interfaces, which deletes them when the program ends; rows of a list that is gone answer
// as invalid.
class ColumnListInterface : public QAccessibleWidget {
 public:
  explicit ColumnListInterface(ColumnList* list) : QAccessibleWidget(list, QAccessible::List) {}

  int childCount() const override { return list()->count(); }

  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= childCount()) return nullptr;
    // The cache grows with null slots, so asking for row 3 first leaves rows 0 to 2 empty until
    // they are asked for.
    if (rows_.size() <= static_cast<std::size_t>(index)) rows_.resize(index + 1, nullptr);
    ListRow*& row = rows_[static_cast<std::size_t>(index)];
    // A row is made and registered only once per index, so repeated requests return the same
    // pointer.
    if (!row) {
      row = new ListRow(list(), index);
      QAccessible::registerAccessibleInterface(row);
    }
    return row;
  }

  // Only rows already made can match, so a row never asked for gives -1.
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (std::size_t index = 0; index < rows_.size(); ++index) {
      if (rows_[index] == child) return static_cast<int>(index);
    }
    return -1;
  }

  QAccessibleInterface* childAt(int x, int y) const override {
    // Qt passes screen coordinates; a point outside every item gives no index, and so no child.
    const QPoint point = list()->viewport()->mapFromGlobal(QPoint(x, y));
    const QModelIndex index = list()->indexAt(point);
    return index.isValid() ? child(index.row()) : nullptr;
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    return state;
  }

 private:
  ColumnList* list() const { return static_cast<ColumnList*>(widget()); }

  // This is mutable because child() is const but fills the cache.
  mutable std::vector<ListRow*> rows_;
};

// The main window, busy while a call runs.
class MainWindowInterface : public QAccessibleWidget {
 public:
  explicit MainWindowInterface(TForm1* window) : QAccessibleWidget(window, QAccessible::Window) {}

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.busy = static_cast<TForm1*>(widget())->busy();
    return state;
  }
};

// The check window as an alert named after what it says, as a message box is.
class CheckWindowInterface : public QAccessibleWidget {
 public:
  explicit CheckWindowInterface(TInternetCheck* window)
      : QAccessibleWidget(window, QAccessible::AlertMessage) {}

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name) return static_cast<TInternetCheck*>(widget())->message();
    return QAccessibleWidget::text(kind);
  }
};

// The names are the namespace-qualified class names. Any other class gets null, which leaves it to
// Qt's default interface.
QAccessibleInterface* interfaceFor(const QString& className, QObject* object) {
  if (className == QLatin1String("td::ColumnList")) {
    return new ColumnListInterface(static_cast<ColumnList*>(object));
  }
  if (className == QLatin1String("td::TForm1")) {
    return new MainWindowInterface(static_cast<TForm1*>(object));
  }
  if (className == QLatin1String("td::TInternetCheck")) {
    return new CheckWindowInterface(static_cast<TInternetCheck*>(object));
  }
  return nullptr;
}

}  // namespace

void installAccessibleInterfaces() {
  // The static local's initializer runs only once, so calling this again does not install the
  // factory a second time.
  static const bool installed = [] {
    QAccessible::installFactory(interfaceFor);
    return true;
  }();
  (void)installed;
}

}  // namespace td
