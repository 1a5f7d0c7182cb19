// Checks of the report grid shared by the scanner's and the checker's window
// tests (header only: the support library links no Qt).
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>

#include "gui/report_grid.h"

namespace qv::test {

// The grid as a user sees it once laid out: the Object column 45 pixels, the
// last column ending at the grid's right edge, and nothing to scroll
// sideways while the other columns fit.
inline void ExpectLastColumnFillsTheGrid(gui::ReportGrid& grid) {
  QApplication::processEvents();
  const QHeaderView* header = grid.header();
  EXPECT_EQ(grid.columnWidth(0), 45);
  const int others = grid.columnWidth(0) + grid.columnWidth(1) + grid.columnWidth(2);
  const int room = grid.viewport()->width();
  if (others + header->minimumSectionSize() <= room) {
    EXPECT_EQ(header->sectionPosition(3) + header->sectionSize(3), room);
    EXPECT_EQ(grid.horizontalScrollBar()->maximum(), 0);
  } else {
    // Too narrow for the first three: the last keeps a usable width, no more.
    EXPECT_LE(header->sectionSize(3), std::max(header->minimumSectionSize(), 60));
  }
}

}  // namespace qv::test
