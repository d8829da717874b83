#include "app/column_list.h"

#include <QPixmap>
#include <QResizeEvent>
#include <QStyledItemDelegate>
#include <algorithm>

namespace td {
namespace {

constexpr int kMarkSize = 12;
// Room around the picture and the text inside one cell, more than the styles take.
constexpr int kCellPadding = 18;

QIcon blankImage() {
  QPixmap pixmap(kMarkSize, kMarkSize);
  pixmap.fill(Qt::transparent);
  return QIcon(pixmap);
}

// A caption in a right-to-left script (Arabic, Hebrew) is laid out right to left, so that it
// reads in its own direction; its mark stays on the left and its text starts beside it, as in
// every other row, so the columns stay even.
class CaptionDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    if (!option->text.isRightToLeft()) return;
    option->direction = Qt::RightToLeft;
    // Under right-to-left, "right" puts the picture on the left.
    option->decorationPosition = QStyleOptionViewItem::Right;
    option->displayAlignment = Qt::AlignAbsolute | Qt::AlignLeft | Qt::AlignVCenter;
  }
};

}  // namespace

ColumnList::ColumnList(int rows, int columns, const QIcon& mark, QWidget* parent)
    : QListWidget(parent), columns_(columns), mark_(mark), blank_(blankImage()) {
  setViewMode(QListView::ListMode);
  setFlow(QListView::TopToBottom);
  setWrapping(true);
  setResizeMode(QListView::Adjust);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::NoSelection);
  setIconSize(QSize(kMarkSize, kMarkSize));
  setUniformItemSizes(true);
  setTextElideMode(Qt::ElideRight);
  setItemDelegate(new CaptionDelegate(this));
  for (int row = 0; row < rows; ++row) {
    auto* item = new QListWidgetItem(blank_, QString(), this);
    item->setData(Qt::UserRole, false);
  }
}

void ColumnList::setRow(int row, const QString& caption, bool marked) {
  QListWidgetItem* it = item(row);
  it->setText(caption);
  it->setIcon(marked ? mark_ : blank_);
  it->setData(Qt::UserRole, marked);
  // Read aloud: the caption, and whether the row is marked.
  it->setData(Qt::AccessibleTextRole, marked ? caption + QStringLiteral(", checked") : caption);
  updateToolTip(it);
}

int ColumnList::columnWidthFor(const QString& caption) const {
  return kMarkSize + kCellPadding + fontMetrics().horizontalAdvance(caption);
}

int ColumnList::widthFor(const QStringList& captions) const {
  int widest = 0;
  for (const QString& caption : captions) widest = std::max(widest, columnWidthFor(caption));
  return columns_ * widest + 2 * frameWidth();
}

void ColumnList::resizeEvent(QResizeEvent* event) {
  QListWidget::resizeEvent(event);
  fitGrid();
}

void ColumnList::fitGrid() {
  const QSize room = viewport()->size();
  const QSize grid(room.width() / columns_, room.height() / std::max(1, rowsPerColumn()));
  if (grid == gridSize() || grid.isEmpty()) return;
  setGridSize(grid);
  for (int row = 0; row < count(); ++row) updateToolTip(item(row));
}

void ColumnList::updateToolTip(QListWidgetItem* it) {
  const bool cut = gridSize().isValid() && columnWidthFor(it->text()) > gridSize().width();
  it->setToolTip(cut ? it->text() : QString());
}

}  // namespace td
