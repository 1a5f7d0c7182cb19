#include "tests/support/x_windows.h"

#include <X11/Xatom.h>

namespace qv::test {
namespace {

std::string NameOf(Display* display, Window window) {
  Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
  Atom type;
  int format;
  unsigned long items, after;
  unsigned char* data = nullptr;
  std::string name;
  if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &items, &after, &data) ==
          Success &&
      data != nullptr) {
    name.assign(reinterpret_cast<char*>(data), items);
    XFree(data);
  }
  return name;
}

Window FindBelow(Display* display, Window parent, const std::string& title) {
  Window root, up, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, parent, &root, &up, &children, &count)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    if (NameOf(display, children[i]) == title) found = children[i];
    else found = FindBelow(display, children[i], title);
  }
  if (children != nullptr) XFree(children);
  return found;
}

// A window that goes away during the walk (a splash screen closing) is
// simply not found, instead of Xlib's default handler ending the test.
int IgnoreError(Display*, XErrorEvent*) { return 0; }

}  // namespace

Window FindWindow(Display* display, Window parent, const std::string& title) {
  XSync(display, False);
  auto previous = XSetErrorHandler(IgnoreError);
  Window found = FindBelow(display, parent, title);
  XSync(display, False);
  XSetErrorHandler(previous);
  return found;
}

void SendClose(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

}  // namespace qv::test
