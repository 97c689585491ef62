// How every view names and tints a session's status: the label, the colour
// (the user's overrides from the preference "agentStatusColors" over the
// default palette), and the most urgent status of several sessions.
#pragma once

#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "agents/agent_session.h"

namespace zarp::native_island {

// 0xRRGGBB.
using AgentRgb = std::uint32_t;
inline constexpr AgentRgb kSystemGrey = 0x8E8E93;
inline constexpr AgentRgb kDefaultBusyColor = 0xE6E6E6;

// The colours of the island's default tone that statuses use.
struct AgentPalette {
  AgentRgb blue = 0x0A84FF, orange = 0xFF9F0A, red = 0xFF453A, green = 0x30D158, info = 0x64D2FF;
  std::optional<AgentRgb> fg;
};

QString statusLabel(AgentStatus status);
// The key under which a status reads its override.
QString statusColorKey(AgentStatus status);
std::map<QString, AgentRgb> parseAgentStatusColors(const QString& text);
AgentRgb agentStatusColor(AgentStatus status, const AgentPalette& palette,
                          const std::map<QString, AgentRgb>& overrides);
std::optional<AgentStatus> mostUrgentStatus(const std::vector<AgentStatus>& statuses);
QString rgbHex(AgentRgb rgb);

}  // namespace zarp::native_island
