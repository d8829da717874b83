#pragma once

#include <QListWidget>

namespace td {

// A read-only list of a fixed number of rows that run top to bottom through a fixed number
// of columns sharing the list's width and height, so every row is in view without
// scrolling. A marked row shows a tick before its caption, drawn at paint time so it stays
// sharp at any scale; marked and unmarked captions line up. A caption too wide for its
// column is cut short on screen and shows whole as the row's tooltip.
//
// For assistive tools every row is a checkable, read-only list item whose checked state is
// its mark; nothing the user does there changes a mark. Each change of a caption or a mark
// is told once, by a name-change or a state-change event.
class ColumnList : public QListWidget {
  Q_OBJECT

 public:
  ColumnList(int rows, int columns, QWidget* parent = nullptr);

  // The one way rows change. The row's mark is also kept as its Qt::UserRole data.
  void setRow(int row, const QString& caption, bool marked);
  bool marked(int row) const;
  // What a screen reader calls the row: its caption, or "no feature" for a row that holds
  // none (an empty caption, or one of the placeholders "undefined" and "...").
  QString accessibleRowName(int row) const;
  // The width of a list whose columns show each of the captions whole.
  int widthFor(const QStringList& captions) const;
  // The height that shows every row at the list's font.
  int heightForRows() const;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  int rowsPerColumn() const { return (count() + columns_ - 1) / columns_; }
  int markSize() const;
  // The column width that shows the caption whole beside the mark.
  int columnWidthFor(const QString& caption) const;
  void fitGrid();
  void updateToolTip(QListWidgetItem* item);

  int columns_;
};

}  // namespace td
