#include "agents/usage/claude_signin.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <pwd.h>
#include <unistd.h>

#include "zarp/base/child_process.h"
#include "zarp/base/json.h"
#include "zarp/base/utf8.h"

namespace zarp::native_island {

namespace {

std::optional<std::string> readWhole(const QString& file) {
  QFile in(file);
  if (!in.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = in.readAll();
  return bytes.toStdString();
}

std::optional<Json> oauth(const std::string& record) {
  auto parsed = parse_json(record, DuplicateKeys::keep_last);
  if (!parsed.ok() || !parsed->is_object()) return std::nullopt;
  const auto it = parsed->find("claudeAiOauth");
  if (it == parsed->end() || !it->is_object()) return std::nullopt;
  return *it;
}

bool expiredAt(const Json& oauthObject, const QDateTime& now) {
  const auto expires = oauthObject.find("expiresAt");
  if (expires == oauthObject.end() || !expires->is_number()) return false;
  return static_cast<double>(now.toMSecsSinceEpoch()) / 1000.0 >= expires->get<double>() / 1000.0;
}

std::string userName() {
  const QByteArray user = qgetenv("USER");
  if (!user.isEmpty()) return user.toStdString();
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_name) return entry->pw_name;
  return {};
}

}  // namespace

std::optional<QString> claudeConfigDirectory() {
  if (!qEnvironmentVariableIsSet("CLAUDE_CONFIG_DIR")) return std::nullopt;
  return qEnvironmentVariable("CLAUDE_CONFIG_DIR");
}

std::optional<std::string> readClaudeCredentials(const QString& home, const std::optional<QString>& configDirectory,
                                                 const keychain::Keychain& keychain) {
  const QString standard = QDir::cleanPath(home + "/.claude");
  const QString folder = configDirectory && !configDirectory->isEmpty() ? QDir::cleanPath(*configDirectory) : standard;
  if (folder != standard) return readWhole(folder + "/.credentials.json");
  if (keychain.read_password) {
    auto item = keychain.read_password(kClaudeCredentialsService, userName());
    if (item.ok() && item->has_value() && !(*item)->empty()) return trim_unicode_space(**item);
  }
  return readWhole(standard + "/.credentials.json");
}

bool isClaudeSubscriptionRecord(const std::string& record) { return oauth(record).has_value(); }

bool claudeCredentialsExpired(const std::string& record, const QDateTime& now) {
  const auto object = oauth(record);
  return object && expiredAt(*object, now);
}

std::optional<std::string> claudeAccessToken(const std::string& record, const QDateTime& now) {
  const auto object = oauth(record);
  if (!object) return std::nullopt;
  const auto token = object->find("accessToken");
  if (token == object->end() || !token->is_string()) return std::nullopt;
  const std::string text = token->get<std::string>();
  if (text.empty()) return std::nullopt;
  for (unsigned char c : text)
    if (c < 33 || c > 126) return std::nullopt;
  if (expiredAt(*object, now)) return std::nullopt;
  return text;
}

std::optional<QString> findClaudeExecutable(const QString& home, const QString& path) {
  QStringList candidates{home + "/.local/bin/claude", home + "/.claude/local/claude"};
  for (const QString& folder : path.split(':', Qt::SkipEmptyParts)) candidates << folder + "/claude";
  candidates << "/usr/local/bin/claude"
             << "/usr/bin/claude";
  for (const QString& candidate : candidates) {
    const QFileInfo info(candidate);
    if (info.isFile() && info.isExecutable()) return info.absoluteFilePath();
  }
  return std::nullopt;
}

QStringList renewalEnvironment(const QStringList& environment) {
  QStringList out;
  for (const QString& entry : environment) {
    const QString name = entry.section('=', 0, 0);
    if ((name.startsWith("CLAUDE") || name.startsWith("ANTHROPIC")) && name != "CLAUDE_CONFIG_DIR") continue;
    out << entry;
  }
  return out;
}

bool renewClaudeSignIn(const QString& program, const QStringList& environment, std::chrono::milliseconds timeout) {
  ChildSpec spec;
  spec.program = program.toStdString();
  spec.args = {"-p", "/usage", "--setting-sources", "", "--no-session-persistence"};
  std::vector<std::string> env;
  for (const QString& entry : renewalEnvironment(environment)) env.push_back(entry.toStdString());
  spec.environment = std::move(env);
  spec.working_dir = QDir::tempPath().toStdString();
  spec.input_from_null = true;
  spec.own_group = true;
  auto child = ChildProcess::start(spec);
  if (!child.ok()) return false;
  // The output is not wanted; a bounded read keeps a chatty run from
  // filling memory.
  auto output = child->finish(ChildDeadline{std::chrono::steady_clock::now() + timeout, std::chrono::milliseconds(2000),
                                            std::chrono::milliseconds(500), std::size_t{1} << 20});
  return output.ok() && !output->timed_out && output->exit_code == 0;
}

}  // namespace zarp::native_island
