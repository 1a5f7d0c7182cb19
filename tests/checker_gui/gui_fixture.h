// Shared by the checker's window tests and its screenshot program: a program
// folder with its files, a language file of longer texts, and an answerer
// for modal boxes and file choosers.
#pragma once

#include <QFileDialog>
#include <QMessageBox>
#include <QString>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

namespace qv::test {

// Writes a language file (*.crd) giving every checker key its built-in
// English text made longer by `growth` (0.4: 40% longer), each word
// stretched by repeating letters so that lines still break at blanks.
// Leading and trailing blanks are kept (values are read raw).
void WriteLongLanguageFile(const std::string& path, double growth);

// Writes a language file giving every checker key the text "<prefix><key>".
void WriteMarkedLanguageFile(const std::string& path, const std::string& prefix);

// Answers every modal message box and file chooser that opens while it
// lives. Message boxes are recorded and closed with OK; a file chooser gets
// the next entry of `files` (an empty entry cancels it).
class ModalAnswerer {
 public:
  struct Box {
    QMessageBox::Icon icon;
    QString text;
  };
  ModalAnswerer();
  std::vector<Box> boxes;
  std::vector<QString> files;
  std::vector<QString> chooserNames;  // object names of the choosers answered
  // Runs at every poll while no modal window is open (may be empty).
  std::function<void()> idle;

 private:
  QTimer timer_;
};

}  // namespace qv::test
