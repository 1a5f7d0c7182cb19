// Base of the start windows: a borderless picture centred on the desktop,
// sized to the picture, with transparent text labels over it. Shown while a
// program starts and painted by one explicit pass of event processing.
#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

class QLabel;

namespace qv::gui {

class SplashWindow : public QWidget {
  Q_OBJECT

 public:
  // `picture` is an SVG resource drawn at `size`.
  SplashWindow(const QString& picture, QSize size, QWidget* parent = nullptr);

  // A transparent label over the picture.
  QLabel* AddText(const char* objectName, const QString& text, const QFont& font, const QColor& color,
                  const QRect& area, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
  // Shows the window centred and lets it paint once.
  void ShowAndPaint();

 protected:
  QLabel* picture_ = nullptr;
};

}  // namespace qv::gui
