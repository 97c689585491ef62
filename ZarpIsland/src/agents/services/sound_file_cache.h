// The user's sound files, decoded once: FFmpeg's decode of an mp3 takes
// tens of milliseconds, so it runs on a worker of its own, never on the GUI
// thread, and its result is kept under the file's path, size and change
// time (a rewritten file decodes again; a file that does not decode is
// remembered as such). Main thread: lookups and the answers' callbacks.
#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>

#include "agents/services/agent_sounds.h"

namespace zarp::native_island {

class SoundFileCache : public QObject {
  Q_OBJECT
 public:
  // A decoded file, or none for one that does not decode.
  using Sound = std::shared_ptr<const DecodedSound>;

  explicit SoundFileCache(SoundDecoder decode, QObject* parent = nullptr);
  ~SoundFileCache() override;

  // The file's sound as last decoded, while the file is unchanged: a hit
  // holds the sound or none (undecodable); no hit: not decoded yet.
  std::optional<Sound> lookup(const QString& file) const;
  // Decodes the file on the worker, keeps the result and hands it to `done`
  // on the main thread (unless this cache is gone by then).
  void decode(const QString& file, std::function<void(Sound)> done);

  // Files of sounds kept at most (one per event and extension is plenty).
  static constexpr int kMostFiles = 12;

 private:
  struct Stamp {
    qint64 size = -1;
    QDateTime modified;
    bool operator==(const Stamp&) const = default;
  };
  struct Entry {
    Stamp stamp;
    Sound sound;
  };
  static Stamp stampOf(const QString& file);

  SoundDecoder decode_;
  QThreadPool worker_;
  QHash<QString, Entry> entries_;
};

}  // namespace zarp::native_island
