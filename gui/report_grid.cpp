/*
 * Keeps the report's rows in a table model and tells the view of them in batches. AddRow stores a
 * row and queues one zero-delay timer, whose Publish announces the whole backlog as one insertion.
 * The count shown_ separates rows the view knows from rows merely stored, and rowCount and data
 * answer from it. Callers number rows from 1 while model indexes start at 0, so each crossing
 * converts. TrimRows publishes right after cutting, which brings both counts together again.
 */
#include "gui/report_grid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QTimer>

namespace qv::gui {
namespace {

// Rows at least 16 pixels high, with room around the text.
class RowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // A font 8 pixels high gives 16, one 14 pixels high gives 20.
    size.setHeight(std::max(16, option.fontMetrics.height() + 6));
    return size;
  }
};

// A long path keeps its file name and as much of its folders as fit in view:
// it is shortened at its start.
class PathDelegate : public RowDelegate {
 public:
  using RowDelegate::RowDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    RowDelegate::initStyleOption(option, index);
    option->textElideMode = Qt::ElideLeft;
  }
};

}  // namespace

ReportModel::ReportModel(QObject* parent) : QAbstractTableModel(parent) {}

int ReportModel::rowCount(const QModelIndex& parent) const {
  // The blank row of an empty report has no entry in rows_; data must answer nothing for it, which
  // its check against shown_ ensures.
  return parent.isValid() ? 0 : std::max(shown_, 1);
}

int ReportModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

QVariant ReportModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= shown_) return {};
  // Columns 1 to 3 repeat their text as a tooltip, so an elided path can still be read whole.
  if (role == Qt::DisplayRole || (role == Qt::ToolTipRole && index.column() > 0))
    return rows_[static_cast<size_t>(index.row())][static_cast<size_t>(index.column())];
  return {};
}

QVariant ReportModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= headings_.size())
    return {};
  return headings_[section];
}

void ReportModel::SetHeadings(const QStringList& headings) {
  headings_ = headings;
  emit headerDataChanged(Qt::Horizontal, 0, 3);
}

int ReportModel::Append(const QStringList& cells) {
  std::array<QString, 4> row;
  // Missing cells stay empty and cells past the fourth are dropped.
  for (int c = 0; c < 4 && c < cells.size(); ++c) row[static_cast<size_t>(c)] = cells[c];
  rows_.push_back(std::move(row));
  return Rows();
}

void ReportModel::SetCell(int row, int column, const QString& text) {
  if (row < 1 || row > Rows() || column < 0 || column >= 4) return;
  rows_[static_cast<size_t>(row - 1)][static_cast<size_t>(column)] = text;
  // A row not yet published has no place in the view; its new text is read once Publish announces
  // it.
  if (row <= shown_) emit dataChanged(index(row - 1, column), index(row - 1, column));
}

QString ReportModel::Cell(int row, int column) const {
  if (row < 1 || row > Rows() || column < 0 || column >= 4) return {};
  return rows_[static_cast<size_t>(row - 1)][static_cast<size_t>(column)];
}

void ReportModel::SetRowFile(int row, const ReportedFile& file) {
  if (row >= 1 && row <= Rows()) files_[row] = file;
}

// The pointer leads into files_, so it must not be kept across a Trim that cuts the row.
const ReportedFile* ReportModel::RowFile(int row) const {
  auto found = files_.find(row);
  return found == files_.end() ? nullptr : &found->second;
}

void ReportModel::Trim(int rows) {
  if (rows < 0) rows = 0;
  if (rows >= Rows()) return;
  beginResetModel();
  rows_.resize(static_cast<size_t>(rows));
  // The keys are row numbers from 1: trimming to 2 erases from key 3 on, so rows 1 and 2 keep
  // their files.
  files_.erase(files_.upper_bound(rows), files_.end());
  // Stored rows may outnumber shown ones. With 5 shown and 8 stored, trimming to 6 leaves 5 shown
  // and one waiting for Publish.
  shown_ = std::min(shown_, rows);
  endResetModel();
}

void ReportModel::Publish() {
  const int total = Rows();
  // Makes a repeated call harmless, as when the timer fires after rows were already published.
  if (total <= shown_) return;
  int first = shown_;
  if (shown_ == 0) {
    // The first row takes the place of the blank row.
    shown_ = 1;
    emit dataChanged(index(0, 0), index(0, 3));
    first = 1;
  }
  // With none shown and 5 stored, row 0 was announced above as changed, and only rows 1 to 4 are
  // inserted here.
  if (first < total) {
    beginInsertRows(QModelIndex(), first, total - 1);
    // Must change between the begin and end calls, so that rowCount matches what the view has been
    // told.
    shown_ = total;
    endInsertRows();
  }
}

ReportGrid::ReportGrid(QWidget* parent) : QTreeView(parent), model_(new ReportModel(this)) {
  setModel(model_);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setWordWrap(false);
  setAlternatingRowColors(true);
  setItemDelegate(new RowDelegate(this));
  setItemDelegateForColumn(1, new PathDelegate(this));
  // The last column fills what the others leave, so nothing scrolls sideways
  // into emptiness; wider columns than the grid still scroll.
  header()->setStretchLastSection(true);
  header()->setSectionResizeMode(QHeaderView::Interactive);
  header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  header()->setHighlightSections(false);
  const int widths[] = {45, 190, 253};
  for (int c = 0; c < 3; ++c) setColumnWidth(c, widths[c]);
  // The stretched column never gets narrower than the width set on it.
  setColumnWidth(3, header()->minimumSectionSize());
  // Nothing is stored yet, so this only selects the blank row.
  TrimRows(0);
}

void ReportGrid::SetHeadings(const QStringList& headings) { model_->SetHeadings(headings); }

QString ReportGrid::Heading(int column) const {
  return model_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

int ReportGrid::AddRow(const QStringList& cells) {
  int row = model_->Append(cells);
  // Shown at the next pass of event processing at the latest.
  if (!publishQueued_) {
    publishQueued_ = true;
    // Passing this as context cancels the call if the grid is destroyed first. The flag is cleared
    // first, so a row added later queues a new pass.
    QTimer::singleShot(0, this, [this] {
      publishQueued_ = false;
      model_->Publish();
    });
  }
  return row;
}

void ReportGrid::SetCell(int row, int column, const QString& text) { model_->SetCell(row, column, text); }

QString ReportGrid::Cell(int row, int column) const { return model_->Cell(row, column); }

void ReportGrid::TrimRows(int rows) {
  model_->Trim(rows);
  model_->Publish();
  // A model reset drops the current index, so the blank row is selected anew.
  if (FilledRows() == 0) setCurrentIndex(model_->index(0, 0));
}

int ReportGrid::RowAt(const QPoint& viewportPoint) const {
  // Only the height of the point counts: probing at the left edge finds the row even when the
  // mouse is right of the last column.
  QModelIndex index = indexAt(QPoint(1, viewportPoint.y()));
  // The blank row of an empty report is no row.
  return index.isValid() && index.row() < FilledRows() ? index.row() + 1 : 0;
}

void ReportGrid::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    emit escapePressed();
    event->accept();
    return;
  }
  QTreeView::keyPressEvent(event);
}

void ReportGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  QPoint point = event->position().toPoint();
  // A scroll area's mouse events already carry viewport coordinates, which RowAt expects.
  emit rowDoubleClicked(RowAt(point), viewport()->mapToGlobal(point));
  event->accept();
}

}  // namespace qv::gui
