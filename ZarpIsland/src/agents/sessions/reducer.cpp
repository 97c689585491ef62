/*
 * Computes a session's next state from one hook event, leaving the prior value as it was. The
 * payload is normalized first, and events that can't be tied to a session are dropped; then the
 * prior session is copied or a new one begun, commonUpdates takes over the fields that come with
 * many events, and the branch for the event's name runs last. Branches work together through the
 * session: PreToolUse leaves the tool name by which a later Notification tells a question from a
 * permission prompt, and UserPromptSubmit sets the turn start that finishTurn turns into a
 * duration.
 */
#include "agents/sessions/reducer.h"

#include <QFileInfo>

#include "agents/sessions/display_text.h"
#include "agents/sessions/hook_events.h"
#include "agents/sessions/session_rules.h"

namespace zarp::native_island {

namespace {

QString envelopeText(const Json& envelope, const char* key) { return jsonText(envelope, key).value_or(QString()); }

// SessionEnd calls this instead of finishTurn, so no turn duration is recorded there. Subagents
// that ended earlier keep their own end time.
void closeOpenSubagents(AgentSession& session, const QDateTime& now) {
  if (!session.subagents) return;
  for (AgentSubagent& subagent : *session.subagents)
    if (!subagent.ended) subagent.ended = now;
}

// A known id keeps its first start time and type. SubagentStop comes through here too, so a stop
// whose start was not seen still has an entry to fill. With 20 entries a new one pushes out the
// oldest, running or not.
void ensureSubagent(AgentSession& session, const QString& id, const Json& payload, const QDateTime& now) {
  QList<AgentSubagent> list = session.subagents.value_or(QList<AgentSubagent>());
  bool found = false;
  for (const AgentSubagent& s : list) found = found || s.id == id;
  if (!found) {
    list.append(AgentSubagent{id, jsonText(payload, "agent_type").value_or("agent"), now, std::nullopt, "", "", ""});
  }
  while (list.size() > 20) list.removeFirst();
  session.subagents = list;
}

void commonUpdates(AgentSession& s, const QString& source, const QString& event, const Json& envelope,
                   const Json& payload, const QDateTime& now) {
  // A known session otherwise keeps the source it was created with; this one replaces it.
  if (source == "cursor") s.source = "cursor";
  const QString host = envelopeText(envelope, "host");
  // The lookup of the root touches the disk, so it runs only when the folder changes or no root is
  // known yet.
  if (const auto cwd = jsonText(payload, "cwd"); cwd && !cwd->isEmpty() && (*cwd != s.cwd || !s.root)) {
    s.cwd = *cwd;
    // A session with a host is not local, so its path means nothing on this disk and the root
    // keeps its value.
    if (host.isEmpty()) s.root = repositoryRoot(*cwd);
  }
  if (const QString term = envelopeText(envelope, "term"); !term.isEmpty()) s.terminal = term;
  if (const QString bundle = envelopeText(envelope, "bundle"); !bundle.isEmpty()) s.bundle = bundle;
  // "ttys003" on macOS, "pts/3" on Linux.
  if (const QString tty = envelopeText(envelope, "tty"); tty.startsWith("tty") || tty.startsWith("pts/"))
    s.tty = "/dev/" + tty;
  if (!host.isEmpty()) s.host = host;
  // "w0t0p0:AB12" gives "AB12"; a value without a colon is taken whole.
  const QStringList iterm = envelopeText(envelope, "iterm").split(':', Qt::SkipEmptyParts);
  if (!iterm.isEmpty() && !iterm.last().isEmpty()) s.itermSession = iterm.last();
  if (const auto path = jsonText(payload, "transcript_path"); path && !path->isEmpty()) s.transcript = *path;
  if (const auto model = modelName(jsonMember(payload, "model"))) s.model = *model;
  if (const auto mode = jsonText(payload, "permission_mode"); mode && !mode->isEmpty()) {
    s.permissionMode = *mode;
    // permissionMode holds just the latest mode, while these two are also gathered, once each, in
    // cycleModes.
    if (*mode == "bypassPermissions" || *mode == "auto") {
      QStringList modes = s.cycleModes.value_or(QStringList());
      if (!modes.contains(*mode)) modes.append(*mode);
      s.cycleModes = modes;
    }
  }
  s.updated = now;
  // A start refreshes `updated` alone, so a session that has only started has no `active` time.
  if (event != "SessionStart") s.active = now;
}

}  // namespace

// Looks at the last non-empty path piece, so a trailing slash makes no difference.
bool isInternalRunFolder(const QString& folder) {
  const QString name = folder.section('/', -1, -1, QString::SectionSkipEmpty);
  return name.startsWith("zarp-calendar-probe-") || name.startsWith("zarp-calendar-models-");
}

// Climbs by cutting at the last slash: "/a/b", then "/a", then "/", where no parent is left and
// the search ends. A ".git" that is a file counts too, as in a linked worktree.
std::optional<QString> repositoryRoot(const QString& folder) {
  QString current = folder;
  for (int examined = 0; examined < 12; ++examined) {
    if (QFileInfo::exists(current + "/.git")) return current;
    const qsizetype slash = current.lastIndexOf('/');
    const QString parent = slash > 0 ? current.left(slash) : (slash == 0 && current.size() > 1 ? "/" : QString());
    if (parent.isEmpty() || parent == current) return std::nullopt;
    current = parent;
  }
  return std::nullopt;
}

// The caller must pass the prior session that belongs to the payload's "session_id"; the two ids
// are not compared here.
std::optional<AgentSession> reduceHookEvent(const Json& envelope, const std::optional<AgentSession>& prior,
                                            const QDateTime& now, const DangerReason& danger) {
  const QString source = agentSourceKey(envelope);
  const Json* rawPayload = jsonMember(envelope, "payload");
  if (rawPayload == nullptr || !rawPayload->is_object()) return std::nullopt;
  auto normalized = normalizeHookEvent(source, *rawPayload);
  if (!normalized) return std::nullopt;
  const QString& event = normalized->name;
  const Json& payload = normalized->payload;
  const std::optional<QString> id = jsonText(payload, "session_id");
  if (!id || id->isEmpty()) return std::nullopt;
  if (const auto cwd = jsonText(payload, "cwd"); cwd && (isInternalRunFolder(*cwd) || *cwd == "/")) return std::nullopt;

  if (event == "SessionEnd") {
    // The end of an unknown session creates none.
    if (!prior) return std::nullopt;
    AgentSession ended = *prior;
    ended.status = AgentStatus::ended;
    ended.tool.clear();
    ended.detail.clear();
    ended.updated = now;
    closeOpenSubagents(ended, now);
    return ended;
  }

  AgentSession s;
  if (prior) {
    s = *prior;
  } else {
    s.id = *id;
    s.source = source;
    s.started = now;
    s.updated = now;
  }
  commonUpdates(s, source, event, envelope, payload, now);

  const std::optional<QString> agentId = jsonText(payload, "agent_id");
  const Json* toolInput = jsonMember(payload, "tool_input");
  // A payload without a tool name keeps the earlier tool, but the detail is replaced in either
  // case.
  auto takeTool = [&] {
    if (const auto tool = jsonText(payload, "tool_name")) s.tool = *tool;
    s.detail = toolInputSummary(toolInput);
  };
  // Reads s.tool, so it must follow takeTool. Without a new reason the earlier one stays until the
  // next prompt clears it.
  auto takeDanger = [&] {
    if (!danger) return;
    if (auto reason = danger(s.tool, toolInput)) s.danger = *reason;
  };
  // Stop passes true, so an empty final text does not wipe a message that AgentMessage brought
  // before.
  auto takeMessage = [&](const char* key, bool nonEmptyOnly) {
    const auto message = jsonText(payload, key);
    if (!message || (nonEmptyOnly && message->isEmpty())) return;
    s.lastMessage = singleLine(*message, 600);
    s.reply = s.lastMessage;
  };
  auto detailFromMessage = [&] {
    if (const auto message = jsonText(payload, "message"); message && s.detail.isEmpty())
      s.detail = singleLine(*message, 160);
  };

  if (event == "SessionStart") {
    s.status = AgentStatus::ready;
    s.tool.clear();
    s.detail.clear();
  } else if (event == "UserPromptSubmit") {
    s.status = AgentStatus::working;
    s.tool.clear();
    s.detail.clear();
    s.danger.reset();
    s.stepPrompt.reset();
    s.reply.reset();
    // A prompt sent during a running turn keeps that turn's start.
    if (!s.turnStarted) s.turnStarted = now;
    if (const auto prompt = jsonText(payload, "prompt")) {
      s.prompt = promptForDisplay(*prompt, s.isOwnAssistantSession());
      if (!s.firstPrompt && !s.prompt.isEmpty()) s.firstPrompt = s.prompt;
    }
  } else if (event == "PreToolUse") {
    takeTool();
    s.status = s.tool == "AskUserQuestion" ? AgentStatus::question : AgentStatus::runningTool;
    // Only the presence of an attention status counts here. The reason must replace the detail
    // before the subagent receives it below.
    if (toolAttentionStatus(s.tool, toolInput))
      if (const auto reason = toolInput ? jsonText(*toolInput, "reason") : std::nullopt; reason && !reason->isEmpty())
        s.detail = singleLine(*reason, 160);
    takeDanger();
    if (agentId) setSubagentActivity(s, *agentId, s.tool, s.detail);
  } else if (event == "PostToolUse" || event == "PostToolUseFailure") {
    s.status = AgentStatus::working;
    if (agentId) clearSubagentActivity(s, *agentId);
  } else if (event == "ToolActivity") {
    s.status = AgentStatus::working;
    takeTool();
    takeDanger();
  } else if (event == "AgentMessage") {
    takeMessage("last_assistant_message", false);
  } else if (event == "SubagentStart" || event == "SubagentStop") {
    if (agentId) {
      // A subagent's start or stop must not hide that the session is waiting for the user.
      if (!agentStatusNeedsAttention(s.status)) s.status = AgentStatus::working;
      ensureSubagent(s, *agentId, payload, now);
      if (event == "SubagentStop") {
        const QString message = singleLine(jsonText(payload, "last_assistant_message").value_or(""), 200);
        updateSubagent(s, *agentId, [&](AgentSubagent& sub) {
          sub.ended = now;
          sub.tool.clear();
          sub.detail.clear();
          sub.message = message;
        });
      }
    }
  } else if (event == "PermissionRequest") {
    takeTool();
    s.status = s.tool == "AskUserQuestion" ? AgentStatus::question : AgentStatus::waiting;
  } else if (event == "Notification") {
    const QString type = jsonText(payload, "notification_type").value_or("");
    if (type == "permission_prompt") {
      s.status = s.tool == "AskUserQuestion" ? AgentStatus::question : AgentStatus::waiting;
      detailFromMessage();
    } else if (type == "elicitation_dialog") {
      s.status = AgentStatus::question;
      detailFromMessage();
    } else if (type == "idle_prompt" || type == "auth_success" || type == "elicitation_complete" ||
               type == "elicitation_response" || type.startsWith("quota_")) {
      // leaves the state as it is
    } else {
      // An unknown or missing type counts as ready.
      s.status = AgentStatus::ready;
    }
  } else if (event == "PreCompact") {
    s.status = AgentStatus::compacting;
  } else if (event == "PostCompact") {
    s.status = AgentStatus::working;
  } else if (event == "Stop" || event == "TeammateIdle") {
    s.status = AgentStatus::ready;
    s.tool.clear();
    s.detail.clear();
    takeMessage("last_assistant_message", true);
    finishTurn(s, now);
  } else if (event == "StopFailure") {
    s.status = AgentStatus::failed;
    s.tool.clear();
    // Without an error text the last detail stays.
    if (const auto error = jsonText(payload, "error")) s.detail = singleLine(*error, 160);
    finishTurn(s, now);
  }
  // An event name without a branch still returns the session with its common updates.
  return s;
}

}  // namespace zarp::native_island
