/*
 * Runs one dictation session by sending text commands to a service and polling its status. start()
 * picks the session and locale that the later commands carry and installs the repeating timer;
 * each tick() turns the JSON reply into one of the three callbacks or ends the polling. The stored
 * stop function doubles as the running flag.
 */
#include "floatbox/floatbox_voice.h"

#include "zarp/base/json.h"

namespace zarp::native_island::floatbox {

// The shared pointer holds this object's address, and timer callbacks reach the object only
// through it.
FloatBoxVoice::FloatBoxVoice(Speech speech, Repeat repeat, std::function<QString()> newId)
    : speech_(std::move(speech)),
      repeat_(std::move(repeat)),
      newId_(std::move(newId)),
      alive_(std::make_shared<FloatBoxVoice*>(this)) {}

// Clearing the address first turns a tick that arrives late into a no-op, even while another
// callback still holds the shared pointer.
FloatBoxVoice::~FloatBoxVoice() {
  *alive_ = nullptr;
  stopTimer();
}

// A missing reply becomes an empty string, which tick() then treats as a reply without a state.
std::string FloatBoxVoice::send(const std::string& command) {
  return speech_(command, session_, locale_).value_or(std::string());
}

void FloatBoxVoice::start(bool english) {
  if (isRunning()) return;
  session_ = "floatbox-" + newId_().toStdString();
  locale_ = english ? "en-US" : "zh-CN";
  (void)send("start");
  // The weak pointer keeps the timer from prolonging the life of the shared address.
  stopTimer_ = repeat_(std::chrono::milliseconds(100), [held = std::weak_ptr<FloatBoxVoice*>(alive_)] {
    if (auto voice = held.lock(); voice && *voice != nullptr) (*voice)->tick();
  });
}

// The timer is left running, because the final text arrives through a later status poll that
// reports "done".
void FloatBoxVoice::finish() { (void)send("stop"); }

// No callback follows a cancel, since polling ends here.
void FloatBoxVoice::cancel() {
  if (!isRunning()) return;
  (void)send("cancel");
  stopTimer();
}

void FloatBoxVoice::stopTimer() {
  if (!stopTimer_) return;
  // Moved out and cleared before the call, so isRunning() is already false while the stop function
  // runs and a nested call returns at once.
  auto stop = std::move(stopTimer_);
  stopTimer_ = nullptr;
  stop();
}

void FloatBoxVoice::tick() {
  const auto parsed = parse_json(send("status"), DuplicateKeys::keep_last);
  // Unparsable or non-object replies become an empty object, so the lookups below find nothing and
  // the last branch is taken.
  const Json reply = parsed && parsed.value().is_object() ? parsed.value() : Json::object();
  auto text = [&](const char* key) -> QString {
    const auto found = reply.find(key);
    return found != reply.end() && found->is_string() ? QString::fromStdString(found->get<std::string>()) : QString();
  };
  const auto state = reply.find("state");
  const std::string name = state != reply.end() && state->is_string() ? state->get<std::string>() : std::string();
  // All three states count as still in progress; a missing level is reported as 0.
  if (name == "listening" || name == "finishing" || name == "authorizing") {
    const auto level = reply.find("level");
    onUpdate(text("text"), level != reply.end() && level->is_number() ? level->get<double>() : 0.0);
  } else if (name == "done") {
    // Stopped before the callback, so a handler may call start() again for a new session.
    stopTimer();
    onFinish(text("text"));
  } else if (name == "error") {
    stopTimer();
    onError(text("error"));
  } else {
    // An empty or unknown state ends the session without calling onFinish or onError.
    stopTimer();
  }
}

QString speechErrorText(const QString& code, bool english) {
  struct Row {
    const char* code;
    const char* zh;
    const char* en;
  };
  static const Row rows[] = {
      {"speech_permission", "语音输入需要允许「语音识别」：在桌面的设置 › 隐私里打开 Zarp Calendar。",
       "Voice input needs Speech Recognition: allow Zarp Calendar in the desktop's Settings › Privacy."},
      {"microphone_permission", "语音输入需要允许使用麦克风：在桌面的设置 › 隐私里打开 Zarp Calendar。",
       "Voice input needs the microphone: allow Zarp Calendar in the desktop's Settings › Privacy."},
      {"unavailable", "这台电脑不支持本机语音识别这种语言。",
       "On-device speech recognition isn't available for this language on this computer."},
      {"microphone_unavailable", "没有可用的麦克风。", "No microphone is available."},
      {"host_permission", "从终端启动的开发版不能请求语音识别权限，请用打包后的应用。",
       "A development build started from a terminal can't ask for Speech Recognition; use the packaged app."},
  };
  // Codes outside the table fall through to the general retry message.
  for (const auto& row : rows)
    if (code == QLatin1String(row.code)) return QString::fromUtf8(english ? row.en : row.zh);
  return english ? QStringLiteral("Didn't catch that. Please try again.") : QStringLiteral("没听清，再说一次吧。");
}

}  // namespace zarp::native_island::floatbox
