#include "app/column_list.h"

#include <QAccessible>
#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QStyledItemDelegate>
#include <algorithm>

#include "app/app_images.h"

namespace td {
namespace {

// Room around the picture and the text inside one cell, more than the styles take.
constexpr int kCellPadding = 18;

// Draws the rows: the caption as the style does, with room kept for the mark, and the mark
// itself as a vector tick in a colour that stands out from the list's background. The rows
// take no edits, so clicks and keys never reach a check box.
class RowDelegate : public QStyledItemDelegate {
 public:
  explicit RowDelegate(ColumnList* list) : QStyledItemDelegate(list), list_(list) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyledItemDelegate::paint(painter, option, index);
    if (!list_->marked(index.row())) return;
    QStyleOptionViewItem shown = option;
    initStyleOption(&shown, index);
    const QWidget* widget = option.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    const QRect box = style->subElementRect(QStyle::SE_ItemViewItemDecoration, &shown, widget);
    paintCheckMark(*painter, box, option.palette.color(QPalette::Base));
  }

 protected:
  // Every row keeps the mark's room, marked or not, so the captions line up. A caption in a
  // right-to-left script (Arabic, Hebrew) is laid out right to left, so that it reads in its
  // own direction; its mark stays on the left and its text starts beside it, as in every
  // other row, so the columns stay even.
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    option->features |= QStyleOptionViewItem::HasDecoration;
    option->decorationSize = list_->iconSize();
    option->icon = QIcon();
    if (!option->text.isRightToLeft()) return;
    option->direction = Qt::RightToLeft;
    // Under right-to-left, "right" puts the picture on the left.
    option->decorationPosition = QStyleOptionViewItem::Right;
    option->displayAlignment = Qt::AlignAbsolute | Qt::AlignLeft | Qt::AlignVCenter;
  }

  bool editorEvent(QEvent*, QAbstractItemModel*, const QStyleOptionViewItem&,
                   const QModelIndex&) override {
    return false;
  }

 private:
  ColumnList* list_;
};

bool holdsNoFeature(const QString& caption) {
  const QString trimmed = caption.trimmed();
  return trimmed.isEmpty() || trimmed == QLatin1String("undefined") ||
         trimmed == QLatin1String("...");
}

}  // namespace

ColumnList::ColumnList(int rows, int columns, QWidget* parent)
    : QListWidget(parent), columns_(columns) {
  setViewMode(QListView::ListMode);
  setFlow(QListView::TopToBottom);
  setWrapping(true);
  setResizeMode(QListView::Adjust);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::NoSelection);
  setItemDelegate(new RowDelegate(this));
  setIconSize(QSize(markSize(), markSize()));
  setUniformItemSizes(true);
  setTextElideMode(Qt::ElideRight);
  for (int row = 0; row < rows; ++row) {
    auto* item = new QListWidgetItem(QString(), this);
    // Enabled, so the arrow keys walk the rows; neither selectable nor checkable by the user.
    item->setFlags(Qt::ItemIsEnabled);
    item->setData(Qt::UserRole, false);
  }
}

void ColumnList::setRow(int row, const QString& caption, bool marked) {
  QListWidgetItem* it = item(row);
  const QString oldName = accessibleRowName(row);
  const bool wasMarked = this->marked(row);
  if (it->text() == caption && wasMarked == marked) return;
  {
    // The model would tell the view of each role set, and the view would pass every one on
    // as a name change; the changes are told below, once each.
    const QSignalBlocker quiet(model());
    it->setText(caption);
    it->setData(Qt::UserRole, marked);
    updateToolTip(it);
  }
  viewport()->update(visualItemRect(it));
  if (accessibleRowName(row) != oldName) {
    QAccessibleEvent event(this, QAccessible::NameChanged);
    event.setChild(row);
    QAccessible::updateAccessibility(&event);
  }
  if (marked != wasMarked) {
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    event.setChild(row);
    QAccessible::updateAccessibility(&event);
  }
}

bool ColumnList::marked(int row) const {
  return item(row)->data(Qt::UserRole).toBool();
}

QString ColumnList::accessibleRowName(int row) const {
  const QString caption = item(row)->text();
  return holdsNoFeature(caption) ? QStringLiteral("no feature") : caption;
}

int ColumnList::markSize() const {
  // The design's 12 pixels, and as tall as a line of text when the font is larger.
  return std::max(12, fontMetrics().height());
}

int ColumnList::columnWidthFor(const QString& caption) const {
  return markSize() + kCellPadding + fontMetrics().horizontalAdvance(caption);
}

int ColumnList::widthFor(const QStringList& captions) const {
  int widest = 0;
  for (const QString& caption : captions) widest = std::max(widest, columnWidthFor(caption));
  return columns_ * widest + 2 * frameWidth();
}

int ColumnList::heightForRows() const {
  if (count() == 0) return 2 * frameWidth();
  // As tall as the delegate draws a row, or the view would wrap the last rows into a column
  // of their own, out of view.
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  const int rowHeight = itemDelegate()->sizeHint(option, model()->index(0, 0)).height();
  return rowsPerColumn() * rowHeight + 1 + 2 * frameWidth();
}

QSize ColumnList::minimumSizeHint() const {
  return QSize(QListWidget::minimumSizeHint().width(), heightForRows());
}

void ColumnList::resizeEvent(QResizeEvent* event) {
  QListWidget::resizeEvent(event);
  fitGrid();
}

void ColumnList::changeEvent(QEvent* event) {
  QListWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    setIconSize(QSize(markSize(), markSize()));
    updateGeometry();
    fitGrid();
  }
}

void ColumnList::fitGrid() {
  const QSize room = viewport()->size();
  // One pixel spare: the view starts a new column when a row would reach the bottom edge
  // exactly.
  const QSize grid(room.width() / columns_, (room.height() - 1) / std::max(1, rowsPerColumn()));
  if (grid == gridSize() || grid.isEmpty()) return;
  setGridSize(grid);
  const QSignalBlocker quiet(model());  // tooltips are no news to a screen reader
  for (int row = 0; row < count(); ++row) updateToolTip(item(row));
}

void ColumnList::updateToolTip(QListWidgetItem* it) {
  const bool cut = gridSize().isValid() && columnWidthFor(it->text()) > gridSize().width();
  it->setToolTip(cut ? it->text() : QString());
}

}  // namespace td
