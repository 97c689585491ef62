// The float box's dictation driver: one session of the dictation service
// under an identifier of its own, polled every 0.1 s, reported as the running
// text with its level, the final text, or an error code. The service and the
// repeating timer are given by the owner (the module's dictation and a Qt
// timer in the program; a fake service or the real one in tests).
#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zarp::native_island::floatbox {

class FloatBoxVoice {
 public:
  // One command ("start", "stop", "cancel", "status") with the session and
  // locale; the service's JSON reply, or none.
  using Speech = std::function<std::optional<std::string>(const std::string&, const std::string&, const std::string&)>;
  // Starts calling `tick` every `interval`; the returned function stops it.
  using Repeat = std::function<std::function<void()>(std::chrono::milliseconds, std::function<void()>)>;

  FloatBoxVoice(Speech speech, Repeat repeat, std::function<QString()> newId);
  ~FloatBoxVoice();

  std::function<void(const QString&, double)> onUpdate = [](const QString&, double) {};
  std::function<void(const QString&)> onFinish = [](const QString&) {};
  std::function<void(const QString&)> onError = [](const QString&) {};

  void start(bool english);
  void finish();
  void cancel();
  bool isRunning() const { return static_cast<bool>(stopTimer_); }
  const std::string& session() const { return session_; }
  const std::string& locale() const { return locale_; }

 private:
  std::string send(const std::string& command);
  void tick();
  void stopTimer();

  Speech speech_;
  Repeat repeat_;
  std::function<QString()> newId_;
  std::string session_;
  std::string locale_ = "zh-CN";
  std::function<void()> stopTimer_;
  std::shared_ptr<FloatBoxVoice*> alive_;
};

QString speechErrorText(const QString& code, bool english);

}  // namespace zarp::native_island::floatbox
