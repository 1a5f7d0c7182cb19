#include "checker/windows/pictures.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QSvgRenderer>

static void InitPictureResources() { Q_INIT_RESOURCE(pictures); }

namespace qv::checkwin {
namespace {

const char* FileOf(Picture picture) {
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
    case Picture::kProgram: return ":/checker/qvcheck.svg";
  }
  return ":/checker/qvcheck.svg";
}

QPixmap RenderSvg(const QString& file, QSize size) {
  QPixmap pixmap(size);
  pixmap.fill(Qt::transparent);
  QSvgRenderer renderer(file);
  QPainter painter(&pixmap);
  renderer.render(&painter);
  return pixmap;
}

}  // namespace

QPixmap RenderPicture(Picture picture, int size) {
  InitPictureResources();
  return RenderSvg(QString::fromLatin1(FileOf(picture)), QSize(size, size));
}

QPixmap StartPicture() {
  QPixmap pixmap(549, 376);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient fade(0, 0, 0, 376);
  fade.setColorAt(0, QColor(0, 0, 0));
  fade.setColorAt(1, QColor(8, 40, 18));
  p.fillRect(pixmap.rect(), fade);
  p.drawPixmap(395, 40, RenderPicture(Picture::kProgram, 128));

  QFont title(QStringList{"Impact", "DejaVu Sans Condensed", "DejaVu Sans"});
  title.setPixelSize(44);
  title.setBold(true);
  p.setFont(title);
  p.setPen(QColor(0xb6, 0xff, 0x3b));
  p.drawText(QRect(30, 90, 380, 60), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Quarvex.CRC"));
  QFont line(QStringList{"Arial Narrow", "DejaVu Sans Condensed", "DejaVu Sans"});
  line.setPixelSize(22);
  p.setFont(line);
  p.drawText(QRect(30, 150, 380, 34), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("integrity checker for workstations"));
  QFont maker(QStringList{"Arial", "DejaVu Sans"});
  maker.setPixelSize(16);
  maker.setBold(true);
  p.setFont(maker);
  p.setPen(QColor(200, 200, 200));
  p.drawText(QRect(30, 320, 490, 30), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("The Quarvex project"));
  return pixmap;
}

}  // namespace qv::checkwin
