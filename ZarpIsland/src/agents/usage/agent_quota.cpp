#include "agents/usage/agent_quota.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace zarp::native_island {

namespace {

constexpr qint64 kReferenceEpoch = 978307200;  // 2001-01-01T00:00:00Z in Unix seconds

double clampedUsed(double u) { return std::min(100.0, u >= 0 ? u : 0.0); }

std::optional<double> number(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

// "2025-10-05T12:00:00+00:00" after the fraction of its seconds is gone: a
// full date and time with a zone designator, nothing less.
std::optional<QDateTime> internetDate(const std::string& text) {
  static const QRegularExpression fraction(R"(\.[0-9]+)");
  static const QRegularExpression shape(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(Z|[+-]\d{2}:\d{2})$)");
  QString rest = QString::fromStdString(text);
  rest.replace(fraction, QString());
  if (!shape.match(rest).hasMatch()) return std::nullopt;
  QDateTime parsed = QDateTime::fromString(rest, Qt::ISODate);
  if (!parsed.isValid()) return std::nullopt;
  return parsed.toUTC();
}

std::optional<AgentQuota> quotaOf(const QString& source, QList<AgentQuotaWindow> windows, const QDateTime& now) {
  if (windows.isEmpty()) return std::nullopt;
  return AgentQuota{source, std::move(windows), now};
}

}  // namespace

double referenceSeconds(const QDateTime& time) {
  return static_cast<double>(time.toMSecsSinceEpoch()) / 1000.0 - static_cast<double>(kReferenceEpoch);
}

QDateTime fromReferenceSeconds(double seconds) {
  return fromUnixSeconds(seconds + static_cast<double>(kReferenceEpoch));
}

QDateTime fromUnixSeconds(double seconds) {
  return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(seconds * 1000.0)), Qt::UTC);
}

