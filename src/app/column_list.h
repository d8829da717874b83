#pragma once

#include <QIcon>
#include <QListWidget>

namespace td {

// A read-only list of a fixed number of rows that run top to bottom through a fixed number
// of columns sharing the list's width and height, so every row is in view without
// scrolling. Every row shows a picture of the same size, its mark or a blank one, so marked
// and unmarked captions line up. A caption too wide for its column is cut short on screen
// and shows whole as the row's tooltip.
class ColumnList : public QListWidget {
  Q_OBJECT

 public:
  ColumnList(int rows, int columns, const QIcon& mark, QWidget* parent = nullptr);

  // The row's mark is also kept as its Qt::UserRole data.
  void setRow(int row, const QString& caption, bool marked);
  // The width of a list whose columns show each of the captions whole.
  int widthFor(const QStringList& captions) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  int rowsPerColumn() const { return (count() + columns_ - 1) / columns_; }
  // The column width that shows the caption whole beside the mark.
  int columnWidthFor(const QString& caption) const;
  void fitGrid();
  void updateToolTip(QListWidgetItem* item);

  int columns_;
  QIcon mark_;
  QIcon blank_;
};

}  // namespace td
