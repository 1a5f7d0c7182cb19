#include "gui/report_grid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyledItemDelegate>

namespace qv::gui {
namespace {

// Long paths keep their file name in view: shortened in the middle.
class PathDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    option->textElideMode = Qt::ElideMiddle;
  }
};

}  // namespace

ReportGrid::ReportGrid(QWidget* parent) : QTableWidget(1, 4, parent) {
  setShowGrid(false);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setWordWrap(false);
  setItemDelegateForColumn(1, new PathDelegate(this));
  setAlternatingRowColors(true);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(std::max(16, fontMetrics().height() + 4));
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  horizontalHeader()->setHighlightSections(false);
  const int widths[] = {45, 190, 253, 380};
  for (int c = 0; c < 4; ++c) setColumnWidth(c, widths[c]);
  TrimRows(0);
}

void ReportGrid::SetHeadings(const QStringList& headings) { setHorizontalHeaderLabels(headings); }

int ReportGrid::AddRow(const QStringList& cells) {
  ++filled_;
  if (filled_ > rowCount()) setRowCount(filled_);
  for (int c = 0; c < 4; ++c) SetCell(filled_, c, c < cells.size() ? cells[c] : QString());
  return filled_;
}

void ReportGrid::SetCell(int row, int column, const QString& text) {
  if (row < 1 || row > rowCount() || column < 0 || column >= 4) return;
  QTableWidgetItem* cell = item(row - 1, column);
  if (cell == nullptr) {
    setItem(row - 1, column, new QTableWidgetItem(text));
  } else {
    cell->setText(text);
  }
  if (column == 1 || column == 2) item(row - 1, column)->setToolTip(text);
}

QString ReportGrid::Cell(int row, int column) const {
  if (row < 1 || row > rowCount() || column < 0 || column >= 4) return {};
  const QTableWidgetItem* cell = item(row - 1, column);
  return cell == nullptr ? QString() : cell->text();
}

void ReportGrid::TrimRows(int rows) {
  if (rows < 0) rows = 0;
  if (rows < filled_) filled_ = rows;
  setRowCount(std::max(filled_, 1));
  if (filled_ == 0) {
    for (int c = 0; c < 4; ++c) delete takeItem(0, c);
    setCurrentCell(0, 0);
  }
}

int ReportGrid::RowAt(const QPoint& viewportPoint) const {
  int row = rowAt(viewportPoint.y());
  return row < 0 ? 0 : row + 1;
}

void ReportGrid::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    emit escapePressed();
    event->accept();
    return;
  }
  QTableWidget::keyPressEvent(event);
}

void ReportGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  QPoint point = event->position().toPoint();
  emit rowDoubleClicked(RowAt(point), viewport()->mapToGlobal(point));
  event->accept();
}

}  // namespace qv::gui