std::optional<double> windowMinutes(const QString& label) {
  if (label == "five_hour") return 300.0;
  if (label == "seven_day") return 10080.0;
  if (!label.startsWith("m:")) return std::nullopt;
  const std::string rest = label.mid(2).toStdString();
  if (rest.empty() || std::isspace(static_cast<unsigned char>(rest.front())) ||
      std::isspace(static_cast<unsigned char>(rest.back())))
    return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(rest.c_str(), &end);
  if (end != rest.c_str() + rest.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

QList<AgentQuotaWindow> orderedWindows(QList<AgentQuotaWindow> windows) {
  std::stable_sort(windows.begin(), windows.end(), [](const AgentQuotaWindow& a, const AgentQuotaWindow& b) {
    const auto ma = windowMinutes(a.label), mb = windowMinutes(b.label);
    if (!ma) return false;
    if (!mb) return true;
    return *ma < *mb;
  });
  return windows;
}

AgentQuota rolled(AgentQuota quota, const QDateTime& at) {
  for (AgentQuotaWindow& window : quota.windows)
    if (window.resets && *window.resets <= at) window.used = 0;
  quota.windows = orderedWindows(std::move(quota.windows));
  return quota;
}

QList<AgentQuota> meterQuotas(const AgentUsageState& state, const QDateTime& now) {
  QList<AgentQuota> out;
  for (const auto* member : {&state.claude, &state.codex}) {
    if (!*member || (*member)->windows.isEmpty()) continue;
    const auto& windows = (*member)->windows;
    const bool alive = std::any_of(windows.begin(), windows.end(),
                                   [&](const AgentQuotaWindow& w) { return !w.resets || *w.resets > now; });
    if (alive) out << rolled(**member, now);
  }
  return out;
}

Json quotaJson(const AgentQuota& quota) {
  Json windows = Json::array();
  for (const AgentQuotaWindow& w : quota.windows) {
    Json item{{"label", w.label.toStdString()}, {"used", w.used}};
    if (w.resets) item["resets"] = referenceSeconds(*w.resets);
    windows.push_back(std::move(item));
  }
  return Json{{"source", quota.source.toStdString()},
              {"windows", std::move(windows)},
              {"updated", referenceSeconds(quota.updated)}};
}

std::optional<AgentQuota> quotaFromJson(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto source = value.find("source");
  const auto windows = value.find("windows");
  const auto updated = value.find("updated");
  if (source == value.end() || !source->is_string() || windows == value.end() || !windows->is_array() ||
      updated == value.end() || !updated->is_number())
    return std::nullopt;
  AgentQuota quota{
      QString::fromStdString(source->get<std::string>()), {}, fromReferenceSeconds(updated->get<double>())};
  for (const Json& item : *windows) {
    if (!item.is_object()) return std::nullopt;
    const auto label = item.find("label");
    const auto used = item.find("used");
    if (label == item.end() || !label->is_string() || used == item.end() || !used->is_number()) return std::nullopt;
    AgentQuotaWindow window{QString::fromStdString(label->get<std::string>()), used->get<double>(), std::nullopt};
    const auto resets = item.find("resets");
    if (resets != item.end() && !resets->is_null()) {
      if (!resets->is_number()) return std::nullopt;
      window.resets = fromReferenceSeconds(resets->get<double>());
    }
    quota.windows << window;
  }
  return quota;
}

AgentClaudeUsageResult claudeUsageResult(long status, const std::optional<std::string>& body,
                                         const std::optional<std::string>& retryAfter, const QDateTime& now) {
  if (status == 200) {
    if (!body) return AgentUsageFailed{};
    auto parsed = parse_json(*body, DuplicateKeys::keep_last);
    if (!parsed.ok() || !parsed->is_object()) return AgentUsageFailed{};
    if (auto quota = claudeQuotaFromUsage(*parsed, now)) return *quota;
    return AgentUsageFailed{};
  }
  if (status == 401 || status == 403) return AgentUsageRetryAfter{1800};
  if (status == 429) {
    double seconds = 600;
    if (retryAfter) {
      const std::string text = QString::fromStdString(*retryAfter).trimmed().toStdString();
      char* end = nullptr;
      const double value = text.empty() ? 0 : std::strtod(text.c_str(), &end);
      if (!text.empty() && end == text.c_str() + text.size()) seconds = value;
    }
    if (std::isnan(seconds)) seconds = 300;
    return AgentUsageRetryAfter{usagePauseSeconds(std::max(seconds, 300.0))};
  }
  return AgentUsageFailed{};
}

double usagePauseSeconds(double seconds) {
  if (std::isnan(seconds)) return kLongestUsagePauseSeconds;
  return std::clamp(seconds, 0.0, kLongestUsagePauseSeconds);
}

QDateTime usagePauseEnd(const QDateTime& now, double seconds) {
  return now.addMSecs(std::llround(usagePauseSeconds(seconds) * 1000));
}

std::optional<AgentQuota> claudeQuotaFromUsage(const Json& reply, const QDateTime& now) {
  QList<AgentQuotaWindow> windows;
  for (const char* label : {"five_hour", "seven_day"}) {
    if (!reply.is_object() || !reply.contains(label)) continue;
    const Json& member = reply[label];
    const auto used = number(member, "utilization");
    if (!used) continue;
    AgentQuotaWindow window{label, clampedUsed(*used), std::nullopt};
    const auto resets = member.find("resets_at");
    if (resets != member.end() && resets->is_string()) window.resets = internetDate(resets->get<std::string>());
    windows << window;
  }
  return quotaOf("claude", std::move(windows), now);
}

std::optional<AgentQuota> claudeQuotaFromStatusLine(const Json& input, const QDateTime& now) {
  if (!input.is_object() || !input.contains("rate_limits") || !input["rate_limits"].is_object()) return std::nullopt;
  const Json& limits = input["rate_limits"];
  QList<AgentQuotaWindow> windows;
  for (const char* label : {"five_hour", "seven_day", "spend_limit"}) {
    if (!limits.contains(label)) continue;
    const Json& member = limits[label];
    const auto used = number(member, "used_percentage");
    if (!used) continue;
    AgentQuotaWindow window{label, clampedUsed(*used), std::nullopt};
    if (const auto resets = number(member, "resets_at")) window.resets = fromUnixSeconds(*resets);
    windows << window;
  }
  return quotaOf("claude", std::move(windows), now);
}

std::optional<QString> newestCodexSession(const QString& home, const QDateTime& now) {
  std::optional<QString> best;
  QDateTime bestDate;
  const QDateTime local = now.toLocalTime();
  for (int k = 0; k < 3; ++k) {
    const QDate day = local.addDays(-k).date();
    const QString folder =
        home + QString::asprintf("/.codex/sessions/%04d/%02d/%02d", day.year(), day.month(), day.day());
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
      if (entry.suffix() != "jsonl") continue;
      QDateTime modified = entry.lastModified();
      if (!modified.isValid()) modified = QDateTime::fromMSecsSinceEpoch(std::numeric_limits<qint64>::min() / 2);
      if (!best || modified > bestDate) {
        best = entry.filePath();
        bestDate = modified;
      }
    }
  }
  return best;
}

std::optional<Json> readCodexRateLimits(const QString& file) {
  QFile in(file);
  if (!in.open(QIODevice::ReadOnly)) return std::nullopt;
  const qint64 size = std::max<qint64>(in.size(), 0);
  (void)in.seek(std::max<qint64>(0, size - kCodexTailBytes));
  const QByteArray bytes = in.readAll();
  in.close();
  // Backwards from the end: the newest record wins, and usually the first
  // line looked at is the one.
  qsizetype end = bytes.size();
  while (end > 0) {
    qsizetype start = bytes.lastIndexOf('\n', end - 1);
    const qsizetype from = start < 0 ? 0 : start + 1;
    const QByteArray line = bytes.mid(from, end - from);
    end = start < 0 ? 0 : start;
    if (line.isEmpty() || !line.contains("\"rate_limits\"")) continue;
    const std::string_view text(line.constData(), static_cast<size_t>(line.size()));
    auto parsed = parse_json(text, DuplicateKeys::keep_last);
    if (!parsed.ok() || !parsed->is_object()) continue;
    const Json& object = *parsed;
    const Json& holder = object.contains("payload") && object["payload"].is_object() ? object["payload"] : object;
    if (holder.contains("rate_limits") && holder["rate_limits"].is_object()) return holder["rate_limits"];
  }
  return std::nullopt;
}

std::optional<AgentQuota> codexQuotaFromRateLimits(const Json& limits, const QDateTime& now) {
  QList<AgentQuotaWindow> windows;
  for (const char* name : {"primary", "secondary"}) {
    if (!limits.is_object() || !limits.contains(name)) continue;
    const Json& w = limits[name];
    const auto used = number(w, "used_percent");
    if (!used) continue;
    const double minutes = number(w, "window_minutes").value_or(0);
    // A length beyond any whole number (no usable input has one) counts as 0.
    const long long whole =
        std::isfinite(minutes) && std::fabs(minutes) < 9.2e18 ? static_cast<long long>(std::trunc(minutes)) : 0;
    AgentQuotaWindow window{QString("m:%1").arg(whole), clampedUsed(*used), std::nullopt};
    if (const auto at = number(w, "resets_at")) window.resets = fromUnixSeconds(*at);
    else if (const auto in = number(w, "resets_in_seconds"))
      window.resets = now.addMSecs(static_cast<qint64>(std::llround(*in * 1000.0)));
    windows << window;
  }
  return quotaOf("codex", std::move(windows), now);
}

}  // namespace zarp::native_island
