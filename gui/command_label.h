// Clickable labels of the main windows. A command label (hover on) turns its
// font to the highlight colour and underlines it while the mouse is over it;
// pictures and info labels use the same class with hover off, only to be
// clickable.
#pragma once

#include <QColor>
#include <QLabel>

namespace qv::gui {

// The colours of both programs' main windows: large command labels green,
// small commands and info lines grey, every command lime under the mouse.
inline const QColor kCommandGreen{0x00, 0x80, 0x00};
inline const QColor kCommandGrey{0xa0, 0xa0, 0xa0};
inline const QColor kCommandLime{0x00, 0xff, 0x00};

class CommandLabel : public QLabel {
  Q_OBJECT

 public:
  explicit CommandLabel(QWidget* parent = nullptr, bool hoverEffect = true);

  void SetColors(const QColor& normal, const QColor& highlight);
  bool IsHighlighted() const { return highlighted_; }

 signals:
  void clicked();

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void SetHighlighted(bool on);

  bool hoverEffect_;
  bool highlighted_ = false;
  QColor normal_{Qt::green};
  QColor highlight_{0, 255, 0};
};

}  // namespace qv::gui
