// The alert sound: a wave file played from its beginning, without waiting,
// each time something is found. A machine without a sound device plays
// nothing and reports no error.
#pragma once

#include <QObject>
#include <QString>

class QSoundEffect;

namespace qv::gui {

class AlertPlayer : public QObject {
  Q_OBJECT

 public:
  explicit AlertPlayer(QObject* parent = nullptr);

  // Binds the player to a wave file (relative paths: the current folder).
  // False, and the player stays silent, when the file does not exist.
  bool Open(const QString& path);
  bool IsOpen() const { return open_; }
  // Restarts the sound from the beginning and returns at once.
  void Play();
  // How often Play started the sound (for tests and diagnostics).
  int PlayCount() const { return plays_; }

 private:
  QSoundEffect* effect_ = nullptr;
  bool open_ = false;
  int plays_ = 0;
};

}  // namespace qv::gui
