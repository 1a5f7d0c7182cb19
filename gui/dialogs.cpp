#include "gui/dialogs.h"

#include <QDir>
#include <algorithm>
#include <QFileDialog>
#include <QMessageBox>

namespace qv::gui {

void ShowMessageBox(QWidget* owner, MessageKind kind, const QString& caption, const QString& text) {
  QMessageBox::Icon icon = kind == MessageKind::kError     ? QMessageBox::Critical
                           : kind == MessageKind::kWarning ? QMessageBox::Warning
                                                           : QMessageBox::Information;
  QMessageBox box(icon, caption, text, QMessageBox::Ok, owner);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

void ShowListBox(QWidget* owner, const QString& caption, const QString& heading, const QStringList& lines) {
  constexpr int kShownLines = 10;
  QMessageBox box(QMessageBox::Warning, caption, QString(), QMessageBox::Ok, owner);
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
  box.exec();
}

void ShowAboutBox(QWidget* owner, const QString& caption, const QStringList& lines) {
  QMessageBox box(QMessageBox::Information, caption, lines.join('\n'), QMessageBox::Ok, owner);
  box.setTextFormat(Qt::PlainText);
  // A long line (the scanner's record counts) keeps to one line.
  qsizetype longest = 0;
  for (const QString& line : lines) longest = std::max(longest, line.size());
  if (longest > 60) box.setStyleSheet(QStringLiteral("QLabel#qt_msgbox_label { min-width: %1ex; }").arg(longest + 4));
  box.exec();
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
