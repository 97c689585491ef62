// The float box's one state object: the draft, the conversation with an
// agent, the picture waiting to go with the next question, the front
// window's context, the grammar correction, the plan of proposed events and
// to-dos, the input's suggestions and the notice line. Requests leave only
// through `send` (one compact JSON object each); the core's updates come in
// through handleUpdate. Main thread only; the clock, the timers, the
// identifiers and the stored settings are given by the owner, so the rules
// run in tests without a display.
#pragma once

#include <QSizeF>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "floatbox/floatbox_records.h"
#include "shared/agent_cat.h"
#include "zarp/base/json.h"

namespace zarp::native_island::floatbox {

// How much of the conversation a question carries: the worker that writes
// the agent's prompt reads no more than this.
inline constexpr std::size_t kHistoryTurnLimit = 6;
inline constexpr qsizetype kHistoryTextLimit = 4000;

struct FloatBoxEnvironment {
  std::function<Moment()> now = [] { return Clock::now(); };
  // Runs the work once on the main thread after the delay.
  std::function<void(std::chrono::milliseconds, std::function<void()>)> after;
  std::function<QString()> newId;  // a fresh UUID text
  std::function<std::optional<std::string>(const std::string&)> readSetting = [](const std::string&) {
    return std::optional<std::string>();
  };
  // None removes the key.
  std::function<void(const std::string&, const std::optional<std::string>&)> writeSetting =
      [](const std::string&, const std::optional<std::string>&) {};
  bool english = true;
};

class FloatBoxModel {
 public:
  FloatBoxModel(std::function<void(const std::string&)> send, FloatBoxEnvironment environment);
  ~FloatBoxModel();
  FloatBoxModel(const FloatBoxModel&) = delete;
  FloatBoxModel& operator=(const FloatBoxModel&) = delete;

  // Published state: change it through the operations below, or, for the
  // fields the views and the controller own (draft, context, pending,
  // capturing, dock, form, useWindow, useSelection, voice, recordingSince,
  // focusRequest, appearance, dragging), directly followed by changed().
  QString draft;
  std::vector<FloatBoxTurn> turns;
  std::optional<FloatBoxShot> pending;
  bool capturing = false;
  std::optional<QString> answering;
  std::vector<FloatBoxAgent> agents;
  QString agentID;
  std::optional<QString> notice;
  std::function<void()> noticeAction;
  int focusRequest = 0;
  int appearance = 0;
  FloatBoxDock dock = FloatBoxDock::free;
  FloatBoxForm form = FloatBoxForm::dialog();
  bool dragging = false;
  std::optional<AgentCatMood> aftermath;
  std::optional<FloatBoxContext> context;
  bool useWindow = true;
  bool useSelection = true;
  std::optional<FloatBoxGrammar> grammar;
  std::optional<FloatBoxPlan> plan;
  std::vector<FloatBoxAsked> asked;
  std::optional<QString> followUp;
  std::optional<QString> followUpAsk;
  struct Voice {
    QString text;
    double level = 0;
    bool operator==(const Voice&) const = default;
  };
  std::optional<Voice> voice;
  std::optional<Moment> recordingSince;
  std::chrono::milliseconds writeTimeout{8000};

  // Actions the controller fills in.
  std::function<void()> collapse = [] {};
  std::function<void(bool, QSizeF)> dragBox = [](bool, QSizeF) {};
  std::function<void()> leave = [] {};
  std::function<void(bool)> enabledChanged = [](bool) {};
  std::function<void(std::function<void()>)> captureScreen = [](std::function<void()>) {};
  std::function<void()> markRegion = [] {};
  std::function<void()> toggleRecording = [] {};
  std::function<void()> toggleVoice = [] {};
  // Puts the text in place of the front program's selection; `done` runs
  // once with whether it went in (for a paste: once the keys were sent).
  std::function<void(const QString&, std::function<void(bool)>)> replaceSelection =
      [](const QString&, std::function<void(bool)> done) { done(false); };
  std::function<void(const QString&)> copy = [](const QString&) {};
  std::function<void(const std::vector<FloatBoxAsked>&)> saveAsked;
  // Called after every change of the published state.
  std::function<void()> onChanged = [] {};
  void changed() { onChanged(); }

  // Derived values.
  std::optional<FloatBoxAgent> chosenAgent() const;
  bool isBusy() const;
  bool canSend() const;
  QString selectionText() const;
  AgentCatMood catMood() const;
  std::optional<QString> suggestion() const;
  std::optional<QString> idleSuggestion() const;
  // The header's status line: what the box is busy with, the first that
  // applies (recording, capture, dictation, grammar, plan write or search,
  // answer); empty when idle.
  QString statusText() const;
  bool english() const { return environment_.english; }
  // The island's language changed: the texts made from here on follow it.
  void setEnglish(bool english) { environment_.english = english; }

  // Operations.
  // The attached picture always shows in the question's turn, also when the
  // box took it by itself for a first question.
  void submit(bool skipCapture = false);
  void runQuick(const FloatBoxQuick& quick);
  std::vector<FloatBoxQuick> quickPrompts(const std::optional<FloatBoxContext>& shown) const;
  void correctGrammar();
  void applyGrammar();
  // The front program would not take a correction: it goes on the clipboard
  // and the notice says to paste it (also when a paste sent later fails).
  void correctionRefused(const QString& text);
  void stop();
  void newConversation();
  void chooseAgent(const QString& id);
  void requestFollowUp();
  void cancelFollowUp();
  void setAftermath(AgentCatMood mood);
  void showNoAgent();
  // Asks the core for its agents (the box opened with none listed).
  void requestAgents();
  void handleUpdate(const std::string& text);

  void findPlan(const std::optional<QString>& prompt);
  void togglePlanItem(int id);
  void addPlan();
  void undoPlan();
  void openPlanDate();
  void planWritten(const QString& id, const std::optional<QString>& error, const std::vector<QString>& ids);

  // The conversation as a question sends it ("role", "text"), oldest first.
  Json history() const;

 private:
  std::optional<FloatBoxShot> attachContext(Json& request);
  void sendRequest(const Json& request);
  void sendWrite(Json request, FloatBoxPlan::Stage stage);
  void planAnswer(const std::string& type, const Json& update);
  QString localizedText(const char* en, const char* zh) const;
  std::function<void()> weakly(std::function<void(FloatBoxModel&)> work);

  std::function<void(const std::string&)> send_;
  FloatBoxEnvironment environment_;
  std::shared_ptr<FloatBoxModel*> alive_;
  std::uint64_t aftermathGeneration_ = 0;
};

// Whether a question needs a picture of the screen: the first question with
// no window text and no selection, or one that speaks of the screen.
bool questionWantsScreen(const QString& prompt, bool windowText, bool selection, bool conversationEmpty);

}  // namespace zarp::native_island::floatbox
