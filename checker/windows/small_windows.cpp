#include "checker/windows/small_windows.h"

#include <QEnterEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "checker/windows/pictures.h"

namespace qv::checkwin {

namespace {
const QColor kGreen(0x00, 0xc0, 0x00);
const QColor kLime(0x00, 0xff, 0x00);
const QColor kGrey(0xa0, 0xa0, 0xa0);
}  // namespace

CommandLabel::CommandLabel(Kind kind, QWidget* parent) : QLabel(parent), kind_(kind) {
  setCursor(Qt::PointingHandCursor);
  QFont f = font();
  if (kind_ == Kind::kLarge) {
    f.setFamilies({"Impact", "DejaVu Sans Condensed", "DejaVu Sans"});
    f.setPixelSize(27);
    f.setBold(true);
  } else if (kind_ == Kind::kSmall) {
    f.setPixelSize(13);
    f.setBold(true);
  }
  setFont(f);
  SetHighlighted(false);
}

void CommandLabel::SetHighlighted(bool on) {
  highlighted_ = on;
  QFont f = font();
  f.setUnderline(on);
  setFont(f);
  if (kind_ == Kind::kLink) return;
  QPalette p = palette();
  p.setColor(QPalette::WindowText, on ? kLime : kind_ == Kind::kLarge ? kGreen : kGrey);
  setPalette(p);
}

void CommandLabel::enterEvent(QEnterEvent* event) {
  SetHighlighted(true);
  QLabel::enterEvent(event);
}

void CommandLabel::leaveEvent(QEvent* event) {
  SetHighlighted(false);
  QLabel::leaveEvent(event);
}

void CommandLabel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    emit clicked();
  QLabel::mouseReleaseEvent(event);
}

void ClickablePicture::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    emit clicked();
  QLabel::mouseReleaseEvent(event);
}

TfrmQVCHECK_INIT::TfrmQVCHECK_INIT()
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint) {
  setObjectName("frmQVCHECK_INIT");
  setWindowTitle("ProgramStartForm");
  auto* picture = new QLabel(this);
  picture->setObjectName("imgQVCHECK");
  picture->setPixmap(StartPicture());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(picture);
  setFixedSize(picture->pixmap().size());
  if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}

TfrmEXTENSION_ADD::TfrmEXTENSION_ADD(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setObjectName("TfrmEXTENSION_ADD");
  lblADD_EXTENSION_INFO = new QLabel(this);
  lblADD_EXTENSION_INFO->setObjectName("lblADD_EXTENSION_INFO");
  edEXTENSION_ADD = new QLineEdit(this);
  edEXTENSION_ADD->setObjectName("edEXTENSION_ADD");
  edEXTENSION_ADD->setMinimumWidth(260);
  btnADD_EXTENSION = new QPushButton(this);
  btnADD_EXTENSION->setObjectName("btnADD_EXTENSION");
  btnADD_EXTENSION->setDefault(true);
  btnCANCEL = new QPushButton(this);
  btnCANCEL->setObjectName("btnCANCEL");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnADD_EXTENSION);
  buttons->addWidget(btnCANCEL);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lblADD_EXTENSION_INFO);
  layout->addWidget(edEXTENSION_ADD);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  connect(btnADD_EXTENSION, &QPushButton::clicked, this, &TfrmEXTENSION_ADD::btnADD_EXTENSIONClick);
  connect(btnCANCEL, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmEXTENSION_ADD::btnADD_EXTENSIONClick() {
  QString text = edEXTENSION_ADD->text();
  if (text.isEmpty()) {
    if (onEmpty) onEmpty();
    return;
  }
  hide();
  if (onAdd) onAdd(text);
  accept();
}

QString ChooseFile(QWidget* parent, const char* objectName, const QString& filter,
                   const QString& defaultSuffix) {
  QFileDialog chooser(parent);
  chooser.setObjectName(objectName);
  chooser.setFileMode(QFileDialog::ExistingFile);
  chooser.setNameFilter(filter);
  chooser.setDefaultSuffix(defaultSuffix);
  chooser.setOption(QFileDialog::DontUseNativeDialog, true);
  if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return QString();
  return chooser.selectedFiles().first();
}

}  // namespace qv::checkwin
