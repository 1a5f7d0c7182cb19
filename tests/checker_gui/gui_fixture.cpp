/*
 * Writes language files for tests and answers modal windows without a user. Both writers pass a
 * text function to one routine, which walks the checker's key list and writes one line per key.
 * The answerer works from a timer: a modal window runs its own event loop, in which the timer
 * still fires, so code blocked on the window gets its answer from a later tick.
 */
#include "tests/checker_gui/gui_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <cctype>
#include <cmath>

#include "checker/checker_keys.h"
#include "tests/support/test_support.h"

namespace qv::test {
namespace {

std::string Stretch(const std::string& text, double growth) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return text;
  size_t last = text.find_last_not_of(' ');
  std::string core = text.substr(first, last - first + 1);
  // With growth 0.4, "Open file" (9 characters, 8 letters) wants 13, so need is 4 and every second
  // letter is doubled: "Oppenn fiilee". Growth must not be negative, or the unsigned need would
  // wrap.
  size_t want = static_cast<size_t>(std::ceil(static_cast<double>(core.size()) * (1.0 + growth)));
  size_t need = want - core.size();
  size_t letters = 0;
  for (char c : core) letters += std::isalpha(static_cast<unsigned char>(c)) ? 1 : 0;
  // Repeat letters spread evenly over the text; pad when there are too few.
  size_t every = letters > need && need > 0 ? letters / need : 1;
  std::string out;
  size_t seen = 0;
  for (char c : core) {
    out.push_back(c);
    if (!std::isalpha(static_cast<unsigned char>(c)) || need == 0) continue;
    if (++seen % every == 0) {
      out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
      --need;
    }
  }
  out.append(need, '.');
  return text.substr(0, first) + out + text.substr(last + 1);
}

void WriteLanguage(const std::string& path,
                   const std::function<std::string(const LanguageKey&)>& text) {
  std::string data = "[Windows]\r\n";
  for (const LanguageKey& key : CheckerLanguageKeys())
    data += std::string(key.key) + "=" + text(key) + "\r\n";
  WriteFile(path, data);
}

}  // namespace

void WriteLongLanguageFile(const std::string& path, double growth) {
  WriteLanguage(path, [growth](const LanguageKey& key) { return Stretch(key.builtIn, growth); });
}

void WriteMarkedLanguageFile(const std::string& path, const std::string& prefix) {
  WriteLanguage(path, [&prefix](const LanguageKey& key) { return prefix + key.key; });
}

ModalAnswerer::ModalAnswerer() {
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      boxes.push_back({box->icon(), box->text()});
      box->button(QMessageBox::Ok)->click();
      return;
    }
    if (auto* chooser = qobject_cast<QFileDialog*>(modal)) {
      chooserNames.push_back(chooser->objectName());
      QString file = files.empty() ? QString() : files.front();
      // An empty entry is used up too, so it cancels just one chooser; once no entries are left,
      // further choosers are cancelled.
      if (!files.empty()) files.erase(files.begin());
      if (file.isEmpty()) {
        chooser->reject();
      } else {
        chooser->selectFile(file);
        // accept is protected in QFileDialog, so it is called by name as a slot.
        QMetaObject::invokeMethod(chooser, "accept");
      }
      return;
    }
    if (modal == nullptr && idle) idle();
  });
  timer_.start(5);
}

}  // namespace qv::test
