// The report grid of the scanner and the checker: four columns under a
// header row, one row per reported object. Rows are numbered as the drivers
// count them: 1 is the first row under the header. An empty report shows one
// blank row.
//
// Added rows are kept at once (Cell sees them) and shown together at the
// next pass of event processing, so a run that reports thousands of objects
// does not rebuild the view once per object. The view is a flat tree view
// with rows of one height, which stays fast with very many rows.
#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <QTreeView>
#include <array>
#include <map>
#include <vector>

#include "shared/actions.h"

namespace qv::gui {

class ReportModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit ReportModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  void SetHeadings(const QStringList& headings);
  int Append(const QStringList& cells);
  void SetCell(int row, int column, const QString& text);
  QString Cell(int row, int column) const;
  void SetRowFile(int row, const ReportedFile& file);
  const ReportedFile* RowFile(int row) const;
  int Rows() const { return static_cast<int>(rows_.size()); }
  void Trim(int rows);
  // Shows the rows added since the last call.
  void Publish();

 private:
  std::vector<std::array<QString, 4>> rows_;
  // The files reported by the rows that know theirs (findings are few among
  // many rows).
  std::map<int, ReportedFile> files_;
  int shown_ = 0;  // rows the view knows about
  QStringList headings_;
};

class ReportGrid : public QTreeView {
  Q_OBJECT

 public:
  explicit ReportGrid(QWidget* parent = nullptr);

  void SetHeadings(const QStringList& headings);
  QString Heading(int column) const;
  // Appends a row; returns its number (1 for the first).
  int AddRow(const QStringList& cells);
  void SetCell(int row, int column, const QString& text);
  // The text of a cell; empty outside the grid.
  QString Cell(int row, int column) const;
  // The file a row reports (device and inode of the file tested), for
  // actions taken on the row later; null when the row does not know it.
  void SetRowFile(int row, const ReportedFile& file) { model_->SetRowFile(row, file); }
  const ReportedFile* RowFile(int row) const { return model_->RowFile(row); }
  int FilledRows() const { return model_->Rows(); }
  // Rows the view shows (at least the one blank row).
  int ShownRows() const { return model_->rowCount(); }
  // Keeps the first `rows` rows; 0 leaves the single blank row, selected.
  void TrimRows(int rows);
  // Shows rows added since the last pass at once.
  void Publish() { model_->Publish(); }
  // The row under a point of the grid's viewport; 0 for none.
  int RowAt(const QPoint& viewportPoint) const;

 signals:
  // A double-click on the rows: the row under the mouse (0 on empty space)
  // and the mouse's global position.
  void rowDoubleClicked(int row, const QPoint& globalPosition);
  void escapePressed();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  ReportModel* model_;
  bool publishQueued_ = false;
};

}  // namespace qv::gui
