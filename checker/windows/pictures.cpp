/*
 * Maps each picture to its SVG resource and renders it as a square pixmap, registering the
 * resources before a path is handed out.
 */
#include "checker/windows/pictures.h"

#include "gui/svg_picture.h"

// Stands outside the namespace because Q_INIT_RESOURCE does not work inside one; repeated calls do
// no harm.
static void InitPictureResources() { Q_INIT_RESOURCE(pictures); }

namespace qv::checkwin {

QString PictureFile(Picture picture) {
  InitPictureResources();
  switch (picture) {
    case Picture::kTest: return ":/checker/test.svg";
    case Picture::kCreate: return ":/checker/create.svg";
    case Picture::kDelete: return ":/checker/delete.svg";
    case Picture::kExceptions: return ":/checker/exceptions.svg";
    case Picture::kSettings: return ":/checker/settings.svg";
    case Picture::kLocality: return ":/checker/locality.svg";
    case Picture::kReport: return ":/checker/report.svg";
    case Picture::kUpdate: return ":/checker/update.svg";
    case Picture::kHelp: return ":/checker/help.svg";
    // The program's icon is also the fallback for a value outside the enum.
    case Picture::kProgram: break;
  }
  return ":/checker/qvcheck.svg";
}

QString StartPictureFile() {
  InitPictureResources();
  return ":/checker/start.svg";
}

QPixmap RenderPicture(Picture picture, int size) {
  return gui::SvgPixmap(PictureFile(picture), QSize(size, size));
}

}  // namespace qv::checkwin
