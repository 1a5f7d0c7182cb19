/*
 * Builds a fixed-size window from a label holding the rendered picture and further labels stacked
 * above it. AddText belongs before ShowAndPaint, since a child added to a visible widget stays
 * hidden until shown itself.
 */
#include "gui/splash_window.h"

#include <QCoreApplication>
#include <QLabel>
#include <QScreen>

#include "gui/svg_picture.h"

namespace qv::gui {

SplashWindow::SplashWindow(const QString& picture, QSize size, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
  setFixedSize(size);
  picture_ = new QLabel(this);
  picture_->setGeometry(QRect(QPoint(0, 0), size));
  picture_->setPixmap(SvgPixmap(picture, size, devicePixelRatioF()));
}

QLabel* SplashWindow::AddText(const char* objectName, const QString& text, const QFont& font,
                              const QColor& color, const QRect& area, Qt::Alignment alignment) {
  auto* label = new QLabel(text, this);
  label->setObjectName(objectName);
  label->setAttribute(Qt::WA_TranslucentBackground);
  label->setFont(font);
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, color);
  label->setPalette(p);
  label->setAlignment(alignment);
  label->setGeometry(area);
  return label;
}

void SplashWindow::ShowAndPaint() {
  // Subtracting the window's own centre gives its top left corner: 959 - 199 = 760 for a width of
  // 400 on 1920 pixels.
  if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
  show();
  // Other events already queued are handled in this pass too.
  QCoreApplication::processEvents();
}

}  // namespace qv::gui
