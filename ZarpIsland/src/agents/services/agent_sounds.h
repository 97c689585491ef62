// The agents' sounds: the user's files per event in "~/.zarp-island/sounds"
// (named after the event, the extensions tried in a fixed order), the cue
// played when there is none, the folder's README and the import of a sound
// pack. Files only; decoding and playing are the island's (sound/). Qt Core.
#pragma once

#include <QString>

#include <functional>
#include <optional>

#include "sound/sound_file.h"

namespace zarp::native_island {

// In this order.
inline constexpr const char* kAgentSoundEvents[] = {"attention", "question", "done", "failed", "danger", "start"};
inline constexpr const char* kSoundExtensions[] = {"wav", "mp3", "m4a", "aiff", "aif", "caf"};

QString agentSoundFolder(const QString& home);

// The first existing "<event>.<extension>" in `folder`, none when none.
std::optional<QString> findSoundFile(const QString& event, const QString& folder);
// The file an event plays: its own, or for a question the attention file.
std::optional<QString> agentSoundFile(const QString& event, const QString& folder);
// The cue when no file plays: the caller's, else "failed" and "danger" their
// own, else none (empty).
QString agentFallbackCue(const QString& event, const QString& cue);

// What an event sounds like: the decoded file when there is one that
// decodes, else the fallback cue's name (empty: silence).
struct AgentSoundChoice {
  std::optional<DecodedSound> file;
  QString cue;
};
using SoundDecoder = std::function<std::optional<DecodedSound>(const QString& file)>;
AgentSoundChoice chooseAgentSound(const QString& event, const QString& cue, const QString& folder,
                                  const SoundDecoder& decode);

// Creates the folder (with its parents) and writes its README when there is
// none; failures are silent.
void prepareSoundFolder(const QString& folder, bool english);
QString soundFolderReadme(bool english);

// Copies the event sounds found in `from` into `folder`, each replacing the
// event's files of every extension; the count of copies that succeeded.
int importSoundPack(const QString& from, const QString& folder);
// The island's message after an import of `count` sounds.
QString soundImportMessage(int count, bool english);
QString soundPackChooserMessage(bool english);

}  // namespace zarp::native_island
