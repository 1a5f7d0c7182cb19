/*
 * Lays fixed captions over the start picture and builds the About box's lines around the
 * definition counts.
 */
#include "scanner/app/windows/splash.h"

#include <QLabel>

#include "gui/fonts.h"
namespace qv {

TfrmQVSCAN_INIT::TfrmQVSCAN_INIT(QWidget* parent)
    : gui::SplashWindow(QStringLiteral(":/qvscan/splash.svg"), QSize(549, 376), parent) {
  setObjectName("frmQVSCAN_INIT");
  setWindowTitle(QStringLiteral("ProgramStartForm"));
  picture_->setObjectName("imgQVSCAN");
  const QColor lime(0, 255, 0);
  AddText("lblTITLE", QStringLiteral("Quarvex anti-virus"), gui::DisplayFont(44), lime, QRect(150, 150, 390, 56));
  // The title's box is 56 high from y 150, so this one starts at 206, directly below it.
  AddText("lblPLATFORM", QStringLiteral("for Windows 95-XP workstations"), gui::NarrowFont(24), lime,
          QRect(150, 206, 390, 32));
  AddText("lblMAKER", QString::fromUtf8(kMakerLine), gui::PlainFont(16, true), Qt::white,
          QRect(150, 330, 390, 24));
}

QStringList AboutLines(const QString& applicationName, const DefinitionLoad& load) {
  // The empty strings are blank rows that set the name and the maker's line apart from the version
  // and counts.
  return {applicationName,
          QString(),
          QString::fromUtf8(kVersionLine),
          QString::fromStdString(DefinitionCountsLine(load)),
          QString(),
          QString::fromUtf8(kMakerLine)};
}

}  // namespace qv
