// Small pieces of the checker's windows: the command labels with their hover
// colours, clickable pictures, the start window and the "Add extension" dialog.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QWidget>
#include <functional>

class QLineEdit;
class QPushButton;

namespace qv::checkwin {

// A label that acts as a button. Large: green, lime and underlined under the
// mouse; small: grey, lime and underlined under the mouse; link: the window's
// text colour, underlined under the mouse.
class CommandLabel : public QLabel {
  Q_OBJECT

 public:
  enum class Kind { kLarge, kSmall, kLink };
  CommandLabel(Kind kind, QWidget* parent);
  bool Highlighted() const { return highlighted_; }
  void SetHighlighted(bool on);

 signals:
  void clicked();

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  Kind kind_;
  bool highlighted_ = false;
};

// A picture that acts as a button.
class ClickablePicture : public QLabel {
  Q_OBJECT

 public:
  using QLabel::QLabel;

 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

// The borderless start window shown during start-up.
class TfrmQVCHECK_INIT : public QWidget {
  Q_OBJECT

 public:
  TfrmQVCHECK_INIT();
};

// "Add extension": an edit box with Add and Cancel. `onAdd` receives the text
// as typed and is called only for a non-empty text.
class TfrmEXTENSION_ADD : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmEXTENSION_ADD(QWidget* parent = nullptr);
  std::function<void(const QString&)> onAdd;
  std::function<void()> onEmpty;

  QLabel* lblADD_EXTENSION_INFO = nullptr;
  QLineEdit* edEXTENSION_ADD = nullptr;
  QPushButton* btnADD_EXTENSION = nullptr;
  QPushButton* btnCANCEL = nullptr;

 public slots:
  void btnADD_EXTENSIONClick();
};

// A modal file chooser for one existing file; empty when cancelled.
// `filter` is in the toolkit's form ("Name (*.ext);;All files (*)").
QString ChooseFile(QWidget* parent, const char* objectName, const QString& filter,
                   const QString& defaultSuffix = QString());

}  // namespace qv::checkwin
