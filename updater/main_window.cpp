/*
 * Builds the updater's window in code and runs updates from it on the GUI thread. The constructor
 * works out the places of the settings file, lays out the widgets and fills the URL and log fields
 * from the file. Both button slots read the fields back through CurrentSettings, one to start
 * RunUpdate and the other to save. During a run WindowUi carries progress text, message boxes and
 * event pumping from the update code back to the window. The run's result stays in lastRun_, which
 * also decides whether the window closes.
 */
#include "updater/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/ini.h"
#include "platform/trust.h"

namespace qv::updater {

namespace {

const char kCaption[] = "Quarvex Update for Windows 95-XP v1.0.0";

// The product logo: a shield with the initial.
QPixmap LogoPixmap() {
  // The shield's outline stays 2 pixels inside the pixmap's edges, so the 2-pixel pen, which
  // reaches 1 pixel to either side of the path, is not cut off.
  QPixmap pixmap(56, 64);
  // A new pixmap's content is undefined until filled; the transparent fill lets the window show
  // around the shield.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shield;
  // Drawn clockwise from the top centre. The left half mirrors the right one about x = 28, so
  // matching x values add up to 56 (54 and 2, 44 and 12); a change to one side needs the same
  // change on the other.
  shield.moveTo(28, 2);
  shield.lineTo(54, 10);
  shield.cubicTo(54, 38, 44, 54, 28, 62);
  shield.cubicTo(12, 54, 2, 38, 2, 10);
  shield.closeSubpath();
  p.fillPath(shield, QColor(0, 70, 150));
  p.setPen(QPen(QColor(200, 220, 255), 2));
  p.drawPath(shield);
  QFont font = p.font();
  font.setPixelSize(30);
  font.setBold(true);
  p.setFont(font);
  p.setPen(Qt::white);
  // The rectangle is centred at x = 28 but a little above the pixmap's middle, where the shield is
  // still wide enough for the letter.
  p.drawText(QRect(2, 6, 52, 46), Qt::AlignCenter, QStringLiteral("Q"));
  return pixmap;
}

QMessageBox::Icon IconOf(BoxKind kind) {
  switch (kind) {
    case BoxKind::kInformation: return QMessageBox::Information;
    case BoxKind::kWarning: return QMessageBox::Warning;
    case BoxKind::kError: return QMessageBox::Critical;
    // A plain box leaves the switch and gets no icon, as does a value outside the enumeration.
    case BoxKind::kPlain: break;
  }
  return QMessageBox::NoIcon;
}

// Blocks in a modal event loop until the user answers, and returns the value of the chosen
// standard button. Closing a Yes/No box or pressing Escape counts as No.
int ShowBox(QWidget* parent, QMessageBox::Icon icon, const QString& text,
            QMessageBox::StandardButtons buttons) {
  QMessageBox box(icon, QString::fromUtf8(kCaption), text, buttons, parent);
  return box.exec();
}

}  // namespace

// Lets RunUpdate talk to the window without knowing Qt. It lives on the stack of btnUPDATEClick
// for one run, does not own the window, and reaches the private progress label as a friend of
// TfrmMAIN.
class WindowUi : public UpdateUi {
 public:
  explicit WindowUi(TfrmMAIN* window) : window_(window) {}

