// The checker's windows under a real window manager (openbox on a virtual X
// server, run through xvfb-run): each window opened over another stays above
// it, also once a box or chooser over it has closed, so no window hides
// behind the disabled one that opened it.
#include <gtest/gtest.h>

#include <QApplication>
#include <functional>
#include <filesystem>

#include "checker/windows/checker_windows.h"
#include "checker/windows/exceptions_window.h"
#include "checker/windows/locality_dialog.h"
#include "checker/windows/main_window.h"
#include "checker/windows/report_window.h"
#include "checker/windows/settings_window.h"
#include "gui/extension_dialog.h"
#include "tests/support/test_support.h"
// Last: it brings Xlib.
#include "tests/support/stacking_checks.h"

namespace qv::checkwin {
namespace {

namespace fs = std::filesystem;

class CheckerStacking : public test::UnderWindowManager {};

TEST_F(CheckerStacking, EveryWindowStaysAboveTheOneThatOpenedIt) {

  test::TempDir tmp;
  const std::string program = tmp / "app/";
  fs::create_directories(program);
  test::WriteFile(program + "except.txt", "");
  test::WriteFile(tmp / "alert.wav", "");
  const fs::path old = fs::current_path();
  fs::current_path(tmp.path());
  {
    test::ManagedModalAnswerer answerer(display);
    CheckerWindows w(program);
    w.Start({"/INI-"});
    ASSERT_TRUE(test::WaitStacked(display, w.Main()));

    struct Case {
      const char* what;
      std::function<void()> open;
      // What brings a box or a chooser over the window.
      std::function<void()> box;
      // Bottom first: each must lie above the one before it.
      std::function<std::vector<QWidget*>()> chain;
      std::function<void()> close;
    };
    const std::vector<Case> cases = {
        {"settings, saved", [&] { w.ShowSettings(); },
         [&] { w.Settings()->btnSAVE_SETTINGS->click(); },
         [&] { return std::vector<QWidget*>{w.Main(), w.Settings()}; }, [&] { w.Settings()->close(); }},
        {"exceptions, saved", [&] { w.ShowExceptions(); }, [&] { w.Exceptions()->btnSAVE->click(); },
         [&] { return std::vector<QWidget*>{w.Main(), w.Exceptions()}; }, [&] { w.Exceptions()->close(); }},
        {"exceptions from the settings, saved",
         [&] {
           w.ShowSettings();
           w.Settings()->btnEXCEPTIONS->click();
         },
         [&] { w.Exceptions()->btnSAVE->click(); },
         [&] { return std::vector<QWidget*>{w.Main(), w.Settings(), w.Exceptions()}; },
         [&] {
           w.Exceptions()->close();
           w.Settings()->close();
         }},
        {"add extension, empty entry refused",
         [&] {
           w.ShowSettings();
           w.Settings()->btnADD_EXTENSION->click();
         },
         [&] { w.ExtensionAdd()->btnADD_EXTENSION->click(); },
         [&] { return std::vector<QWidget*>{w.Main(), w.Settings(), w.ExtensionAdd()}; },
         [&] {
           w.ExtensionAdd()->close();
           w.Settings()->close();
         }},
        {"locality, chooser cancelled", [&] { w.ShowLocality(); },
         [&] { w.Locality()->btnDIR_SELECT->click(); },
         [&] { return std::vector<QWidget*>{w.Main(), w.Locality()}; }, [&] { w.Locality()->close(); }},
        {"report, about box over the main window first",
         [&] {
           w.ShowAbout();
           w.ShowReport();
         },
         [] {}, [&] { return std::vector<QWidget*>{w.Main(), w.Report()}; },
         [&] { w.Report()->btnCLOSE->click(); }},
    };
    for (const Case& k : cases) {
      SCOPED_TRACE(k.what);
      k.open();
      const std::vector<QWidget*> chain = k.chain();
      for (QWidget* window : chain) ASSERT_TRUE(test::WaitStacked(display, window));
      const size_t answered = answerer.boxes.size() + answerer.choosers;
      k.box();
      if (std::string(k.what).find("report") == std::string::npos) {
        EXPECT_TRUE(answerer.WaitAnswered(answered + 1));
      } else {
        test::Settle();
      }
      for (size_t i = 1; i < chain.size(); ++i) {
        EXPECT_TRUE(chain[i]->isVisible()) << chain[i]->objectName().toStdString();
        EXPECT_GT(test::StackPlace(display, chain[i]), test::StackPlace(display, chain[i - 1]))
            << chain[i]->objectName().toStdString() << " is below "
            << chain[i - 1]->objectName().toStdString();
      }
      // The window the box was over has the focus back, so the program goes on.
      EXPECT_TRUE(test::WaitActive(chain.back())) << chain.back()->objectName().toStdString();
      k.close();
      test::Settle();
      EXPECT_TRUE(w.Main()->isEnabled());
    }
    EXPECT_EQ(answerer.boxes.front().toStdString(), "Configuration file crc.ini saved.");
  }
  fs::current_path(old);
}

}  // namespace
}  // namespace qv::checkwin

int main(int argc, char** argv) { return qv::test::RunUnderWindowManager(argc, argv); }
