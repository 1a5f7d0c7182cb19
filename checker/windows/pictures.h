// The checker's own pictures: SVG drawings rendered to pixmaps.
#pragma once

#include <QPixmap>

namespace qv::checkwin {

enum class Picture {
  kTest,        // magnifier over a shield: test checksums
  kCreate,      // a document with a plus
  kDelete,      // a document with a cross
  kExceptions,  // a document with a minus
  kSettings,    // a gear
  kLocality,    // a folder
  kReport,      // a list
  kUpdate,      // a downward arrow into a tray
  kHelp,        // a question mark
  kProgram,     // the program's icon
};

QPixmap RenderPicture(Picture picture, int size);
// The start window's picture with the product name.
QPixmap StartPicture();

}  // namespace qv::checkwin
