// For tests of the real programs on a (virtual) X display: finding a
// program's window by its title and closing it as a window manager does.
// Include last: Xlib's macros clash with names in other headers.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <sys/types.h>
#include <vector>

#undef None
#undef Bool

namespace qv::test {

// The window below `parent` (searched depth first) whose title is `title`, or 0.
Window FindWindow(Display* display, Window parent, const std::string& title);

// What a window manager sends when the user closes a window (WM_DELETE_WINDOW).
void SendClose(Display* display, Window window);

// The client windows the window manager stacks, bottom first, as it
// publishes them (_NET_CLIENT_LIST_STACKING); empty without a manager.
std::vector<Window> StackingOrder(Display* display);

// Runs openbox on the display named by DISPLAY for as long as it lives and
// waits until it manages windows. Running() is false where openbox is
// missing or did not come up; Missing() tells the first case.
class WindowManager {
 public:
  WindowManager();
  ~WindowManager();
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;
  bool Running() const { return running_; }
  bool Missing() const { return missing_; }

 private:
  pid_t pid_ = -1;
  bool running_ = false;
  bool missing_ = false;
};

}  // namespace qv::test
