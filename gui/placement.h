// Where windows and buttons go: a window opened from another is centred on
// it, and a row of buttons keeps its places from the right edge.
#pragma once

#include <initializer_list>

class QPushButton;
class QWidget;

namespace qv::gui {

// Layouts given in a window's outer size are measured from the outer edge of
// a standard window frame (borders and caption) around the client area,
// whatever frame the window manager really draws, so a window looks the same
// everywhere.
inline constexpr int kFrameWidth = 8;
inline constexpr int kFrameHeight = 27;

// Centres `window` on `owner`'s frame, kept inside the owner's screen; does
// nothing without an owner.
void CentreOn(QWidget* window, const QWidget* owner);

// Shows `window` in front of `owner`'s window and tells the window manager it
// belongs to it (transient-for), so the window manager keeps it above the
// owner even when the owner is disabled and a box over `window` has closed.
// Without an owner the window is only shown in front.
void ShowInFront(QWidget* window, QWidget* owner);

// One button of a row: where its left edge belongs and its usual width.
struct ButtonPlace {
  QPushButton* button;
  int left;
  int width;
};

// Puts the buttons (given from the right) at their places on one line. A
// text too long for its button widens it leftwards, and the buttons further
// left move aside, so no caption is clipped.
void PlaceButtonRow(std::initializer_list<ButtonPlace> fromRight, int top, int height);

}  // namespace qv::gui
