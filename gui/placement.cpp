#include "gui/placement.h"

#include <QPushButton>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace qv::gui {

void CentreOn(QWidget* window, const QWidget* owner) {
  if (owner == nullptr) return;
  // The size showing will give a window never sized, so it is centred as it will be.
  if (!window->testAttribute(Qt::WA_Resized)) window->adjustSize();
  QSize size = window->frameGeometry().size();
  // A window never shown has no frame yet: it will get one like its owner's.
  if (size == window->size()) size += owner->frameGeometry().size() - owner->size();
  QPoint topLeft = owner->frameGeometry().center() - QPoint(size.width() / 2, size.height() / 2);
  if (const QScreen* screen = owner->screen()) {
    // A window taller or wider than the room left keeps its title bar on the screen.
    const QRect room = screen->availableGeometry();
    topLeft.setX(std::max(room.left(), std::min(topLeft.x(), room.right() + 1 - size.width())));
    topLeft.setY(std::max(room.top(), std::min(topLeft.y(), room.bottom() + 1 - size.height())));
  }
  window->move(topLeft);
}

void ShowInFront(QWidget* window, QWidget* owner) {
  if (owner != nullptr && owner->window() != window) {
    // The native windows must exist before one can name the other.
    window->winId();
    owner->window()->winId();
    window->windowHandle()->setTransientParent(owner->window()->windowHandle());
  }
  window->show();
  window->raise();
  window->activateWindow();
}

void PlaceButtonRow(std::initializer_list<ButtonPlace> fromRight, int top, int height) {
  int right = fromRight.size() > 0 ? fromRight.begin()->left + fromRight.begin()->width : 0;
  for (const ButtonPlace& place : fromRight) {
    QPushButton* b = place.button;
    const int needed = b->fontMetrics().horizontalAdvance(b->text()) + 8;
    const int width = std::max(place.width, needed);
    const int left = std::min(place.left, right - width);
    b->setGeometry(left, top, width, height);
    right = left - 5;
  }
}

}  // namespace qv::gui
