#include "agents/services/agent_sounds.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "shared/language.h"

namespace zarp::native_island {

QString agentSoundFolder(const QString& home) { return home + "/.zarp-island/sounds"; }

std::optional<QString> findSoundFile(const QString& event, const QString& folder) {
  for (const char* extension : kSoundExtensions) {
    const QString path = folder + '/' + event + '.' + extension;
    if (QFileInfo(path).isFile()) return path;
  }
  return std::nullopt;
}

std::optional<QString> agentSoundFile(const QString& event, const QString& folder) {
  if (auto own = findSoundFile(event, folder)) return own;
  if (event == "question") return findSoundFile("attention", folder);
  return std::nullopt;
}

QString agentFallbackCue(const QString& event, const QString& cue) {
  if (!cue.isEmpty()) return cue;
  if (event == "failed" || event == "danger") return event;
  return {};
}

AgentSoundChoice chooseAgentSound(const QString& event, const QString& cue, const QString& folder,
                                  const SoundDecoder& decode) {
  if (const auto file = agentSoundFile(event, folder))
    if (auto decoded = decode(*file)) return {std::move(decoded), {}};
  return {std::nullopt, agentFallbackCue(event, cue)};
}

QString soundFolderReadme(bool english) {
  return pick(english,
              "Put sound files here, named after the event, to replace the island's cues:\n"
              "attention (needs approval or an answer), done, failed, danger, start\n"
              "wav, mp3, m4a, aiff and caf all work, for example done.mp3. Delete a file to go back to the pixel "
              "sound.\n",
              "把声音文件放在这里，按事件命名即可替换岛上的提示音：\n"
              "attention（等你审批或回答）、done（做完）、failed（出错）、danger（危险操作）、start（开始干活）\n"
              "扩展名 wav、mp3、m4a、aiff、caf 都可以，例如 done.mp3。删掉文件就回到默认的像素音。\n");
}

void prepareSoundFolder(const QString& folder, bool english) {
  QDir().mkpath(folder);
  const QString readme = folder + "/README.txt";
  if (QFileInfo::exists(readme)) return;
  QFile file(readme);
  if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) file.write(soundFolderReadme(english).toUtf8());
}

int importSoundPack(const QString& from, const QString& folder) {
  QDir().mkpath(folder);
  int copied = 0;
  for (const char* event : kAgentSoundEvents) {
    const auto found = findSoundFile(event, from);
    if (!found) continue;
    for (const char* extension : kSoundExtensions) QFile::remove(folder + '/' + event + '.' + extension);
    if (QFile::copy(*found, folder + '/' + QFileInfo(*found).fileName())) ++copied;
  }
  return copied;
}

QString soundImportMessage(int count, bool english) {
  if (count < 1)
    return pick(english, "No sound files named after events were found in that folder",
                "这个文件夹里没有按事件命名的声音文件");
  return english ? QString("Imported %1 sounds").arg(count) : QString("已导入 %1 个声音").arg(count);
}

QString soundPackChooserMessage(bool english) {
  return pick(english, "Choose a sound pack folder (files named attention, question, done, failed, danger, start)",
              "选择一个声音包文件夹（文件按 attention、question、done、failed、danger、start 命名）");
}

}  // namespace zarp::native_island
