#include "agents/panel/status_look.h"

#include <QRegularExpression>

#include "shared/language.h"

namespace zarp::native_island {

namespace {

constexpr Localized kLabels[] = {
    {"Waiting for input", "等待输入"},
    {"Processing", "处理中"},
    {"Processing", "处理中"},
    {"Needs approval", "等待审批"},
    {"Needs an answer", "等待回答"},
    {"Compacting", "压缩中"},
    {"Failed", "出错了"},
    {"Idle", "闲置"},
    {"Ended", "已结束"},
};

QString trimSpacesAndTabs(const QString& text) {
  qsizetype start = 0, end = text.size();
  while (start < end && (text[start] == ' ' || text[start] == '\t')) ++start;
  while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  return text.mid(start, end - start);
}

}  // namespace

QString statusLabel(AgentStatus status) { return QString::fromStdString(localized(kLabels[static_cast<int>(status)])); }

QString statusColorKey(AgentStatus status) {
  switch (status) {
    case AgentStatus::ready: return "ready";
    case AgentStatus::working:
    case AgentStatus::runningTool:
    case AgentStatus::compacting: return "working";
    case AgentStatus::waiting: return "waiting";
    case AgentStatus::question: return "question";
    case AgentStatus::failed: return "failed";
    case AgentStatus::idle:
    case AgentStatus::ended: return "idle";
  }
  return "idle";
}

std::map<QString, AgentRgb> parseAgentStatusColors(const QString& text) {
  static const QStringList keys{"working", "ready", "waiting", "question", "failed", "idle"};
  static const QRegularExpression hex("^#[0-9a-f]{6}$");
  std::map<QString, AgentRgb> colors;
  for (const QString& piece : text.split(',', Qt::SkipEmptyParts)) {
    const qsizetype equals = piece.indexOf('=');
    QStringList parts;
    for (const QString& part : equals < 0 ? QStringList{piece} : QStringList{piece.left(equals), piece.mid(equals + 1)})
      if (!part.isEmpty()) parts.append(trimSpacesAndTabs(part));
    if (parts.size() != 2 || !keys.contains(parts[0])) continue;
    const QString value = parts[1].toLower();
    if (!hex.match(value).hasMatch()) continue;
    colors[parts[0]] = value.mid(1).toUInt(nullptr, 16);
  }
  return colors;
}

AgentRgb agentStatusColor(AgentStatus status, const AgentPalette& palette,
                          const std::map<QString, AgentRgb>& overrides) {
  if (auto found = overrides.find(statusColorKey(status)); found != overrides.end()) return found->second;
  switch (status) {
    case AgentStatus::ready: return palette.blue;
    case AgentStatus::working:
    case AgentStatus::runningTool:
    case AgentStatus::compacting: return palette.fg.value_or(kDefaultBusyColor);
    case AgentStatus::waiting:
    case AgentStatus::question: return palette.orange;
    case AgentStatus::failed: return palette.red;
    case AgentStatus::idle:
    case AgentStatus::ended: return kSystemGrey;
  }
  return kSystemGrey;
}

std::optional<AgentStatus> mostUrgentStatus(const std::vector<AgentStatus>& statuses) {
  using S = AgentStatus;
  for (S status : {S::waiting, S::question, S::failed, S::working, S::runningTool, S::compacting, S::ready, S::idle})
    for (S present : statuses)
      if (present == status) return status;
  return std::nullopt;
}

QString rgbHex(AgentRgb rgb) { return QString("#%1").arg(rgb & 0xFFFFFF, 6, 16, QChar('0')); }

}  // namespace zarp::native_island
