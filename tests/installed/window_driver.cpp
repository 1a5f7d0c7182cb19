// Preloaded (LD_PRELOAD) into a real program that opens its windows with
// Qt's offscreen platform, this drives them as a user would: once a window is
// up and no box is open, it takes the steps of QV_DRIVER_STEPS one at a time
// (one step a line; a step waits up to 12 s for its window to be made):
//   check WINDOW/NAME=0|1   click a check box unless it is so already
//   text WINDOW/NAME=TEXT   type into a line edit
//   add WINDOW/NAME=TEXT    add a line to a list box
//   click WINDOW/NAME       press a button
//   dump WINDOW/NAME        write "NAME=<state>" to the log
//   quit                    end the program's event loop
// WINDOW is the object name of a top-level window, NAME a child's. Every
// message box is answered with its first button after "box <icon> <text>"
// (line breaks as "\n") is written to the log QV_DRIVER_LOG; so is a step
// that names no widget ("missing ..."). The program then runs on as usual.
// With QV_DRIVER_SHOTS naming a folder, each box is also saved there as
// box-<n>.png, to be looked at.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdlib>

namespace {

QStringList steps;
bool busy = false;
// Ticks a step has waited for its window: the splash is up before the
// program's windows are made, longer on a loaded machine.
int waited = 0;
constexpr int kMaxWaits = 400;  // 12 s of 30 ms ticks

void Log(const QString& line) {
  QFile file(QString::fromLocal8Bit(std::getenv("QV_DRIVER_LOG")));
  if (!file.open(QIODevice::Append | QIODevice::Text)) return;
  QString flat = line;
  flat.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
  file.write(flat.toUtf8() + "\n");
}

QWidget* Find(const QString& path) {
  const QString window = path.section(QLatin1Char('/'), 0, 0);
  const QString name = path.section(QLatin1Char('/'), 1);
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->objectName() != window) continue;
    if (QWidget* child = top->findChild<QWidget*>(name)) return child;
  }
  return nullptr;
}

QString State(QWidget* widget) {
  if (auto* list = qobject_cast<QListWidget*>(widget)) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
    return items.join(QLatin1Char('|'));
  }
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text();
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->isChecked() ? "1" : "0";
  return QStringLiteral("?");
}

void RunStep(const QString& step) {
  if (step == QLatin1String("quit")) {
    QCoreApplication::quit();
    return;
  }
  const QString verb = step.section(QLatin1Char(' '), 0, 0);
  const QString rest = step.section(QLatin1Char(' '), 1);
  const QString path = rest.section(QLatin1Char('='), 0, 0);
  const QString value = rest.section(QLatin1Char('='), 1);
  QPointer<QWidget> widget = Find(path);
  if (widget == nullptr && ++waited < kMaxWaits) {
    steps.prepend(step);  // again at the next tick
    return;
  }
  waited = 0;
  if (widget == nullptr) {
    Log("missing " + path);
    return;
  }
  if (verb == QLatin1String("check")) {
    auto* box = qobject_cast<QAbstractButton*>(widget.data());
    if (box != nullptr && box->isChecked() != (value == QLatin1String("1"))) box->click();
  } else if (verb == QLatin1String("text")) {
    if (auto* edit = qobject_cast<QLineEdit*>(widget.data())) edit->setText(value);
  } else if (verb == QLatin1String("add")) {
    if (auto* list = qobject_cast<QListWidget*>(widget.data())) list->addItem(value);
  } else if (verb == QLatin1String("click")) {
    if (auto* button = qobject_cast<QAbstractButton*>(widget.data())) button->click();
  } else if (verb == QLatin1String("dump")) {
    Log(widget->objectName() + "=" + State(widget));
  }
}

// Answers the open message boxes; then, when a window is up and nothing is
// in progress, takes the next step.
void Tick() {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(top);
    if (box == nullptr || !box->isVisible() || box->property("qvAnswered").toBool()) continue;
    box->setProperty("qvAnswered", true);
    Log(QStringLiteral("box %1 %2").arg(static_cast<int>(box->icon())).arg(box->text()));
    if (const char* shots = std::getenv("QV_DRIVER_SHOTS")) {
      static int count = 0;
      box->grab().save(QStringLiteral("%1/box-%2.png").arg(QString::fromLocal8Bit(shots)).arg(++count));
    }
    const QList<QAbstractButton*> buttons = box->buttons();
    if (!buttons.isEmpty()) buttons.first()->click();
    else box->reject();
    return;
  }
  if (busy || steps.isEmpty() || QApplication::activeModalWidget() != nullptr) return;
  bool windowUp = false;
  for (QWidget* top : QApplication::topLevelWidgets())
    windowUp = windowUp || (top->isVisible() && qobject_cast<QMessageBox*>(top) == nullptr);
  if (!windowUp) return;
  // Out of this timer's call: a box the step opens runs a loop of its own,
  // in which this timer must fire again to answer it.
  busy = true;
  QTimer::singleShot(0, [step = steps.takeFirst()] {
    RunStep(step);
    busy = false;
  });
}

void Start() {
  steps = QString::fromLocal8Bit(std::getenv("QV_DRIVER_STEPS")).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  auto* timer = new QTimer(QCoreApplication::instance());
  QObject::connect(timer, &QTimer::timeout, Tick);
  timer->start(30);
}

// Runs when the program makes its application object.
[[maybe_unused]] const bool registered = [] {
  if (std::getenv("QV_DRIVER_LOG") != nullptr) qAddPreRoutine(Start);
  return true;
}();

}  // namespace
