/*
 * Turns a session and an alert kind into a title and a one-message body, and prepares the address
 * and JSON body for pushing such a text. The functions keep no state and send nothing, so the
 * caller posts the result itself.
 */
#include "agents/services/agent_alerts.h"

#include <QUrl>

#include "agents/panel/row_texts.h"
#include "agents/sessions/display_text.h"
#include "shared/language.h"
#include "zarp/base/json.h"

namespace zarp::native_island {

// The emptiness test runs on the converted text, so a missing message and one that converts to
// nothing both end in the fallback.
QString finishedTurnBody(const AgentSession& session, bool english) {
  const QString plain = session.lastMessage ? singleLine(plainTextFromMarkdown(*session.lastMessage), 160) : QString();
  if (!plain.isEmpty()) return plain;
  return pick(english, "Finished this turn", "这一轮做完了");
}

AgentAlertText agentAlertText(const AgentSession& session, AgentAlertKind kind, const QString& home, bool english) {
  AgentAlertText text{sessionDisplayTitle(session, home), {}};
  switch (kind) {
    case AgentAlertKind::approval:
      text.body = pick(english, "Needs approval: ", "等你审批：") + session.tool + " " + session.detail;
      break;
    case AgentAlertKind::question: text.body = pick(english, "Has a question for you", "有问题等你回答"); break;
    case AgentAlertKind::done: text.body = finishedTurnBody(session, english); break;
    case AgentAlertKind::failed: text.body = pick(english, "Failed: ", "出错了：") + session.detail; break;
    case AgentAlertKind::danger:
      text.body = pick(english, "Dangerous action: ", "危险操作：") + session.danger.value_or(QString());
      break;
  }
  return text;
}

// Strict parsing refuses a malformed address instead of repairing it. The result is built from the
// trimmed text, not from the parsed URL, so the user's spelling is kept. A value with two slashes
// at its end loses one and keeps the other.
std::optional<std::string> agentPushAddress(const QString& agentBark) {
  QString text = trimBlanksAndBreaks(agentBark);
  if (text.isEmpty()) return std::nullopt;
  if (text.endsWith('/')) text.chop(1);
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty() || (url.scheme() != "https" && url.scheme() != "http"))
    return std::nullopt;
  return (text + "/push").toStdString();
}

std::string agentPushBody(const QString& title, const QString& body, const std::string& icon) {
  Json out{{"title", title.toStdString()}, {"body", body.toStdString()}, {"group", "Zarp Island"}};
  if (!icon.empty()) out["icon"] = icon;
  return dump_json(out);
}

}  // namespace zarp::native_island
