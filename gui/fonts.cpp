/*
 * Builds QFont objects from ordered family lists; the three public functions differ only in their
 * list and weight, and share one helper that sets the size in pixels.
 */
#include "gui/fonts.h"

#include <QStringList>

namespace qv::gui {
namespace {

QFont Make(const QStringList& families, int pixelSize, bool bold) {
  QFont font;
  font.setFamilies(families);
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  // Guides Qt's choice when none of the listed families is installed.
  font.setStyleHint(QFont::SansSerif);
  return font;
}

}  // namespace

QFont DisplayFont(int pixelSize) {
  return Make({"Impact", "Liberation Sans Narrow", "DejaVu Sans Condensed", "Sans Serif"}, pixelSize,
              true);
}

QFont NarrowFont(int pixelSize, bool bold) {
  return Make({"Arial Narrow", "Liberation Sans Narrow", "DejaVu Sans Condensed", "Sans Serif"},
              pixelSize, bold);
}

QFont PlainFont(int pixelSize, bool bold) {
  return Make({"Arial", "Liberation Sans", "DejaVu Sans", "Sans Serif"}, pixelSize, bold);
}

}  // namespace qv::gui
