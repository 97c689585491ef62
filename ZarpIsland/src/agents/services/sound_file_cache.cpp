#include "agents/services/sound_file_cache.h"

#include <QFileInfo>

#include "shared/off_thread.h"

namespace zarp::native_island {

SoundFileCache::SoundFileCache(SoundDecoder decode, QObject* parent) : QObject(parent), decode_(std::move(decode)) {
  worker_.setMaxThreadCount(1);
}

SoundFileCache::~SoundFileCache() { worker_.waitForDone(); }

SoundFileCache::Stamp SoundFileCache::stampOf(const QString& file) {
  const QFileInfo info(file);
  if (!info.exists()) return {};
  return {info.size(), info.lastModified()};
}

std::optional<SoundFileCache::Sound> SoundFileCache::lookup(const QString& file) const {
  const auto found = entries_.constFind(file);
  if (found == entries_.cend() || !(found->stamp == stampOf(file))) return std::nullopt;
  return found->sound;
}

void SoundFileCache::decode(const QString& file, std::function<void(Sound)> done) {
  const Stamp stamp = stampOf(file);
  run_off_thread(
      worker_, this,
      [decode = decode_, file]() -> Sound {
        std::optional<DecodedSound> decoded = decode(file);
        return decoded ? std::make_shared<const DecodedSound>(std::move(*decoded)) : Sound();
      },
      [this, file, stamp, done = std::move(done)](Sound sound) {
        if (entries_.size() >= kMostFiles && !entries_.contains(file)) entries_.clear();
        entries_.insert(file, {stamp, sound});
        done(std::move(sound));
      });
}

}  // namespace zarp::native_island
