// The scanner's windows under a real window manager (openbox on a virtual X
// server, run through xvfb-run): the settings dialog, the locality dialog and
// the extension dialog each stay above the window that opened them, also once
// a box or chooser over them has closed, and get the focus back.
#include <gtest/gtest.h>

#include <QApplication>
#include <functional>

#include "gui/extension_dialog.h"
#include "scanner/app/windows/locality_dialog.h"
#include "scanner/app/windows/main_window.h"
#include "scanner/app/windows/report_window.h"
#include "scanner/app/windows/scanner_desktop.h"
#include "scanner/app/windows/settings_dialog.h"
#include "scanner/engine/local_definitions.h"
#include "tests/support/test_support.h"
// Last: it brings Xlib.
#include "tests/support/stacking_checks.h"

namespace qv {
namespace {

class ScannerStacking : public test::UnderWindowManager {};

TEST_F(ScannerStacking, EveryDialogStaysAboveTheWindowThatOpenedIt) {

  test::TempDir tmp;
  ScannerSession session;
  StartupDefaults(session.config);
  session.config.settings.TestMemory = 0;
  session.programFolder = tmp.path() + "/";
  DefinitionSet definitions;
  LoadDefinitionTables(definitions, {});
  {
    test::ManagedModalAnswerer answerer(display);
    ScannerDesktop d(session, definitions, [] { return std::vector<platform::RunningModule>{}; });
    d.settings->SynchronizeWithSettings();
    d.main->show();
    ASSERT_TRUE(test::WaitStacked(display, d.main.get()));

    struct Case {
      const char* what;
      std::function<void()> open;
      std::function<void()> box;
      // Bottom first: each must lie above the one before it.
      std::vector<QWidget*> chain;
      std::function<void()> close;
    };
    const std::vector<Case> cases = {
        {"settings, saved", [&] { d.OpenSettings(); }, [&] { d.settings->btnSAVE_SETTINGS->click(); },
         {d.main.get(), d.settings.get()}, [&] { d.settings->close(); }},
        {"add extension, empty entry refused",
         [&] {
           d.OpenSettings();
           d.settings->btnADD_EXT->setEnabled(true);
           d.settings->btnADD_EXT->click();
         },
         [&] { d.extension->btnADD_EXTENSION->click(); },
         {d.main.get(), d.settings.get(), d.extension.get()},
         [&] {
           d.extension->close();
           d.settings->close();
         }},
        {"locality, chooser cancelled", [&] { d.OpenLocality(); }, [&] { d.locality->btnDIR_SELECT->click(); },
         {d.main.get(), d.locality.get()}, [&] { d.locality->close(); }},
    };
    for (const Case& k : cases) {
      SCOPED_TRACE(k.what);
      k.open();
      for (QWidget* window : k.chain) ASSERT_TRUE(test::WaitStacked(display, window));
      const size_t answered = answerer.boxes.size() + answerer.choosers;
      k.box();
      EXPECT_TRUE(answerer.WaitAnswered(answered + 1));
      for (size_t i = 1; i < k.chain.size(); ++i) {
        EXPECT_TRUE(k.chain[i]->isVisible()) << k.chain[i]->objectName().toStdString();
        EXPECT_GT(test::StackPlace(display, k.chain[i]), test::StackPlace(display, k.chain[i - 1]))
            << k.chain[i]->objectName().toStdString() << " is below "
            << k.chain[i - 1]->objectName().toStdString();
      }
      EXPECT_TRUE(test::WaitActive(k.chain.back())) << k.chain.back()->objectName().toStdString();
      k.close();
      test::Settle();
      EXPECT_TRUE(d.main->isEnabled());
    }
    ASSERT_FALSE(answerer.boxes.empty());
    EXPECT_EQ(answerer.boxes.front().toStdString(), "Configuration file quarvex.ini saved.");
  }
}

}  // namespace
}  // namespace qv

int main(int argc, char** argv) { return qv::test::RunUnderWindowManager(argc, argv); }
