/*
 * Dumps the grid's stored rows, including those the view has not been told of yet, and ends with
 * the status text.
 */
#include "gui/report_rows_file.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "gui/report_grid.h"

namespace qv::gui {

void WriteReportRowsForTests(const char* variable, const ReportGrid& grid, const QString& status) {
  const char* target = std::getenv(variable);
  if (target == nullptr || *target == '\0') return;
  // Written beside the target and renamed, so a reader sees whole files only.
  std::string partial = std::string(target) + ".part";
  {
    // The inner block closes the stream, and so flushes it, before the rename; otherwise the
    // target could appear while still short.
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    for (int row = 1; row <= grid.FilledRows(); ++row) {
      for (int column = 0; column < 4; ++column)
        out << (column ? "\t" : "") << grid.Cell(row, column).toStdString();
      out << '\n';
    }
    out << status.toStdString() << '\n';
  }
  std::rename(partial.c_str(), target);
}

}  // namespace qv::gui
