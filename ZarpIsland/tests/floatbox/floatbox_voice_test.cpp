// The dictation driver against the module's real dictation service (whose
// engine on this desktop answers "unavailable") and against a scripted one
// for the states the real service does not reach here.
#include <QTest>

#include <deque>

#include "floatbox/floatbox_voice.h"
#include "speech/chat_speech.h"

using namespace zarp::native_island::floatbox;

namespace {

// Stands in for a repeating timer: the test calls tick by hand, so no real time passes. The
// closures from repeat() hold a pointer to this object, so it must outlive the driver that uses
// them; both tests declare it first for that reason.
struct Ticker {
  std::function<void()> tick;
  int started = 0;
  FloatBoxVoice::Repeat repeat() {
    return [this](std::chrono::milliseconds interval, std::function<void()> work) {
      // qFatal aborts here because QVERIFY and QCOMPARE expand to a bare return, which a lambda
      // returning a value can't use.
      if (interval != std::chrono::milliseconds(100)) qFatal("poll interval");
      ++started;
      tick = std::move(work);
      // The returned function is the stop handle. It empties tick, so a test can read "is polling
      // active" straight from tick.
      return std::function<void()>([this] { tick = nullptr; });
    };
  }
};

// The count sits behind a shared_ptr so that copies of the returned function keep one sequence.
// The first id is "uuid-1".
std::function<QString()> counter() {
  return [n = std::make_shared<int>(0)] { return QStringLiteral("uuid-%1").arg(++*n); };
}

}  // namespace

class FloatBoxVoiceTest : public QObject {
  Q_OBJECT

 private slots:
  void realServiceAnswersUnavailable() {
    // Holds the work the service schedules, so that the test decides when it runs.
    std::vector<std::function<void()>> later;
    zarp::speech::ChatSpeech service(zarp::speech::unavailable_speech_engine(),
                                     [&later](std::chrono::milliseconds, std::function<void()> work) {
                                       later.push_back(std::move(work));
                                       return std::function<void()>([] {});
                                     });
    Ticker ticker;
    FloatBoxVoice voice(
        [&service](const std::string& command, const std::string& session, const std::string& locale) {
          return std::optional<std::string>(service.call(command, session, locale));
        },
        ticker.repeat(), counter());
    QString error = QStringLiteral("none");
    voice.onError = [&](const QString& code) { error = code; };
    QCOMPARE(voice.locale(), std::string("zh-CN"));
    voice.start(true);
    QCOMPARE(voice.locale(), std::string("en-US"));
    QCOMPARE(voice.session(), std::string("floatbox-uuid-1"));
    // Five rounds cap the loop, so a driver that never stops fails the checks below instead of
    // hanging.
    for (int i = 0; i < 5 && ticker.tick; ++i) {
      // The queue is swapped out first, since running work may append to it and invalidate the
      // iteration.
      for (auto& work : std::exchange(later, {})) work();
      if (ticker.tick) ticker.tick();
    }
    QCOMPARE(error, QStringLiteral("unavailable"));
    QVERIFY(!voice.isRunning());
    QCOMPARE(speechErrorText(error, true),
             QStringLiteral("On-device speech recognition isn't available for this language on this computer."));
    QCOMPARE(speechErrorText(error, false), QStringLiteral("这台电脑不支持本机语音识别这种语言。"));
  }

  void scriptedStates() {
    std::deque<std::string> replies;
    std::vector<std::string> sent;
    Ticker ticker;
    FloatBoxVoice voice(
        [&](const std::string& command, const std::string&, const std::string&) -> std::optional<std::string> {
          sent.push_back(command);
          // The command is tested first, so "start" and "cancel" never use up a scripted reply.
          if (command != "status" || replies.empty()) return std::nullopt;
          auto reply = replies.front();
          replies.pop_front();
          return reply;
        },
        ticker.repeat(), counter());
    std::vector<std::pair<QString, double>> updates;
    int finished = 0;
    QString finalText;
    voice.onUpdate = [&](const QString& text, double level) { updates.emplace_back(text, level); };
    voice.onFinish = [&](const QString& text) {
      ++finished;
      finalText = text;
      // A failure here leaves only the lambda, but it is still recorded against the test.
      QVERIFY(!voice.isRunning());  // stopped before the callback
    };
    voice.start(false);
    voice.start(true);  // running: nothing changes, nothing sent
    QCOMPARE(voice.locale(), std::string("zh-CN"));
    QCOMPARE(sent, (std::vector<std::string>{"start"}));
    // Three replies give two updates: "authorizing" has no text or level and reports "" and 0.0,
    // while "done" goes to onFinish alone and clears tick, which ends the loop.
    replies = {R"({"state":"authorizing"})", R"({"state":"listening","text":"明天","level":0.4})",
               R"({"state":"done","text":"明天开会"})"};
    while (ticker.tick) ticker.tick();
    QCOMPARE(updates, (std::vector<std::pair<QString, double>>{{"", 0.0}, {QStringLiteral("明天"), 0.4}}));
    QCOMPARE(finished, 1);
    QCOMPARE(finalText, QStringLiteral("明天开会"));

    sent.clear();
    voice.cancel();  // idle: nothing sent
    QVERIFY(sent.empty());
    voice.start(true);
    voice.cancel();
    QCOMPARE(sent, (std::vector<std::string>{"start", "cancel"}));
    QVERIFY(!ticker.tick);

    voice.start(true);
    replies = {R"({"state":"idle"})"};
    ticker.tick();
    QVERIFY(!voice.isRunning());
    // The "idle" reply was already consumed, so the next status call gets nullopt.
    voice.start(true);
    ticker.tick();  // no reply at all ends polling silently
    QVERIFY(!voice.isRunning());
    // An empty code and an unknown one both get the general retry text; the flag picks English or
    // Chinese.
    QCOMPARE(speechErrorText("", true), QStringLiteral("Didn't catch that. Please try again."));
    QCOMPARE(speechErrorText("whatever", false), QStringLiteral("没听清，再说一次吧。"));
  }
};

QTEST_GUILESS_MAIN(FloatBoxVoiceTest)
#include "floatbox_voice_test.moc"
