// The agents' sounds in the island: the user's file for the event, decoded
// and played at the volume, else the cue; the sound folder opened for the
// user; a sound pack imported from a chosen folder.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQuickView>

#include "agents/services/agent_sounds.h"
#include "agents/services/sound_file_cache.h"
#include "controller/git_desktop.h"
#include "controller/island_controller.h"
#include "sound/island_audio.h"
#include "sound/sound_file.h"
#include "zarp/folder_chooser/folder_chooser.h"

namespace zarp::native_island {

QString IslandController::soundFolder() const { return agentSoundFolder(QDir::homePath()); }

void IslandController::playAgentSound(const QString& event, const QString& cue) {
  const auto& pref = model_->pref();
  const double volume = pref.number("volume");
  if (!pref.flag("enabled") || screenAsleepOrLocked() || !pref.flag("sound") || volume <= 0) return;
  // Only the newest request sounds, also when an older one's file is
  // still being decoded.
  const quint64 ticket = ++agentSoundTicket_;
  const auto playOrFallBack = [this, event, cue, volume](const SoundFileCache::Sound& sound) {
    if (sound) {
      islandAudio().playSamples(sound->samples, kSoundFileRate, volume);
      return;
    }
    const QString fallback = agentFallbackCue(event, cue);
    for (IslandCue known : kAllIslandCues)
      if (fallback == QLatin1String(islandCueName(known))) {
        playCue(known);
        return;
      }
  };
  const std::optional<QString> file = agentSoundFile(event, soundFolder());
  if (!file) return playOrFallBack(nullptr);
  if (const std::optional<SoundFileCache::Sound> known = agentSoundFiles_->lookup(*file)) return playOrFallBack(*known);
  // Decoded once, off this thread; played when it is ready unless a newer
  // sound came first.
  agentSoundFiles_->decode(*file, [this, ticket, playOrFallBack](const SoundFileCache::Sound& sound) {
    if (ticket == agentSoundTicket_) playOrFallBack(sound);
  });
}

void IslandController::openSoundFolder() {
  const QString folder = soundFolder();
  prepareSoundFolder(folder, model_->english());
  openForUser(folder);
}

void IslandController::importSoundPack() {
  const bool english = model_->english();
  const bool x11 = QGuiApplication::platformName() == "xcb";
  const folder_chooser::FolderRequest request{
      .start_folder = QFile::encodeName(QDir::homePath()).toStdString(),
      .message = soundPackChooserMessage(english).toStdString(),
      .prompt = pick(english, "Choose", "选择").toStdString(),
      .above_x11_window = x11 ? static_cast<unsigned long>(view_->winId()) : 0,
  };
  std::vector<std::string> chosen;
  keepOpenWhile([&] { chosen = folder_chooser::system_folder_chooser().choose_folders(request); });
  if (chosen.empty()) return;
  const int copied = ::zarp::native_island::importSoundPack(QFile::decodeName(chosen.front().c_str()), soundFolder());
  model_->setMessage(soundImportMessage(copied, english).toStdString());
  if (copied > 0) playAgentSound("done", QString());
}

}  // namespace zarp::native_island
