// The help window: the program's HTML help page in a rich-text browser of our
// own, so help needs no web browser. Links between the pages and to anchors
// are followed inside the window; "Back" returns along them; Esc closes.
// Only the help pages of the folder the shown page came from are opened:
// every other link (another folder, another scheme, a device, a way out
// through ".." or a symbolic link) is refused unread, and the window says so.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <string>
#include <string_view>

class QLabel;
class QPushButton;
class QUrl;
class QTextBrowser;

namespace qv::platform {
struct Places;
}

namespace qv::gui {

// The captions of the help window and of the box for a missing page.
struct HelpTexts {
  QString help;      // the title's first part: "Help"
  QString back;      // "Back"
  QString close;     // "Close"
  QString notFound;  // first line of the box for a missing page
  QString boxCaption;
  QString linkRefused;  // the status line's text before a refused link
};

class HelpWindow : public QWidget {
  Q_OBJECT

 public:
  HelpWindow();

  void SetTexts(const HelpTexts& texts);
  // Shows the help page `name` ("qvscan.html") found through `places`, in
  // front and centred on `owner` when the window opens. A page found nowhere
  // gives an error box naming every path looked at; false then.
  bool ShowPage(const platform::Places& places, std::string_view name, QWidget* owner);
  // Shows the page in the file `path` (with an optional "#anchor").
  void ShowFile(const QString& path);

  QTextBrowser* browser = nullptr;
  QPushButton* btnBACK = nullptr;
  QPushButton* btnCLOSE = nullptr;
  // Names the last link refused; empty once a page or anchor opens.
  QLabel* lblSTATUS = nullptr;

  // The file of a help page `url` names when the window may show it: a
  // regular file ending in ".html" right in the help folder, reached without
  // leaving it; empty otherwise. Reads nothing.
  QString AllowedPage(const QUrl& url) const;

 signals:
  // The window was closed (by Esc, Close or its frame).
  void closed();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void UpdateTitle();
  // A link clicked in the page: followed when allowed, else refused.
  void FollowLink(const QUrl& link);

  HelpTexts texts_;
  // The folder of the page ShowPage or ShowFile opened, as given and with
  // every link resolved: the only folder whose pages are shown.
  QString folder_;
  QString realFolder_;
};

}  // namespace qv::gui
