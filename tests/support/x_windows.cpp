/*
 * Finds windows by title, asks them to close, reads their stacking order and runs openbox for
 * tests, all through Xlib calls. The title search walks the window tree recursively under a
 * temporary error handler. The stacking order is read from a root window property that a window
 * manager maintains, so a WindowManager should be up before it is asked for. That class starts
 * openbox as a child process, polls the root window until the manager announces itself, and ends
 * the child in its destructor.
 */
#include "tests/support/x_windows.h"

#include <X11/Xatom.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

extern char** environ;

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
  // The length counts 32-bit units, so at most 4096 bytes of a title are read. A window without
  // this property, or with one of another type, yields an empty name.
  if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &items, &after, &data) ==
          Success &&
      data != nullptr) {
    name.assign(reinterpret_cast<char*>(data), items);
    XFree(data);
  }
  return name;
}

// Compares each child before going below it; `parent` itself is never compared.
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

// The window list property `name` of the root window.
std::vector<Window> RootWindowList(Display* display, const char* name) {
  Atom property = XInternAtom(display, name, False);
  Atom type;
  int format;
  unsigned long items, after;
  unsigned char* data = nullptr;
  std::vector<Window> windows;
  if (XGetWindowProperty(display, DefaultRootWindow(display), property, 0, 4096, False, XA_WINDOW, &type,
                         &format, &items, &after, &data) == Success &&
      data != nullptr) {
    // Xlib hands over format 32 items as an array of longs, even where a long has 64 bits.
    auto* ids = reinterpret_cast<unsigned long*>(data);
    windows.assign(ids, ids + items);
    XFree(data);
  }
  return windows;
}

}  // namespace

Window FindWindow(Display* display, Window parent, const std::string& title) {
  XSync(display, False);
  // The handler is process-wide. The sync before this line leaves errors of earlier requests to
  // the previous handler; the one after the walk collects the walk's own errors before that
  // handler returns.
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

std::vector<Window> StackingOrder(Display* display) {
  XSync(display, False);
  return RootWindowList(display, "_NET_CLIENT_LIST_STACKING");
}

WindowManager::WindowManager() {
  const char* path = std::getenv("PATH");
  std::string program;
  for (std::string rest = path ? path : ""; !rest.empty();) {
    const size_t colon = rest.find(':');
    const std::string folder = rest.substr(0, colon);
    rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
    if (!folder.empty() && access((folder + "/openbox").c_str(), X_OK) == 0) {
      program = folder + "/openbox";
      break;
    }
  }
  if (program.empty()) {
    missing_ = true;
    return;
  }
  // A configuration of its own would be read from HOME: none is wanted.
  char* const argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("--sm-disable"), nullptr};
  // The child inherits the environment, and with it DISPLAY.
  if (posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
    pid_ = -1;
    return;
  }
  Display* display = XOpenDisplay(nullptr);
  // pid_ stays set, so the destructor still ends the child.
  if (display == nullptr) return;
  Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  // Up to 200 tries, 50 ms apart: about 10 seconds before running_ stays false.
  for (int i = 0; i < 200 && !running_; ++i) {
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type, &format,
                           &items, &after, &data) == Success &&
        data != nullptr) {
      running_ = items == 1;
      XFree(data);
    }
    if (!running_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  XCloseDisplay(display);
}

WindowManager::~WindowManager() {
  // Without a child pid_ is -1, and kill(-1) would signal every process this user may signal.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
}

}  // namespace qv::test
