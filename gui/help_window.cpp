#include "gui/help_window.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "gui/dialogs.h"
#include "gui/placement.h"
#include "platform/places.h"

namespace qv::gui {

HelpWindow::HelpWindow() : QWidget(nullptr, Qt::Window) {
  setObjectName("frmHELP");
  // Help stays open beside the program but never keeps it alive by itself.
  setAttribute(Qt::WA_QuitOnClose, false);
  browser = new QTextBrowser(this);
  browser->setObjectName("HELP_BROWSER");
  // Pages and anchors open here; addresses of the web go to the desktop.
  browser->setOpenLinks(true);
  browser->setOpenExternalLinks(true);
  btnBACK = new QPushButton(this);
  btnBACK->setObjectName("btnBACK");
  btnBACK->setEnabled(false);
  btnBACK->setAutoDefault(false);
  btnCLOSE = new QPushButton(this);
  btnCLOSE->setObjectName("btnCLOSE");
  btnCLOSE->setAutoDefault(false);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnBACK);
  buttons->addStretch(1);
  buttons->addWidget(btnCLOSE);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addWidget(browser, 1);
  layout->addLayout(buttons);

  connect(btnBACK, &QPushButton::clicked, browser, &QTextBrowser::backward);
  connect(btnCLOSE, &QPushButton::clicked, this, &QWidget::close);
  connect(browser, &QTextBrowser::backwardAvailable, btnBACK, &QPushButton::setEnabled);
  connect(browser, &QTextBrowser::sourceChanged, this, &HelpWindow::UpdateTitle);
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
  QUrl url = QUrl::fromLocalFile(QFileInfo(hash < 0 ? path : path.left(hash)).absoluteFilePath());
  if (hash >= 0) url.setFragment(path.mid(hash + 1));
  browser->setSource(url);
  // A page opened again starts from its top rather than where the reader left it.
  if (!url.hasFragment()) browser->verticalScrollBar()->setValue(0);
  show();
  raise();
  activateWindow();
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
