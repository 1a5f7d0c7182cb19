// Pictures drawn as SVG (kept as Qt resources) rendered at the size a window
// needs, sharp on high-density screens too.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace qv::gui {

// The picture at `path` (":/..." or a file) scaled to `size` logical pixels;
// a null pixmap when the file cannot be read.
QPixmap SvgPixmap(const QString& path, QSize size, qreal devicePixelRatio = 1.0);
// A window or menu icon from an SVG picture.
QIcon SvgIcon(const QString& path);

}  // namespace qv::gui
