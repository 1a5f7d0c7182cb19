// Small modal pieces every window program needs: message boxes with one OK
// button, the About box and the folder chooser.
#pragma once

#include <QString>
#include <QStringList>

#include "shared/run_ui.h"

class QWidget;

namespace qv::gui {

// A modal box with one OK button and the icon of `kind`.
void ShowMessageBox(QWidget* owner, MessageKind kind, const QString& caption, const QString& text);

// A warning box listing `lines` under `heading`: all of them in the box when
// few (up to 10), else the first ten and a "Show Details..." part with all of them, so
// a long list never makes the box taller than the screen.
void ShowListBox(QWidget* owner, const QString& caption, const QString& heading, const QStringList& lines);

// The About box: an information box whose lines are `lines`, one per line
// (empty entries give empty lines).
void ShowAboutBox(QWidget* owner, const QString& caption, const QStringList& lines);

// Object name of the folder chooser, for tests that answer it.
inline constexpr const char* kFolderChooserName = "dlgFOLDER_CHOOSER";

// Lets the user pick a folder (folders only, none preselected, every other
// window of the program blocked while it is open). Returns the chosen
// folder's full path, or an empty text when the user cancels.
QString ChooseFolder(QWidget* owner, const QString& title = QString());

}  // namespace qv::gui
