// For tests of the real programs on a (virtual) X display: finding a
// program's window by its title and closing it as a window manager does.
// Include last: Xlib's macros clash with names in other headers.
#pragma once

#include <X11/Xlib.h>

#include <string>

#undef None
#undef Bool

namespace qv::test {

// The window below `parent` (searched depth first) whose title is `title`, or 0.
Window FindWindow(Display* display, Window parent, const std::string& title);

// What a window manager sends when the user closes a window (WM_DELETE_WINDOW).
void SendClose(Display* display, Window window);

}  // namespace qv::test
