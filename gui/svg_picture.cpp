/*
 * Renders SVG files into transparent pixmaps, singly or as the set of sizes an icon offers.
 */
#include "gui/svg_picture.h"

#include <QPainter>
#include <QSvgRenderer>

namespace qv::gui {

QPixmap SvgPixmap(const QString& path, QSize size, qreal devicePixelRatio) {
  QSvgRenderer renderer(path);
  if (!renderer.isValid()) return {};
  QPixmap pixmap(size * devicePixelRatio);
  // At ratio 2, a size of 100 by 50 has 200 by 100 pixels, yet the painter still draws in logical
  // units.
  pixmap.setDevicePixelRatio(devicePixelRatio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
  return pixmap;
}

QIcon SvgIcon(const QString& path) {
  QIcon icon;
  for (int side : {16, 24, 32, 48, 64, 128}) {
    QPixmap pixmap = SvgPixmap(path, QSize(side, side));
    if (!pixmap.isNull()) icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace qv::gui