  void SetProgress(const std::string& text) override {
    window_->stPROGRESS->setText(QString::fromStdString(text));
    // The run blocks the event loop, so a merely scheduled paint would wait for the next pump;
    // repaint draws the text at once.
    window_->stPROGRESS->repaint();
  }
  void ShowMessage(BoxKind kind, const std::string& text) override {
    ShowBox(window_, IconOf(kind), QString::fromStdString(text), QMessageBox::Ok);
  }
  bool AskYesNo(const std::string& text) override {
    return ShowBox(window_, QMessageBox::Critical, QString::fromStdString(text),
                   QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
  }
  // Repaint while a download runs; user input waits, so no second run starts.
  void Pump() override { QApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

 private:
  TfrmMAIN* window_;
};

// Qt::CustomizeWindowHint drops the default title bar buttons, so just the listed ones appear and
// there is no maximize button. The places are worked out once here and serve loading, saving and
// the root check for the window's whole life.
TfrmMAIN::TfrmMAIN(const std::string& folder, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      places_(UpdaterPlaces(folder)) {
  setObjectName("TfrmMAIN");
  setWindowTitle(QString::fromUtf8(kCaption));

  Image1 = new QLabel(this);
  Image1->setObjectName("Image1");
  Image1->setPixmap(LogoPixmap());

  Label1 = new QLabel(QStringLiteral("Quarvex automatic update "), this);
  Label1->setObjectName("Label1");
  QFont large = Label1->font();
  // Integer arithmetic: a 9-point default font gives 9 * 3 / 2 + 2 = 15 points.
  large.setPointSize(large.pointSize() * 3 / 2 + 2);
  large.setBold(true);
  Label1->setFont(large);

  btnUPDATE = new QPushButton(QStringLiteral("Update"), this);
  btnUPDATE->setObjectName("btnUPDATE");
  btnSAVE_SETTINGS = new QPushButton(QStringLiteral("Save settings"), this);
  btnSAVE_SETTINGS->setObjectName("btnSAVE_SETTINGS");

  gbSETTINGS = new QGroupBox(QStringLiteral(" Update settings "), this);
  gbSETTINGS->setObjectName("gbSETTINGS");
  labUPDATE_FROM_URL = new QLabel(QStringLiteral("Update from URL:"), gbSETTINGS);
  labUPDATE_FROM_URL->setObjectName("labUPDATE_FROM_URL");
  edUPDATE_URL = new QLineEdit(gbSETTINGS);
  edUPDATE_URL->setObjectName("edUPDATE_URL");
  edUPDATE_URL->setMinimumWidth(320);
  cbLOG_DETAILS = new QCheckBox(QStringLiteral("Log details"), gbSETTINGS);
  cbLOG_DETAILS->setObjectName("cbLOG_DETAILS");
  labUPDATE_FROM_URL->setBuddy(edUPDATE_URL);

  stPROGRESS = new QLabel(this);
  stPROGRESS->setObjectName("stPROGRESS");
  stPROGRESS->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  // Keeps room for one line of text plus the sunken frame while the label is empty.
  stPROGRESS->setMinimumHeight(stPROGRESS->fontMetrics().height() + 6);
  QPalette red = stPROGRESS->palette();
  // QLabel draws its text in the WindowText role, so the frame's other colours stay as they were.
  red.setColor(QPalette::WindowText, Qt::red);
  stPROGRESS->setPalette(red);

  auto* groupLayout = new QGridLayout(gbSETTINGS);
  groupLayout->addWidget(labUPDATE_FROM_URL, 0, 0);
  groupLayout->addWidget(edUPDATE_URL, 0, 1);
  groupLayout->addWidget(cbLOG_DETAILS, 1, 1);

  auto* head = new QHBoxLayout;
  head->addWidget(Image1);
  head->addWidget(Label1, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnUPDATE);
  buttons->addWidget(btnSAVE_SETTINGS);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(head);
  layout->addWidget(gbSETTINGS);
  layout->addLayout(buttons);
  layout->addWidget(stPROGRESS);
  // Ties the window to the layout's size hint: the user cannot resize it, and a long progress text
  // widens it.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // What was passed over is named in one box once the window is up.
  if (const std::vector<std::string> passed = PassedOverSettings(places_); !passed.empty()) {
    std::string text = platform::kPassedOverHeading;
    for (const std::string& line : passed) text += "\n" + line;
    // A box opened here would block the constructor before the window is shown, so it waits for
    // the event loop. The text is captured by copy because the local is gone by then, and passing
    // the window as context drops the call if the window is destroyed first.
    QTimer::singleShot(0, this, [this, text] {
      QMessageBox::warning(this, QString::fromUtf8(kCaption), QString::fromStdString(text));
    });
  }
  UpdateSettings settings = LoadSettings(places_);
  edUPDATE_URL->setText(QString::fromStdString(settings.url));
  cbLOG_DETAILS->setChecked(settings.logDetails);

  connect(btnUPDATE, &QPushButton::clicked, this, &TfrmMAIN::btnUPDATEClick);
  connect(btnSAVE_SETTINGS, &QPushButton::clicked, this, &TfrmMAIN::btnSAVE_SETTINGSClick);

  // The window must have its final size before it is centred. With a 1920x1080 available area and
  // a 400x200 window, the centres (959, 539) and (199, 99) put the corner at (760, 440).
  adjustSize();
  if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}

// Reads the file afresh on each call and then lays the two visible fields over it, so a limit
// edited while the window is open counts from the next click. The URL is taken as typed, saved or
// not.
UpdateSettings TfrmMAIN::CurrentSettings() const {
  // The limits an administrator set in update.ini hold for a window's run too.
  UpdateSettings settings = LoadSettings(places_);
  settings.url = edUPDATE_URL->text().toStdString();
  settings.logDetails = cbLOG_DETAILS->isChecked();
  return settings;
}

void TfrmMAIN::btnUPDATEClick() {
  WindowUi ui(this);
  // An installed copy is root's to update: anyone else is told so.
  if (const std::string refused = RootOnlyText(places_); !refused.empty()) {
    ui.ShowMessage(BoxKind::kError, refused);
    return;
  }
  // RunUpdate returns only when the run is over, so the buttons stay grey for all of it, message
  // boxes included.
  btnUPDATE->setEnabled(false);
  btnSAVE_SETTINGS->setEnabled(false);
  lastRun_ = RunUpdate(places_.programFolder, CurrentSettings(), ui);
  btnUPDATE->setEnabled(true);
  btnSAVE_SETTINGS->setEnabled(true);
  // A completed run closes the window even when some components failed, since RunUpdate has
  // already reported them. The other ends leave it open, so the user can change the URL or try
  // again.
  if (lastRun_.end == RunEnd::kCompleted || lastRun_.end == RunEnd::kExitRequested) close();
}

// Saves what the fields show and leaves the window open either way. The failure's text is shown
// alone because SaveSettings has already made it a whole message.
void TfrmMAIN::btnSAVE_SETTINGSClick() {
  if (platform::Status saved = SaveSettings(places_, CurrentSettings()); !saved) {
    ShowBox(this, QMessageBox::Critical, QString::fromStdString(saved.failure().Text()), QMessageBox::Ok);
    return;
  }
  ShowBox(this, QMessageBox::Information, QString::fromUtf8(kSavedText), QMessageBox::Ok);
}

}  // namespace qv::updater
