// The report grid of the scanner and the checker: four columns under a
// header row, one row per reported object. Rows are numbered as the drivers
// count them: 1 is the first row under the header. An empty report shows one
// blank row.
#pragma once

#include <QStringList>
#include <QTableWidget>

namespace qv::gui {

class ReportGrid : public QTableWidget {
  Q_OBJECT

 public:
  explicit ReportGrid(QWidget* parent = nullptr);

  void SetHeadings(const QStringList& headings);
  // Fills the blank row or appends one; returns its number (1 for the first).
  int AddRow(const QStringList& cells);
  void SetCell(int row, int column, const QString& text);
  // The text of a cell; empty outside the grid.
  QString Cell(int row, int column) const;
  int FilledRows() const { return filled_; }
  // Keeps the first `rows` rows; 0 leaves the single blank row, selected.
  void TrimRows(int rows);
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
  int filled_ = 0;
};

}  // namespace qv::gui
