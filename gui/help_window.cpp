#include "gui/help_window.h"

#include <sys/stat.h>

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "gui/dialogs.h"
#include "gui/placement.h"
#include "platform/files.h"
#include "platform/places.h"

namespace qv::gui {
namespace {

// No help page comes near this; a larger file is not read whole.
constexpr int64_t kLargestPage = 4 * 1024 * 1024;

// The window's browser reads only what the window allows: the help pages of
// its folder, read as regular files with a bound. Every other resource (an
// address a page or a caller gives, an image, a style sheet) stays unread.
class HelpBrowser : public QTextBrowser {
 public:
  HelpBrowser(const HelpWindow& window, QWidget* parent) : QTextBrowser(parent), window_(window) {}

  QVariant loadResource(int type, const QUrl& name) override {
    if (type != QTextDocument::HtmlResource) return {};
    const QString file = window_.AllowedPage(name.isRelative() ? source().resolved(name) : name);
    if (file.isEmpty()) return {};
    auto opened = platform::ReadOnlyFile::Open(file.toStdString());
    if (!opened) return {};
    const int64_t size = opened->Size();
    if (size < 0 || size > kLargestPage) return {};
    QByteArray bytes(static_cast<qsizetype>(size), '\0');
    auto read = opened->ReadAt(bytes.data(), bytes.size(), 0);
    if (!read) return {};
    bytes.truncate(static_cast<qsizetype>(*read));
    return bytes;
  }

 private:
  const HelpWindow& window_;
};

}  // namespace

HelpWindow::HelpWindow() : QWidget(nullptr, Qt::Window) {
  setObjectName("frmHELP");
  // Help stays open beside the program but never keeps it alive by itself.
  setAttribute(Qt::WA_QuitOnClose, false);
  browser = new HelpBrowser(*this, this);
  browser->setObjectName("HELP_BROWSER");
  // Every link comes to FollowLink, which opens only what is allowed.
  browser->setOpenLinks(false);
  browser->setOpenExternalLinks(false);
  btnBACK = new QPushButton(this);
  btnBACK->setObjectName("btnBACK");
  btnBACK->setEnabled(false);
  btnBACK->setAutoDefault(false);
  btnCLOSE = new QPushButton(this);
  btnCLOSE->setObjectName("btnCLOSE");
  btnCLOSE->setAutoDefault(false);
  lblSTATUS = new QLabel(this);
  lblSTATUS->setObjectName("lblSTATUS");
  lblSTATUS->setWordWrap(true);
  lblSTATUS->setTextFormat(Qt::PlainText);
  lblSTATUS->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnBACK);
  buttons->addWidget(lblSTATUS, 1);
  buttons->addWidget(btnCLOSE);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addWidget(browser, 1);
  layout->addLayout(buttons);

  connect(btnBACK, &QPushButton::clicked, browser, &QTextBrowser::backward);
  connect(btnCLOSE, &QPushButton::clicked, this, &QWidget::close);
  connect(browser, &QTextBrowser::backwardAvailable, btnBACK, &QPushButton::setEnabled);
  connect(browser, &QTextBrowser::sourceChanged, this, &HelpWindow::UpdateTitle);
  connect(browser, &QTextBrowser::sourceChanged, lblSTATUS, &QLabel::clear);
  connect(browser, &QTextBrowser::anchorClicked, this, &HelpWindow::FollowLink);
  setMinimumSize(360, 240);
  resize(780, 640);
}

void HelpWindow::SetTexts(const HelpTexts& texts) {
  texts_ = texts;
  btnBACK->setText(texts_.back);
  btnCLOSE->setText(texts_.close);
  UpdateTitle();
}

void HelpWindow::UpdateTitle() {
  const QString page = browser->documentTitle();
  setWindowTitle(page.isEmpty() ? texts_.help : texts_.help + QStringLiteral(" - ") + page);
}

bool HelpWindow::ShowPage(const platform::Places& places, std::string_view name, QWidget* owner) {
  const std::string path = places.HelpPagePath(name);
  if (path.empty()) {
    QStringList lines{texts_.notFound};
    for (const std::string& looked : places.HelpPageCandidates(name)) lines << QString::fromStdString(looked);
    ShowMessageBox(owner, MessageKind::kError, texts_.boxCaption, lines.join('\n'));
    return false;
  }
  if (!isVisible()) CentreOn(this, owner);
  ShowFile(QString::fromStdString(path));
  return true;
}

void HelpWindow::ShowFile(const QString& path) {
  const int hash = path.indexOf('#');
  const QFileInfo page(QDir::cleanPath(QFileInfo(hash < 0 ? path : path.left(hash)).absoluteFilePath()));
  // The page's folder is the one the window shows pages of from now on.
  folder_ = page.path();
  realFolder_ = QFileInfo(folder_).canonicalFilePath();
  QUrl url = QUrl::fromLocalFile(page.filePath());
  if (hash >= 0) url.setFragment(path.mid(hash + 1));
  browser->setSource(url);
  // A page opened again starts from its top rather than where the reader left it.
  if (!url.hasFragment()) browser->verticalScrollBar()->setValue(0);
  show();
  raise();
  activateWindow();
}

QString HelpWindow::AllowedPage(const QUrl& url) const {
  if (folder_.isEmpty() || realFolder_.isEmpty() || !url.isLocalFile() || !url.host().isEmpty()) return {};
  const QString path = url.toLocalFile();
  // Right in the folder, by name: no "..", no subfolder, no other folder.
  if (!path.startsWith('/') || QDir::cleanPath(path) != path) return {};
  const QFileInfo info(path);
  if (info.path() != folder_ || !info.fileName().endsWith(QStringLiteral(".html"))) return {};
  // And where it really is: a link that leads out of the folder is refused,
  // and so is anything but a regular file (a device, a FIFO).
  const QString real = info.canonicalFilePath();
  if (real.isEmpty() || QFileInfo(real).path() != realFolder_) return {};
  struct stat st {};
  if (::stat(QFile::encodeName(real).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return real;
}

void HelpWindow::FollowLink(const QUrl& link) {
  const QUrl target = browser->source().resolved(link);
  if (AllowedPage(target).isEmpty()) {
    lblSTATUS->setText(texts_.linkRefused + QStringLiteral(" ") + target.toDisplayString());
    return;
  }
  browser->setSource(target);
}

void HelpWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void HelpWindow::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  emit closed();
}

}  // namespace qv::gui
