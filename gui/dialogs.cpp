#include "gui/dialogs.h"

#include <QApplication>
#include <QDir>
#include <algorithm>
#include <QFileDialog>
#include <QMessageBox>
#include <QWindow>

namespace qv::gui {
namespace {

// True when `window` was opened over `owner`, directly or through others.
bool OpenedOver(const QWidget* window, const QWidget* owner) {
  const QWindow* target = owner->window()->windowHandle();
  for (const QWindow* w = window->windowHandle(); w != nullptr && target != nullptr; w = w->transientParent())
    if (w->transientParent() == target) return true;
  return false;
}

// A box belongs to a window that takes input, so that it opens over the
// window the user works in and gives the focus back to it when it closes. A
// disabled owner (a main window with a dialog open over it) passes the box
// to the active window, else to the window opened over it last.
QWidget* BoxOwner(QWidget* owner) {
  if (owner == nullptr || owner->window()->isEnabled()) return owner;
  if (QWidget* active = QApplication::activeWindow(); active != nullptr && active->isEnabled())
    return active;
  QWidget* chosen = owner;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->isEnabled() && OpenedOver(w, owner) && (chosen == owner || OpenedOver(w, chosen)))
      chosen = w;
  return chosen;
}

// Shows the box until it is answered, then gives the focus back to the
// window it was over (the window manager may have picked another).
void Run(QMessageBox& box) {
  box.exec();
  if (QWidget* owner = box.parentWidget(); owner != nullptr && owner->window()->isVisible() &&
                                           owner->window()->isEnabled())
    owner->window()->activateWindow();
}

}  // namespace

void ShowMessageBox(QWidget* owner, MessageKind kind, const QString& caption, const QString& text) {
  QMessageBox::Icon icon = kind == MessageKind::kError     ? QMessageBox::Critical
                           : kind == MessageKind::kWarning ? QMessageBox::Warning
                                                           : QMessageBox::Information;
  QMessageBox box(icon, caption, text, QMessageBox::Ok, BoxOwner(owner));
  box.setTextFormat(Qt::PlainText);
  Run(box);
}

void ShowListBox(QWidget* owner, const QString& caption, const QString& heading, const QStringList& lines) {
  constexpr int kShownLines = 10;
  QMessageBox box(QMessageBox::Warning, caption, QString(), QMessageBox::Ok, BoxOwner(owner));
  box.setTextFormat(Qt::PlainText);
  // Wide enough that a path and its reason mostly keep to one line.
  box.setStyleSheet(QStringLiteral("QLabel#qt_msgbox_label { min-width: 720px; }"));
  if (lines.size() <= kShownLines) {
    box.setText(heading + '\n' + lines.join('\n'));
  } else {
    box.setText(heading + '\n' + lines.mid(0, kShownLines).join('\n') +
                QStringLiteral("\n... (%1 in all; Show Details... lists every one)").arg(lines.size()));
    box.setDetailedText(lines.join('\n'));
  }
  Run(box);
}

void ShowAboutBox(QWidget* owner, const QString& caption, const QStringList& lines) {
  QMessageBox box(QMessageBox::Information, caption, lines.join('\n'), QMessageBox::Ok, BoxOwner(owner));
  box.setTextFormat(Qt::PlainText);
  // A long line (the scanner's record counts) keeps to one line.
  qsizetype longest = 0;
  for (const QString& line : lines) longest = std::max(longest, line.size());
  if (longest > 60) box.setStyleSheet(QStringLiteral("QLabel#qt_msgbox_label { min-width: %1ex; }").arg(longest + 4));
  Run(box);
}

QString ChooseFolder(QWidget* owner, const QString& title) {
  QFileDialog dialog(owner, title);
  dialog.setObjectName(kFolderChooserName);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  // Our own chooser: the same on every desktop, and reachable by tests.
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setWindowModality(Qt::ApplicationModal);
  if (dialog.exec() != QDialog::Accepted) return {};
  QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return {};
  return QDir(chosen.first()).absolutePath();
}

}  // namespace qv::gui
