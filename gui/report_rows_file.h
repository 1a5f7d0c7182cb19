// For tests of the real programs: the report grid's rows written to a file
// named by an environment variable, one line per row with the four cells
// separated by tabs, then the status label's text. The file is replaced
// whole, so a reader never sees half of it.
#pragma once

#include <QString>

namespace qv::gui {

class ReportGrid;

// Does nothing unless `variable` names a file.
void WriteReportRowsForTests(const char* variable, const ReportGrid& grid, const QString& status);

}  // namespace qv::gui
