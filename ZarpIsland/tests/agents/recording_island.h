// An island host for the agents' model that records what the model asks of
// it (sounds, reveals, messages to the core, jumps) and keeps the hide rules
// and flags the tests set.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "agents/hub/agent_island_host.h"

namespace zarp::native_island {

// Stands in for the island so that tests can drive the agents' model and look at what it asked
// for. Tests set the public fields, and the overridden getters answer straight from them; the
// overrides that act append to vectors or change the same fields. Selecting the tab, opening and
// collapsing share the events list, which keeps their order relative to each other. Background
// requests are held with their completions, so nothing is answered until a test calls one.
class RecordingIsland : public AgentIslandHost {
 public:
  std::map<std::string, bool> flags{{"enabled", true},
                                    {"showAgents", true},
                                    {"agentAlertInFront", false},
                                    {"agentNotify", true},
                                    {"agentApprovals", true}};
  QString hiddenDirs, hiddenPrompts;
  std::map<std::string, QString> texts;  // the other text preferences
  bool open = false, agentsVisible = true, pointerInside = false;
  int tab = 0;
  // Returned as it stands for whatever probe is passed. It has three states and starts as a
  // definite false, not as nullopt.
  std::optional<bool> inFront = false;
  std::vector<QString> sounds, events;
  std::vector<Json> sent;
  std::vector<QString> jumped;
  int resizes = 0;

  bool preferenceFlag(const char* key) const override {
    auto found = flags.find(key);
    // A key with no entry reads as false, the same as a flag switched off.
    return found != flags.end() && found->second;
  }
  QString preferenceText(const char* key) const override {
    // Going through QString compares the characters; == on two char pointers would compare
    // addresses.
    if (QString(key) == "agentHiddenDirs") return hiddenDirs;
    if (QString(key) == "agentHiddenPrompts") return hiddenPrompts;
    auto found = texts.find(key);
    return found != texts.end() ? found->second : QString();
  }
  void setHiddenRules(const QString& folders, const QString& prompts) override {
    hiddenDirs = folders;
    hiddenPrompts = prompts;
  }
  bool islandOpen() const override { return open; }
  int islandTab() const override { return tab; }
  bool agentsTabVisible() const override { return agentsVisible; }
  void selectAgentsTab() override {
    tab = kAgentsTab;
    events.push_back("select");
  }
  void autoOpenIsland() override {
    open = true;
    events.push_back("open");
  }
  void collapseIsland() override {
    open = false;
    events.push_back("collapse");
  }
  bool pointerInsideBody() const override { return pointerInside; }
  bool popUpsPaused() const override { return false; }
  bool screenSleepingOrLocked() const override { return false; }
  void sizeChanged() override { ++resizes; }
  // Event and cue are joined into one text: "done" with "ping" is kept as "done/ping".
  void playAgentSound(const QString& event, const QString& cue) override { sounds.push_back(event + "/" + cue); }
  void sendToCore(const Json& message) override { sent.push_back(message); }
  // Background requests as sent, with their completions to answer them.
  std::vector<std::pair<Json, std::function<void(const Json&)>>> requests;
  bool workspaceReady = true;  // false: background requests are not handed over
  std::map<QString, TaskInfo> tasks;
  std::optional<TaskInfo> taskInfo(const QString& id) const override {
    auto found = tasks.find(id);
    return found != tasks.end() ? std::optional<TaskInfo>(found->second) : std::nullopt;
  }
  bool sendBackgroundRequest(const QString& action, Json payload, std::function<void(const Json&)> done) override {
    // Refusing comes before recording: on false, requests is unchanged and done is dropped
    // uncalled.
    if (!workspaceReady) return false;
    // The action joins the payload under its own key, so each recorded request is one object.
    payload["action"] = action.toStdString();
    requests.emplace_back(std::move(payload), std::move(done));
    return true;
  }
  void agentsChanged() override {}
  AgentFrontProbe frontProbe(const AgentSession&) const override { return {AgentFrontProbe::Kind::undecided, {}, 0}; }
  std::optional<bool> sessionInFront(const AgentFrontProbe&) const override { return inFront; }
  void jumpToSession(const AgentSession& session) override { jumped.push_back(session.id); }
};

}  // namespace zarp::native_island
