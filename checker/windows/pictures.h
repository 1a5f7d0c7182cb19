// The checker's own pictures (SVG resources in the scanner's style).
#pragma once

#include <QPixmap>
#include <QString>

namespace qv::checkwin {

enum class Picture {
  kTest,        // a shield with a tick under a magnifier: test checksums
  kCreate,      // a document with a plus
  kDelete,      // a document with a cross
  kExceptions,  // a document with a "no" sign
  kSettings,    // a gear
  kLocality,    // a folder
  kReport,      // a list
  kUpdate,      // a downward arrow into a tray
  kHelp,        // a question mark
  kProgram,     // the program's icon
};

QPixmap RenderPicture(Picture picture, int size);
// The resource of a picture, for icons.
QString PictureFile(Picture picture);
// The start window's background (549 x 376).
QString StartPictureFile();

}  // namespace qv::checkwin
