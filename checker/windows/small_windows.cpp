/*
 * Lays three lines of text over the start picture, and runs a modal dialog that hands its caller
 * one path. The two parts share no state; a cancelled dialog and an empty selection both come back
 * as an empty string.
 */
#include "checker/windows/small_windows.h"

#include <QFileDialog>
#include <QLabel>

#include "checker/windows/pictures.h"
#include "gui/fonts.h"

namespace qv::checkwin {

TfrmQVCHECK_INIT::TfrmQVCHECK_INIT() : gui::SplashWindow(StartPictureFile(), QSize(549, 376)) {
  setObjectName("frmQVCHECK_INIT");
  setWindowTitle("ProgramStartForm");
  picture_->setObjectName("imgQVCHECK");
  const QColor lime(0x7d, 0xff, 0x8b);
  AddText("lblTITLE", QStringLiteral("Quarvex.CRC"), gui::DisplayFont(44), lime,
          QRect(30, 90, 360, 60));
  // The title box ends where this one begins: 90 + 60 = 150.
  AddText("lblSUBTITLE", QStringLiteral("for Windows 95-XP workstations"), gui::NarrowFont(24),
          lime, QRect(30, 150, 380, 34));
  AddText("lblMAKER", QStringLiteral("The Quarvex project"), gui::PlainFont(16, true),
          QColor(200, 200, 200), QRect(30, 320, 490, 30));
}

QString ChooseFile(QWidget* parent, const char* objectName, const QString& filter,
                   const QString& defaultSuffix) {
  QFileDialog chooser(parent);
  chooser.setObjectName(objectName);
  chooser.setFileMode(QFileDialog::ExistingFile);
  chooser.setNameFilter(filter);
  chooser.setDefaultSuffix(defaultSuffix);
  // Qt's own dialog is a real widget tree, so the object name above belongs to what is on screen.
  chooser.setOption(QFileDialog::DontUseNativeDialog, true);
  if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return QString();
  return chooser.selectedFiles().first();
}

}  // namespace qv::checkwin
