// The "Add extension" dialog (TfrmEXTENSION_ADD) of the scanner's and the
// checker's settings windows. Its texts come from the program's language
// table through the keys in `ExtensionDialogKeys`, which both programs share.
#pragma once

#include <QWidget>

#include "language/language.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace qv::gui {

struct ExtensionDialogKeys {
  const char* caption = "DlgApplicationAddExtension";
  const char* info = "DlgInfoExtensionAddExample";
  const char* add = "DlgAdd";
  const char* cancel = "DlgCancel";
  const char* notValid = "DlgNotValidExtension";
};

class ExtensionAddDialog : public QWidget {
  Q_OBJECT

 public:
  explicit ExtensionAddDialog(const LanguageTexts& texts, ExtensionDialogKeys keys = {},
                              QWidget* parent = nullptr);

  // Sets every caption from the current texts.
  void ApplyTexts();
  // Disables `opener` and shows the dialog centred on the desktop.
  void Open(QWidget* opener);

  QLabel* lblADD_EXTENSION_INFO = nullptr;
  QLineEdit* edEXTENSION_ADD = nullptr;
  QPushButton* btnADD_EXTENSION = nullptr;
  QPushButton* btnCANCEL = nullptr;

 signals:
  // The typed text, exactly as typed; emitted after the dialog is hidden and
  // before the opener is enabled again.
  void extensionAdded(const QString& text);

 public slots:
  void btnADD_EXTENSIONClick();
  void btnCANCELClick();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void ReturnToOpener(bool show);

  const LanguageTexts& texts_;
  ExtensionDialogKeys keys_;
  QWidget* opener_ = nullptr;
};

// The current text of `key` as a Qt string.
inline QString Text(const LanguageTexts& texts, const char* key) {
  return QString::fromStdString(texts[key]);
}

}  // namespace qv::gui
