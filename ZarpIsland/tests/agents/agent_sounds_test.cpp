// The agents' sounds: the lookup of the user's files and the cue when there
// is none, the folder's README and the import of a pack (temporary folders);
// every extension decoded by FFmpeg from files the real ffmpeg program
// made; and through a private PulseAudio daemon with a null sink, the
// chosen file plays for its length and a missing one falls back to the cue.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "agents/services/agent_sounds.h"
#include "agents/services/sound_file_cache.h"
#include "sound/island_audio.h"
#include "sound/pitch.h"
#include "sound/pulse_cue_output.h"
#include "sound/pulse_sink.h"
#include "sound/sound_file.h"
#include "zarp/checkout/paths.h"

namespace zarp::native_island {
namespace {

// A sine of `seconds` at `hertz`, stereo 44.1 kHz, made by ffmpeg into `file`
// (the format follows the extension).
bool makeTone(const QString& file, double seconds, int hertz) {
  QProcess ffmpeg;
  ffmpeg.start("/usr/bin/ffmpeg",
               {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                QString("sine=frequency=%1:sample_rate=44100:duration=%2").arg(hertz).arg(seconds), "-ac", "2", file});
  return ffmpeg.waitForFinished(30000) && ffmpeg.exitCode() == 0 && QFile::exists(file);
}

void touch(const QString& file, const QByteArray& bytes = "x") {
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

std::optional<DecodedSound> ffmpegDecode(const QString& file) {
  return decodeSoundFileWithFfmpeg(QFile::encodeName(file).toStdString());
}

// The island decodes through this cache: each file once, on the cache's
// worker (FFmpeg's real decode, counted and watched for its thread), again
// only when the file changed; an undecodable file is remembered too.
TEST(AgentSounds, FilesAreDecodedOnceOffTheCallingThread) {
  static int argc = 1;
  static char name[] = "agent_sounds_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  (void)app;
  QTemporaryDir dir;
  const QString tone = dir.filePath("done.wav"), broken = dir.filePath("failed.mp3");
  ASSERT_TRUE(makeTone(tone, 0.3, 440));
  touch(broken, "not a sound");
  std::atomic<int> decodes{0};
  std::atomic<bool> onCaller{false};
  QThread* const caller = QThread::currentThread();
  SoundFileCache cache([&](const QString& file) {
    ++decodes;
    if (QThread::currentThread() == caller) onCaller = true;
    return ffmpegDecode(file);
  });
  const auto decodeNow = [&](const QString& file) {
    std::optional<SoundFileCache::Sound> answer;
    cache.decode(file, [&](SoundFileCache::Sound sound) { answer = std::move(sound); });
    QElapsedTimer clock;
    clock.start();
    while (!answer && clock.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return answer;
  };
  EXPECT_EQ(cache.lookup(tone), std::nullopt);
  const auto first = decodeNow(tone);
  ASSERT_TRUE(first && *first);
  EXPECT_NEAR(static_cast<double>((*first)->samples.size()) / kSoundFileRate, 0.3, 0.02);
  EXPECT_FALSE(onCaller);
  // Known now: no second decode.
  ASSERT_TRUE(cache.lookup(tone).has_value());
  EXPECT_EQ(cache.lookup(tone)->get(), first->get());
  EXPECT_EQ(decodes, 1);
  // The undecodable file: none, and remembered as none.
  const auto none = decodeNow(broken);
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(*none, nullptr);
  ASSERT_TRUE(cache.lookup(broken).has_value());
  EXPECT_EQ(*cache.lookup(broken), nullptr);
  EXPECT_EQ(decodes, 2);
  // The user replaces the file: it is decoded again.
  QFile::remove(tone);
  ASSERT_TRUE(makeTone(tone, 0.6, 440));
  EXPECT_EQ(cache.lookup(tone), std::nullopt);
  const auto second = decodeNow(tone);
  ASSERT_TRUE(second && *second);
  EXPECT_NEAR(static_cast<double>((*second)->samples.size()) / kSoundFileRate, 0.6, 0.02);
  EXPECT_EQ(decodes, 3);
}

TEST(AgentSounds, TheFileOfAnEventAndTheCueWithoutOne) {
  QTemporaryDir folder;
  const QString dir = folder.path();
  // No files: the caller's cue, "failed" and "danger" their own, "start" nothing.
  struct Case {
    const char* event;
    const char* cue;
    const char* want;
  } cases[] = {{"attention", "approval", "approval"},
               {"question", "question", "question"},
               {"done", "done", "done"},
               {"failed", "", "failed"},
               {"danger", "", "danger"},
               {"start", "", ""},
               {"attention", "", ""}};
  for (const Case& c : cases) {
    const AgentSoundChoice choice = chooseAgentSound(c.event, c.cue, dir, ffmpegDecode);
    EXPECT_FALSE(choice.file) << c.event;
    EXPECT_EQ(choice.cue, QString(c.want)) << c.event;
  }
  // The extension order: wav before mp3.
  touch(dir + "/done.mp3");
  touch(dir + "/done.wav");
  EXPECT_EQ(findSoundFile("done", dir), dir + "/done.wav");
  // A question without its own file plays the attention file.
  touch(dir + "/attention.m4a");
  EXPECT_EQ(agentSoundFile("question", dir), dir + "/attention.m4a");
  EXPECT_EQ(agentSoundFile("attention", dir), dir + "/attention.m4a");
  touch(dir + "/question.caf");
  EXPECT_EQ(agentSoundFile("question", dir), dir + "/question.caf");
  EXPECT_EQ(agentSoundFile("failed", dir), std::nullopt);
  // A file that does not decode falls back to the cue.
  const AgentSoundChoice broken = chooseAgentSound("done", "done", dir, ffmpegDecode);
  EXPECT_FALSE(broken.file);
  EXPECT_EQ(broken.cue, "done");
}

TEST(AgentSounds, TheReadmeIsWrittenOnceAndAPackReplacesTheOldFiles) {
  QTemporaryDir home;
  const QString folder = agentSoundFolder(home.path());
  EXPECT_EQ(folder, home.path() + "/.zarp-island/sounds");
  prepareSoundFolder(folder, false);
  QFile readme(folder + "/README.txt");
  ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
  EXPECT_TRUE(QString::fromUtf8(readme.readAll()).startsWith("把声音文件放在这里，按事件命名即可替换岛上的提示音：\n"));
  readme.close();
  touch(folder + "/README.txt", "my own notes");
  prepareSoundFolder(folder, true);
  ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
  EXPECT_EQ(readme.readAll(), QByteArray("my own notes"));

  touch(folder + "/done.mp3");
  QTemporaryDir pack;
  touch(pack.path() + "/done.caf", "new");
  touch(pack.path() + "/notes.txt");
  EXPECT_EQ(importSoundPack(pack.path(), folder), 1);
  EXPECT_FALSE(QFile::exists(folder + "/done.mp3"));
  EXPECT_TRUE(QFile::exists(folder + "/done.caf"));
  EXPECT_EQ(soundImportMessage(1, true), "Imported 1 sounds");
  EXPECT_EQ(soundImportMessage(2, false), "已导入 2 个声音");
  QTemporaryDir empty;
  EXPECT_EQ(importSoundPack(empty.path(), folder), 0);
  EXPECT_TRUE(QFile::exists(folder + "/done.caf"));
  EXPECT_EQ(soundImportMessage(0, true), "No sound files named after events were found in that folder");
}

TEST(SoundFiles, EveryExtensionDecodesToItsLengthAndPitch) {
  ZARP_REQUIRE_PEER(std::filesystem::exists("/usr/bin/ffmpeg")) << "ffmpeg (scripts/bootstrap installs it)";
  QTemporaryDir folder;
  for (const char* extension : kSoundExtensions) {
    const QString file = folder.path() + "/done." + extension;
    ASSERT_TRUE(makeTone(file, 0.6, 660)) << extension;
    const auto sound = ffmpegDecode(file);
    ASSERT_TRUE(sound) << extension;
    // Compressed formats add their encoder's padding.
    EXPECT_NEAR(static_cast<double>(sound->samples.size()) / kSoundFileRate, 0.6, 0.06) << extension;
    EXPECT_NEAR(testing::pitch(sound->samples, kSoundFileRate, 2400, sound->samples.size() - 2400), 660, 4)
        << extension;
  }
}

// The island reaches FFmpeg through the audio module beside its library:
// the module's entry decodes as the library does.
TEST(SoundFiles, TheAudioModuleDecodes) {
  ZARP_REQUIRE_PEER(std::filesystem::exists("/usr/bin/ffmpeg")) << "ffmpeg (scripts/bootstrap installs it)";
  const auto module = checkout::build_path(ZARP_INSTALL_LIBDIR) / "libZarpIslandAudio.so";
  void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  using Entry = void* (*)(const char*);
  auto entry = reinterpret_cast<Entry>(dlsym(handle, kDecodeSoundEntry));
  ASSERT_NE(entry, nullptr);
  QTemporaryDir folder;
  ASSERT_TRUE(makeTone(folder.path() + "/attention.mp3", 0.5, 880));
  std::unique_ptr<DecodedSound> decoded(
      static_cast<DecodedSound*>(entry(QFile::encodeName(folder.path() + "/attention.mp3").constData())));
  ASSERT_NE(decoded, nullptr);
  EXPECT_NEAR(static_cast<double>(decoded->samples.size()) / kSoundFileRate, 0.5, 0.06);
  EXPECT_EQ(entry(QFile::encodeName(folder.path() + "/missing.wav").constData()), nullptr);
}

// The island's player over PulseAudio; the end of a sound is only noted.
struct SoundFilePlayback : PulseSink {
  std::atomic<bool> ended{false};
  std::unique_ptr<IslandAudio> audio;
  void SetUp() override {
    PulseSink::SetUp();
    audio = std::make_unique<IslandAudio>(makePulseCueOutput(), [this](std::function<void()>) { ended = true; });
  }
  void TearDown() override {
    audio.reset();
    PulseSink::TearDown();
  }
  // Plays what the event chooses in `folder` at volume 100; the loud span's length.
  double playedSeconds(const QString& event, const QString& cue, const QString& folder, double* hertz = nullptr) {
    const auto recorded = record(
        [&] {
          AgentSoundChoice choice = chooseAgentSound(event, cue, folder, ffmpegDecode);
          if (choice.file) audio->playSamples(std::move(choice.file->samples), kSoundFileRate, 100);
          else
            for (IslandCue known : kAllIslandCues)
              if (choice.cue == QLatin1String(islandCueName(known))) audio->play(known, false, 100);
        },
        [&] { return ended.load(); });
    const auto [first, last] = span(recorded, 0.02f);
    if (first >= last) return 0;
    if (hertz) *hertz = testing::pitch(recorded, 48000, first, last);
    return static_cast<double>(last - first) / 48000.0;
  }
};

TEST_F(SoundFilePlayback, TheUsersFilePlaysAndAMissingOneFallsBackToTheCue) {
  ZARP_REQUIRE_PEER(std::filesystem::exists("/usr/bin/ffmpeg")) << "ffmpeg (scripts/bootstrap installs it)";
  QTemporaryDir folder;
  ASSERT_TRUE(makeTone(folder.path() + "/done.m4a", 0.8, 440));
  double hertz = 0;
  EXPECT_NEAR(playedSeconds("done", "done", folder.path(), &hertz), 0.8, 0.06);
  EXPECT_NEAR(hertz, 440, 4);
  // No failed file: the failed cue, its loud span as long as its synthesis's.
  ended = false;
  std::vector<float> cue = pixelCueSamples(IslandCue::failed);
  for (float& sample : cue) sample *= static_cast<float>(cueGain(100));
  const auto [cueFirst, cueLast] = span(cue, 0.02f);
  const double cueSeconds = static_cast<double>(cueLast - cueFirst) / kCueSampleRate;
  EXPECT_NEAR(playedSeconds("failed", "", folder.path()), cueSeconds, 0.08);
  // "start" without a file is silent.
  ended = false;
  EXPECT_EQ(chooseAgentSound("start", "", folder.path(), ffmpegDecode).cue, QString());
}

}  // namespace
}  // namespace zarp::native_island
