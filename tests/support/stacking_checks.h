// For tests of windows under a real window manager (openbox on a virtual X
// server): where the manager stacks a window, and an answerer that closes
// each modal box or chooser only once the manager has shown it, as a person
// would (header only: the support library links no Qt).
#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

// Last: Xlib's macros clash with names in the headers above.
#include "tests/support/x_windows.h"

namespace qv::test {

// The place of `window` in the manager's stacking order (0 at the bottom),
// or -1 while the manager does not stack it.
inline int StackPlace(Display* display, const QWidget* window) {
  const std::vector<Window> order = StackingOrder(display);
  const auto at = std::find(order.begin(), order.end(), static_cast<Window>(window->winId()));
  return at == order.end() ? -1 : static_cast<int>(at - order.begin());
}

// How long a wait for the manager lasts at most: long enough for a loaded
// machine, where openbox and the virtual server share the processors.
constexpr int kManagerWaitMs = 15000;

// Processes events until the manager stacks `window`.
inline bool WaitStacked(Display* display, const QWidget* window) {
  QDeadlineTimer deadline(kManagerWaitMs);
  while (StackPlace(display, window) < 0 && !deadline.hasExpired()) QTest::qWait(20);
  return StackPlace(display, window) >= 0;
}

// Lets the manager act on what just happened (focus, raising).
inline void Settle() { QTest::qWait(400); }

// Processes events until `window` is the active window.
inline bool WaitActive(const QWidget* window) {
  QDeadlineTimer deadline(kManagerWaitMs);
  while (QApplication::activeWindow() != window && !deadline.hasExpired()) QTest::qWait(20);
  return QApplication::activeWindow() == window;
}

// A test of windows under openbox on the display of xvfb-run: skipped where
// there is no display or no openbox; `display` is an Xlib connection of the
// test's own.
class UnderWindowManager : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qgetenv("DISPLAY").isEmpty()) GTEST_SKIP() << "needs an X server (run through xvfb-run)";
    manager_ = std::make_unique<WindowManager>();
    if (manager_->Missing()) GTEST_SKIP() << "openbox is not installed";
    ASSERT_TRUE(manager_->Running()) << "openbox did not start";
    display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
  }
  void TearDown() override {
    if (display != nullptr) XCloseDisplay(display);
  }
  Display* display = nullptr;

 private:
  std::unique_ptr<WindowManager> manager_;
};

// Closes every modal message box (with OK) and file chooser (cancelled)
// once the manager stacks it, recording the boxes' texts.
class ManagedModalAnswerer {
 public:
  explicit ManagedModalAnswerer(Display* display) : display_(display) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr || !modal->isVisible() || StackPlace(display_, modal) < 0) return;
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        boxes.push_back(box->text());
        box->button(QMessageBox::Ok)->click();
      } else if (auto* chooser = qobject_cast<QFileDialog*>(modal)) {
        ++choosers;
        chooser->reject();
      }
    });
    timer_.start(20);
  }
  // Processes events until `count` boxes and choosers in all were answered;
  // then lets the manager act on it.
  bool WaitAnswered(size_t count) {
    QDeadlineTimer deadline(kManagerWaitMs);
    while (boxes.size() + choosers < count && !deadline.hasExpired()) QTest::qWait(20);
    Settle();
    return boxes.size() + choosers >= count;
  }
  std::vector<QString> boxes;
  size_t choosers = 0;

 private:
  Display* display_;
  QTimer timer_;
};

// The main of such a test program: real X windows where there is a display;
// elsewhere the tests skip.
inline int RunUnderWindowManager(int argc, char** argv) {
  if (qgetenv("DISPLAY").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
  else qunsetenv("QT_QPA_PLATFORM");
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

}  // namespace qv::test
