// What one session's row shows, computed from the session alone: its title,
// the prompt, reply, activity and subagent lines, the tags, the host
// application's name and badge, the context menu's prompt prefix and the
// row's height. Pure; main thread or tests.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "agents/agent_session.h"
#include "agents/panel/status_look.h"

namespace zarp::native_island {

struct ActivityLine {
  QString title, detail;
  AgentRgb color = kSystemGrey;
  bool operator==(const ActivityLine&) const = default;
};

struct AgentTag {
  QString text;
  AgentRgb color = kSystemGrey;
  bool operator==(const AgentTag&) const = default;
};

inline constexpr AgentRgb kClaudeBrandColor = 0xD97757;

QString agentShortName(const QString& source);
QString promptLine(const AgentSession& session);
QString replyLine(const AgentSession& session);
std::optional<ActivityLine> activityLine(const AgentSession& session, const AgentPalette& palette,
                                         const std::map<QString, AgentRgb>& overrides);
std::optional<QString> subagentLine(const AgentSession& session);
QString sessionDisplayTitle(const AgentSession& session, const QString& home);
// 17 + 18 for the title line and each line shown.
double rowHeight(const AgentSession& session);
// The row plus the step strip of a session started for a task step.
double agentPanelRowHeight(const AgentSession& session);

bool isDesktopAppSession(const AgentSession& session);
QString hostBundle(const AgentSession& session, const QString& home);
bool hostBundleUnusable(const AgentSession& session, const QString& home);
// `appName` stands for the desktop's name of an application bundle (none
// on Linux, where no bundle identifiers name programs).
std::optional<QString> hostAppName(const AgentSession& session, const QString& home);
std::optional<QString> tmuxMarker(const AgentSession& session, const QString& home);
// The fixed tags (danger, host) and those of the named row items ("mode",
// "app"), in that order.
std::vector<AgentTag> rowTags(const AgentSession& session, const QStringList& items, bool includeFixed,
                              const AgentPalette& palette, const QString& home);
// The first 24 characters of the cleaned first prompt, for "Hide prompts
// starting with …".
QString promptPrefix(const AgentSession& session);
// The jump button's and menu's name for where the session runs.
QString jumpTargetName(const AgentSession& session, const QString& home);

}  // namespace zarp::native_island
