#include "agents/session/agent_bridge.h"

#include <QDateTime>
#include <QHash>
#include <QUrl>

#include <mutex>

#include "agents/session/thinking_line.h"
#include "agents/sessions/session_rules.h"
#include "shared/language.h"

namespace zarp::native_island {

namespace {

struct CachedRoute {
  AgentInputRoute route;
  QDateTime at;
};
struct CachedTranscript {
  QString stamp;
  QList<AgentTranscriptItem> items;
};

std::mutex& cacheLock() {
  static std::mutex lock;
  return lock;
}
QHash<QString, CachedRoute>& routeCache() {
  static QHash<QString, CachedRoute> cache;
  return cache;
}
QHash<QString, CachedTranscript>& transcriptCache() {
  static QHash<QString, CachedTranscript> cache;
  return cache;
}

AgentInputRoute bridgeRoute(const AgentSession& session, const InputRouteTools& tools) {
  {
    std::lock_guard lock(cacheLock());
    auto found = routeCache().constFind(session.id);
    if (found != routeCache().constEnd() && found->at.msecsTo(QDateTime::currentDateTimeUtc()) < 10000 &&
        found->route.kind != AgentInputRoute::Kind::unavailable)
      return found->route;
  }
  const AgentInputRoute route = resolveInputRoute(session, tools);
  std::lock_guard lock(cacheLock());
  routeCache()[session.id] = {route, QDateTime::currentDateTimeUtc()};
  return route;
}

void forgetBridgeRoute(const QString& id) {
  std::lock_guard lock(cacheLock());
  routeCache().remove(id);
}

std::optional<QList<AgentTranscriptItem>> cachedItems(const QString& id, const QString& stamp) {
  std::lock_guard lock(cacheLock());
  auto found = transcriptCache().constFind(id);
  if (found == transcriptCache().constEnd() || found->stamp != stamp) return std::nullopt;
  return found->items;
}

void storeItems(const QString& id, const QString& stamp, const QList<AgentTranscriptItem>& items) {
  std::lock_guard lock(cacheLock());
  // Bounded like the reader's prompt cache: past 40 sessions it starts over.
  if (transcriptCache().size() > kBridgeTranscriptCacheSessions && !transcriptCache().contains(id))
    transcriptCache().clear();
  transcriptCache()[id] = {stamp, items};
}

Json errorReply(const QString& text) { return Json{{"error", text.toStdString()}}; }

}  // namespace

Json routeJSON(const AgentInputRoute& route) {
  if (route.kind == AgentInputRoute::Kind::unavailable)
    return Json{{"available", false}, {"canStop", false}, {"hint", route.reason.toStdString()}};
  return Json{{"available", true}, {"canStop", route.canStop()}};
}

Json itemJSON(const AgentTranscriptItem& item) {
  Json out{{"id", item.id}, {"role", transcriptRoleName(item.role)}, {"text", item.text.toStdString()}};
  if (!item.tool.isEmpty()) out["tool"] = item.tool.toStdString();
  if (!item.ask.isEmpty()) out["ask"] = item.ask.toStdString();
  if (!item.actions.isEmpty()) {
    Json actions = Json::array();
    for (const QString& action : item.actions) actions.push_back(action.toStdString());
    out["actions"] = std::move(actions);
  }
  if (!item.steps.isEmpty()) {
    Json steps = Json::array();
    for (const AgentPlanStep& step : item.steps)
      steps.push_back(Json{{"text", step.text.toStdString()}, {"status", planStatusName(step.status)}});
    out["steps"] = std::move(steps);
  }
  return out;
}

void resetAgentBridgeCaches() {
  std::lock_guard lock(cacheLock());
  routeCache().clear();
  transcriptCache().clear();
}

qsizetype agentBridgeTranscriptCacheSize() {
  std::lock_guard lock(cacheLock());
  return transcriptCache().size();
}

Json islandAgentSession(const Json& request, const AgentSessionLookup& lookup, const InputRouteTools& tools,
                        const AgentImageData& imageData) {
  auto textOf = [&](const char* key) -> std::optional<QString> {
    if (!request.is_object()) return std::nullopt;
    auto found = request.find(key);
    if (found == request.end() || !found->is_string()) return std::nullopt;
    return QString::fromStdString(found->get<std::string>());
  };
  const std::optional<QString> id = textOf("session");
  if (!id || id->isEmpty()) return errorReply("missing session");
  const std::optional<AgentSession> found = lookup ? lookup(*id) : std::nullopt;
  if (!found) return Json{{"missing", true}};
  const AgentSession& session = *found;
  const QString command = textOf("command").value_or(QString());

  if (command == "read") {
    Json reply{{"status", agentStatusName(session.status).toStdString()},
               {"source", sourceProductName(session.source).toStdString()}};
    if (session.title) reply["title"] = session.title->toStdString();
    if (const std::optional<AgentThinkingLine> line = thinkingLine(session, false)) {
      Json thinking{{"text", line->text.toStdString()}, {"detail", line->detail.toStdString()}};
      if (line->since) thinking["since"] = static_cast<double>(line->since->toMSecsSinceEpoch());
      reply["thinking"] = std::move(thinking);
    }
    reply["route"] = routeJSON(bridgeRoute(session, tools));
    if (!session.transcript || session.host) {
      reply["items"] = Json::array();
      reply["stamp"] = "";
      return reply;
    }
    const QString stamp = transcriptStamp(session.transcript);
    reply["stamp"] = stamp.toStdString();
    if (!stamp.isEmpty() && textOf("stamp") == stamp) {
      reply["unchanged"] = true;
      return reply;
    }
    std::optional<QList<AgentTranscriptItem>> items = cachedItems(session.id, stamp);
    if (!items) {
      items = readTranscript(*session.transcript, kBridgeTranscriptLimit, isClaudeDesktopApp(session));
      storeItems(session.id, stamp, *items);
    }
    Json list = Json::array();
    for (const AgentTranscriptItem& item : *items) list.push_back(itemJSON(item));
    reply["items"] = std::move(list);
    return reply;
  }
  if (command == "image") {
    const std::optional<QString> reference = textOf("text");
    if (session.host || !session.transcript || !reference || reference->toUtf8().size() > 8192 || !imageData)
      return Json::object();
    const QString stamp = transcriptStamp(session.transcript);
    std::optional<QList<AgentTranscriptItem>> items = cachedItems(session.id, stamp);
    if (!items) items = readTranscript(*session.transcript, kBridgeTranscriptLimit, isClaudeDesktopApp(session));
    if (const std::optional<QString> image = imageData(*reference, *items, session.cwd))
      return Json{{"image", image->toStdString()}};
    return Json::object();
  }
  if (command == "send") {
    QList<QUrl> images;
    if (request.is_object())
      if (auto list = request.find("images"); list != request.end() && list->is_array())
        for (const Json& path : *list)
          if (path.is_string()) images.append(QUrl::fromLocalFile(QString::fromStdString(path.get<std::string>())));
    const QString message = composeMessage(textOf("text").value_or(QString()), images);
    if (message.isEmpty()) return errorReply(pick("Nothing to send", "没有要发的内容"));
    const AgentInputRoute route = bridgeRoute(session, tools);
    if (route.kind == AgentInputRoute::Kind::unavailable) return errorReply(route.reason);
    if (sendToRoute(message, route, tools)) return Json{{"ok", true}};
    forgetBridgeRoute(session.id);
    if (route.kind == AgentInputRoute::Kind::desktop) {
      // Neither desktop app runs on Linux: the note of "not running".
      return errorReply(*desktopSendNote(route.app, AgentDesktopSend::notRunning));
    }
    return errorReply(terminalSendFailedText());
  }
  if (command == "stop") {
    const AgentInputRoute route = bridgeRoute(session, tools);
    if (!route.canStop()) return errorReply(pick("This session can't be stopped from here", "这个会话不能从这里停下"));
    if (stopRoute(route, tools)) return Json{{"ok", true}};
    return errorReply(pick("Couldn't stop it; press Esc or Stop over there", "没能停下它，请到那边按 Esc 或停止"));
  }
  return errorReply("unknown command");
}

}  // namespace zarp::native_island
