#include "gui/alert_player.h"

#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>

namespace qv::gui {

AlertPlayer::AlertPlayer(QObject* parent) : QObject(parent) {}

bool AlertPlayer::Open(const QString& path) {
  QFileInfo file(path);
  open_ = file.isFile();
  if (!open_) return false;
  // Created only when there is something to play: a machine without sound
  // then never touches the audio system.
  if (effect_ == nullptr) effect_ = new QSoundEffect(this);
  effect_->setSource(QUrl::fromLocalFile(file.absoluteFilePath()));
  return true;
}

void AlertPlayer::Play() {
  if (!open_) return;
  ++plays_;
  effect_->stop();
  effect_->play();
}

}  // namespace qv::gui
