/*
 * Makes a label clickable: when hover is on, mouse enter and leave switch one highlight state,
 * from which the underline and text colour are set.
 */
#include "gui/command_label.h"

#include <QMouseEvent>

namespace qv::gui {

CommandLabel::CommandLabel(QWidget* parent, bool hoverEffect)
    : QLabel(parent), hoverEffect_(hoverEffect) {
  setCursor(Qt::PointingHandCursor);
}

void CommandLabel::SetColors(const QColor& normal, const QColor& highlight) {
  normal_ = normal;
  highlight_ = highlight;
  // Reapplies the current state, so new colours show at once, even under the mouse.
  SetHighlighted(highlighted_);
}

void CommandLabel::enterEvent(QEnterEvent* event) {
  if (hoverEffect_) SetHighlighted(true);
  QLabel::enterEvent(event);
}

void CommandLabel::leaveEvent(QEvent* event) {
  if (hoverEffect_) SetHighlighted(false);
  QLabel::leaveEvent(event);
}

void CommandLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  // A press dragged off the label and released outside it emits nothing.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

void CommandLabel::SetHighlighted(bool on) {
  highlighted_ = on;
  QFont f = font();
  f.setUnderline(on);
  setFont(f);
  QPalette p = palette();
  p.setColor(QPalette::WindowText, on ? highlight_ : normal_);
  setPalette(p);
}

}  // namespace qv::gui
