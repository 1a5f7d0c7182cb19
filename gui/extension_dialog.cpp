/*
 * Asks for one extension in a window that blocks its opener by disabling it, not by running a
 * modal loop. Open returns at once, and the typed text arrives later through extensionAdded. Add,
 * Cancel and closing the window all end in ReturnToOpener, which enables the opener again.
 */
#include "gui/extension_dialog.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include "gui/dialogs.h"
#include "gui/placement.h"

namespace qv::gui {

// The texts are held by reference, so the language table must outlive the dialog.
ExtensionAddDialog::ExtensionAddDialog(const LanguageTexts& texts, ExtensionDialogKeys keys,
                                       QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      texts_(texts), keys_(keys) {
  setObjectName("TfrmEXTENSION_ADD");
  lblADD_EXTENSION_INFO = new QLabel(this);
  lblADD_EXTENSION_INFO->setObjectName("lblADD_EXTENSION_INFO");
  edEXTENSION_ADD = new QLineEdit(this);
  edEXTENSION_ADD->setObjectName("edEXTENSION_ADD");
  edEXTENSION_ADD->setMinimumWidth(240);
  lblADD_EXTENSION_INFO->setBuddy(edEXTENSION_ADD);
  btnADD_EXTENSION = new QPushButton(this);
  btnADD_EXTENSION->setObjectName("btnADD_EXTENSION");
  btnADD_EXTENSION->setDefault(true);
  btnADD_EXTENSION->setAutoDefault(true);
  btnCANCEL = new QPushButton(this);
  btnCANCEL->setObjectName("btnCANCEL");

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnADD_EXTENSION);
  buttons->addWidget(btnCANCEL);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lblADD_EXTENSION_INFO);
  layout->addWidget(edEXTENSION_ADD);
  layout->addSpacing(6);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(btnADD_EXTENSION, &QPushButton::clicked, this, &ExtensionAddDialog::btnADD_EXTENSIONClick);
  connect(btnCANCEL, &QPushButton::clicked, this, &ExtensionAddDialog::btnCANCELClick);
  // This is a plain QWidget, not a QDialog, so the default button would not answer Enter pressed
  // in the edit field.
  connect(edEXTENSION_ADD, &QLineEdit::returnPressed, this, &ExtensionAddDialog::btnADD_EXTENSIONClick);
  ApplyTexts();
}

void ExtensionAddDialog::ApplyTexts() {
  setWindowTitle(Text(texts_, keys_.caption));
  lblADD_EXTENSION_INFO->setText(Text(texts_, keys_.info));
  btnADD_EXTENSION->setText(Text(texts_, keys_.add));
  btnCANCEL->setText(Text(texts_, keys_.cancel));
  adjustSize();
}

void ExtensionAddDialog::Open(QWidget* opener) {
  opener_ = opener;
  if (opener_ != nullptr) opener_->setEnabled(false);
  edEXTENSION_ADD->clear();
  adjustSize();
  // Subtracts half the dialog from the middle of the desktop: a 300x100 dialog on a 1920x1040 area
  // at 0,0 moves to 959-149, 519-49, that is 810,470.
  if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
  ShowInFront(this, opener_);
  edEXTENSION_ADD->setFocus();
}

void ExtensionAddDialog::btnADD_EXTENSIONClick() {
  QString text = edEXTENSION_ADD->text();
  // Only an empty text is refused, and the dialog then stays open; a single blank is passed on.
  if (text.isEmpty()) {
    ShowMessageBox(this, MessageKind::kWarning, windowTitle(), Text(texts_, keys_.notValid));
    return;
  }
  hide();
  emit extensionAdded(text);
  ReturnToOpener(true);
}

void ExtensionAddDialog::btnCANCELClick() {
  hide();
  ReturnToOpener(true);
}

// Reached by closing the window, not by hide(), so the two buttons do not come through here.
void ExtensionAddDialog::closeEvent(QCloseEvent* event) {
  event->accept();
  ReturnToOpener(false);
}

// Undoes the disabling done in Open; an exit that skipped this would leave the opener blocked.
void ExtensionAddDialog::ReturnToOpener(bool show) {
  if (opener_ == nullptr) return;
  opener_->setEnabled(true);
  if (show) {
    opener_->show();
    opener_->raise();
    opener_->activateWindow();
  }
}

}  // namespace qv::gui
