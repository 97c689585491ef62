#include "agents/usage/claude_api_key.h"

#include <QDir>
#include <QFile>

#include "shared/foreign_file.h"
#include "zarp/base/json.h"

namespace zarp::native_island {

namespace {

// The settings file is small; the config file holds every project's history
// and grows, so it gets more room. Past the bound the file counts as unread.
constexpr std::int64_t kSettingsLimit = 1 << 20, kConfigLimit = 64 << 20;

std::optional<Json> readObject(const QString& path, std::int64_t limit) {
  const auto bytes = readForeignFile(QFile::encodeName(path).toStdString(), limit + 1);
  if (!bytes || static_cast<std::int64_t>(bytes->size()) > limit) return std::nullopt;
  auto parsed = parse_json(*bytes, DuplicateKeys::keep_last);
  if (!parsed.ok() || !parsed->is_object()) return std::nullopt;
  return std::move(*parsed);
}

bool nonEmptyText(const std::optional<Json>& object, const char* key) {
  if (!object) return false;
  const auto it = object->find(key);
  return it != object->end() && it->is_string() && !it->get<std::string>().empty();
}

bool environmentHolds(const QStringList& environment, const QString& name) {
  for (const QString& entry : environment)
    if (entry.startsWith(name + "=") && entry.size() > name.size() + 1) return true;
  return false;
}

}  // namespace

std::optional<QString> claudeApiKeySource(const QString& home, const std::optional<QString>& configDirectory,
                                          const QStringList& environment, bool subscriptionRecord) {
  const bool custom = configDirectory && !configDirectory->isEmpty();
  const QString folder = custom ? QDir::cleanPath(*configDirectory) : QDir::cleanPath(home + "/.claude");
  if (nonEmptyText(readObject(folder + "/settings.json", kSettingsLimit), "apiKeyHelper")) return "apiKeyHelper";
  if (environmentHolds(environment, "ANTHROPIC_API_KEY")) return "ANTHROPIC_API_KEY";
  if (subscriptionRecord) return std::nullopt;
  const QString config = custom ? folder + "/.claude.json" : QDir::cleanPath(home + "/.claude.json");
  if (nonEmptyText(readObject(config, kConfigLimit), "primaryApiKey")) return "/login managed key";
  return std::nullopt;
}

}  // namespace zarp::native_island
