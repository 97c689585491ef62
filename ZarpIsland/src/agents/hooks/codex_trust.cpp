#include "agents/hooks/codex_trust.h"

#include <poll.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <thread>

#include "zarp/base/fs.h"
#include "zarp/base/sigpipe_guard.h"

namespace zarp::native_island {

namespace {

using Clock = std::chrono::steady_clock;

bool isExecutableFile(const QString& path) {
  const QFileInfo info(path);
  return info.isFile() && info.isExecutable();
}

QString markerPath(const AgentHooks& hooks) { return hooks.home() + "/.zarp-island/codex-trusted"; }

std::vector<AgentHookEvent> codexEvents(const AgentHooks& hooks) {
  for (const AgentHookFile& file : hooks.hookFiles())
    if (file.source == "codex") return file.events;
  return {};
}

Json codexHooksObject(const AgentHooks& hooks) {
  return hooksObject(AgentHookFile{codexHooksFile(hooks), {}, "codex", AgentHookFile::Format::groups});
}

int remainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(std::min<long long>(left, 1000)) : 0;
}

Failure timedOut() { return fail(codex_trust_errors::kTimeout, "the Codex app server did not answer in time"); }

std::optional<std::string> textMember(const Json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

bool allTrusted(const std::vector<Json>& records) {
  for (const Json& record : records)
    if (textMember(record, "trustStatus") != "trusted") return false;
  return true;
}

}  // namespace

std::optional<QString> codexProgram(const QString& home) {
  QStringList folders{home + "/.local/bin",      home + "/.codex/packages/standalone/current/bin",
                      "/opt/homebrew/bin",       "/usr/local/bin",
                      home + "/.npm-global/bin", home + "/.bun/bin"};
  for (const QString& part : qEnvironmentVariable("PATH").split(':', Qt::SkipEmptyParts)) folders.append(part);
  for (const QString& folder : folders)
    if (isExecutableFile(folder + "/codex")) return folder + "/codex";
  // The user's login shell knows where their own PATH puts it.
  QString shell = qEnvironmentVariable("SHELL");
  if (!shell.startsWith('/') || !isExecutableFile(shell)) shell = "/bin/sh";
  ChildSpec spec;
  spec.program = shell.toStdString();
  spec.args = {"-lc", "command -v codex"};
  spec.input_from_null = true;
  spec.own_group = true;
  auto child = ChildProcess::start(spec);
  if (!child.ok()) return std::nullopt;
  auto output = child->finish({Clock::now() + std::chrono::seconds(5), std::chrono::milliseconds(200)});
  if (!output.ok() || output->exit_code != 0) return std::nullopt;
  const QString found = QString::fromStdString(output->out).trimmed();
  if (found.startsWith('/') && isExecutableFile(found)) return found;
  return std::nullopt;
}

QString snakeCase(const QString& event) {
  QString out;
  for (qsizetype i = 0; i < event.size(); ++i) {
    const QChar c = event[i];
    if (c.isUpper() && i > 0) out += '_';
    out += c.toLower();
  }
  return out;
}

QString codexHooksFile(const AgentHooks& hooks) { return hooks.home() + "/.codex/hooks.json"; }

std::vector<std::pair<QString, QString>> codexHookKeys(const AgentHooks& hooks) {
  const QString file = codexHooksFile(hooks);
  const QString real = QFileInfo(file).canonicalFilePath();
  const QString path = real.isEmpty() ? file : real;
  const std::string command = hookCommand("codex").toStdString();
  const Json object = codexHooksObject(hooks);
  std::vector<std::pair<QString, QString>> keys;
  for (const AgentHookEvent& event : codexEvents(hooks)) {
    auto groups = object.find(event.event.toStdString());
    if (groups == object.end() || !groups->is_array()) continue;
    const QString snake = snakeCase(event.event);
    for (size_t g = 0; g < groups->size(); ++g) {
      const Json& group = (*groups)[g];
      if (!group.is_object() || !group.contains("hooks") || !group["hooks"].is_array()) continue;
      const Json& entries = group["hooks"];
      for (size_t e = 0; e < entries.size(); ++e)
        if (entries[e].is_object() && textMember(entries[e], "command") == command)
          keys.emplace_back(path + ":" + snake + ":" + QString::number(g) + ":" + QString::number(e), snake);
    }
  }
  return keys;
}

QString codexHookSignature(const AgentHooks& hooks) {
  const Json object = codexHooksObject(hooks);
  Json list = Json::array();
  for (const AgentHookEvent& event : codexEvents(hooks)) {
    const std::string key = event.event.toStdString();
    Json entries = Json::array();
    if (object.contains(key))
      for (Json& entry : islandEntriesInGroups(object[key])) entries.push_back(std::move(entry));
    list.push_back(Json::object({{key, std::move(entries)}}));
  }
  return QString::fromStdString(dump_json(sortedKeys(list)));
}

std::optional<CodexTrustMarker> codexTrustMarker(const AgentHooks& hooks) {
  QFile file(markerPath(hooks));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = file.readAll();
  auto parsed = parse_json(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  if (!parsed.ok() || !parsed->is_object()) return std::nullopt;
  const std::optional<std::string> signature = textMember(*parsed, "signature");
  auto hashes = parsed->find("hashes");
  if (!signature || hashes == parsed->end() || !hashes->is_object()) return std::nullopt;
  CodexTrustMarker marker{QString::fromStdString(*signature), {}};
  for (auto it = hashes->begin(); it != hashes->end(); ++it) {
    if (!it.value().is_string()) return std::nullopt;
    marker.hashes[QString::fromStdString(it.key())] = QString::fromStdString(it.value().get<std::string>());
  }
  return marker;
}

void writeCodexTrustMarker(const AgentHooks& hooks, const CodexHashes& hashes) {
  if (!QFileInfo(hooks.home() + "/.zarp-island").isDir()) return;
  Json object = Json::object();
  for (const auto& [key, hash] : hashes) object[key.toStdString()] = hash.toStdString();
  const Json marker =
      Json::object({{"hashes", std::move(object)}, {"signature", codexHookSignature(hooks).toStdString()}});
  (void)write_file_atomic(markerPath(hooks).toStdString(), dump_json(sortedKeys(marker)), 0600);
}

CodexHashes codexHookState(const QString& config) {
  auto quotedKey = [](const QString& text) -> std::optional<QString> {
    const qsizetype open = text.indexOf('"');
    if (open < 0) return std::nullopt;
    const qsizetype close = text.indexOf('"', open + 1);
    if (close < 0) return std::nullopt;
    return text.mid(open + 1, close - open - 1);
  };
  auto trustedHash = [&](const QString& line) -> std::optional<QString> {
    const qsizetype at = line.indexOf("trusted_hash");
    if (at < 0) return std::nullopt;
    qsizetype i = at + 12;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size() || line[i] != '=') return std::nullopt;
    return quotedKey(line.mid(i + 1));
  };
  CodexHashes state;
  bool inTable = false;
  std::optional<QString> current;
  for (QString line : config.split('\n')) {
    qsizetype start = 0;
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
    line = line.mid(start);
    if (line.startsWith('[')) {
      inTable = line.startsWith("[hooks.state]");
      current = line.startsWith("[hooks.state.\"") ? quotedKey(line) : std::nullopt;
      continue;
    }
    if (current) {
      if (auto hash = trustedHash(line)) state[*current] = *hash;
    } else if (inTable && line.startsWith('"')) {
      const std::optional<QString> key = quotedKey(line);
      const qsizetype close = key ? line.indexOf('"', 1) : -1;
      if (auto hash = key ? trustedHash(line.mid(close + 1)) : std::nullopt) state[*key] = *hash;
    }
  }
  return state;
}

bool codexTrustNeeded(const AgentHooks& hooks) {
  if (!hooks.directoryExists(".codex")) return false;
  const AgentHookFile file{codexHooksFile(hooks), codexEvents(hooks), "codex", AgentHookFile::Format::groups};
  if (!hooks.fileHasIslandEntries(file)) return false;
  const std::optional<CodexTrustMarker> marker = codexTrustMarker(hooks);
  if (!marker || marker->signature != codexHookSignature(hooks)) return true;
  std::map<QString, QSet<QString>> byEvent;
  for (const auto& [key, hash] : marker->hashes) {
    const QStringList parts = key.split(':');
    byEvent[parts.size() >= 4 ? parts[parts.size() - 3] : QString()].insert(hash);
  }
  QString config;
  if (QFile in(hooks.home() + "/.codex/config.toml"); in.open(QIODevice::ReadOnly))
    config = QString::fromUtf8(in.readAll());
  const CodexHashes state = codexHookState(config);
  for (const auto& [key, event] : codexHookKeys(hooks)) {
    auto set = byEvent.find(event);
    if (set == byEvent.end()) continue;
    auto hash = state.find(key);
    if (state.empty() || hash == state.end() || !set->second.contains(hash->second)) return true;
  }
  return false;
}

// --- the app server -------------------------------------------------------------

Result<CodexAppServer> CodexAppServer::create(const QString& program, const QString& home,
                                              const std::optional<std::vector<std::string>>& environment,
                                              std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  ChildSpec spec;
  spec.program = program.toStdString();
  spec.args = {"app-server"};
  spec.working_dir = home.toStdString();
  spec.environment = environment;
  spec.own_group = true;
  auto child = ChildProcess::start(spec);
  if (!child.ok()) return fail(codex_trust_errors::kLaunch, child.error());
  CodexAppServer server(std::move(*child), home, deadline);
  const Json params =
      Json::object({{"clientInfo", Json::object({{"name", "zarp_island"}, {"title", "Zarp Island"}, {"version", "1"}})},
                    {"capabilities", nullptr}});
  (void)ZARP_TRY(server.request("initialize", params));
  ZARP_TRY_STATUS(server.writeLine(R"({"method":"initialized"})"));
  return server;
}

CodexAppServer::~CodexAppServer() {
  if (child_.pid() > 0) (void)child_.kill_and_reap();
}

Status CodexAppServer::writeLine(const std::string& line) {
  SigpipeGuard guard;
  const std::string bytes = line + "\n";
  size_t written = 0;
  while (written < bytes.size()) {
    const int fd = child_.input_fd();
    if (fd < 0) return fail(codex_trust_errors::kTimeout, "the Codex app server closed its input");
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n > 0) {
      written += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
      guard.note_raised();
      return fail(codex_trust_errors::kTimeout, "the Codex app server closed its input");
    }
    pollfd out{fd, POLLOUT, 0};
    if (remainingMs(deadline_) == 0) return timedOut();
    ::poll(&out, 1, remainingMs(deadline_));
  }
  return ok();
}

Result<Json> CodexAppServer::request(const std::string& method, const Json& params) {
  const int id = nextId_++;
  ZARP_TRY_STATUS(writeLine(dump_json(Json::object({{"id", id}, {"method", method}, {"params", params}}))));
  char chunk[65536];
  while (true) {
    for (size_t end; (end = buffer_.find('\n')) != std::string::npos;) {
      const std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      auto parsed = parse_json(line, DuplicateKeys::keep_last);
      if (!parsed.ok() || !parsed->is_object()) continue;
      auto answer = parsed->find("id");
      if (answer == parsed->end() || !answer->is_number_integer() || answer->get<long long>() != id) continue;
      if (auto error = parsed->find("error"); error != parsed->end() && error->is_object())
        return fail(codex_trust_errors::kProtocol, textMember(*error, "message").value_or(""));
      auto result = parsed->find("result");
      return result != parsed->end() && result->is_object() ? *result : Json::object();
    }
    if (Clock::now() >= deadline_) return timedOut();
    // Standard error is read as it comes (its tail kept for the errors
    // Codex reports) so that a chatty server never blocks on it.
    pollfd fds[2] = {{child_.output_fd(), POLLIN, 0}, {child_.error_fd(), POLLIN, 0}};
    ::poll(fds, 2, remainingMs(deadline_));
    if (child_.error_fd() >= 0 && (fds[1].revents & (POLLIN | POLLHUP))) readErrors();
    if (child_.output_fd() < 0) return timedOut();
    const ssize_t n = ::read(child_.output_fd(), chunk, sizeof chunk);
    if (n > 0) {
      buffer_.append(chunk, static_cast<size_t>(n));
      continue;
    }
    if (n == 0) {
      auto ended = child_.has_ended();
      if (!ended.ok() || *ended) return timedOut();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
}

void CodexAppServer::readErrors() {
  constexpr size_t kKept = 16384;
  char chunk[4096];
  while (child_.error_fd() >= 0) {
    pollfd in{child_.error_fd(), POLLIN, 0};
    if (::poll(&in, 1, 0) <= 0) return;
    const ssize_t n = ::read(child_.error_fd(), chunk, sizeof chunk);
    if (n <= 0) {
      ::close(child_.release_error());
      return;
    }
    errors_.append(chunk, static_cast<size_t>(n));
    if (errors_.size() > kKept) errors_.erase(0, errors_.size() - kKept);
  }
}

std::optional<std::string> CodexAppServer::ownError() {
  readErrors();
  std::optional<std::string> last;
  size_t start = 0;
  while (start < errors_.size()) {
    size_t end = errors_.find('\n', start);
    if (end == std::string::npos) end = errors_.size();
    // The line without its terminal colour codes.
    std::string line;
    for (size_t i = start; i < end; ++i) {
      if (errors_[i] == '\x1b') {
        while (i < end && !std::isalpha(static_cast<unsigned char>(errors_[i]))) ++i;
        continue;
      }
      line += errors_[i];
    }
    start = end + 1;
    // "<time> ERROR <target>: <message>"
    const size_t level = line.find(" ERROR ");
    if (level == std::string::npos) continue;
    const size_t colon = line.find(": ", level);
    std::string message = colon == std::string::npos ? line.substr(level + 7) : line.substr(colon + 2);
    while (!message.empty() && std::isspace(static_cast<unsigned char>(message.back()))) message.pop_back();
    if (!message.empty()) last = message;
  }
  return last;
}

Result<std::vector<Json>> CodexAppServer::hooksList() {
  const Json result = ZARP_TRY(request("hooks/list", Json::object({{"cwds", Json::array({home_.toStdString()})}})));
  const AgentHooks hooks(home_);
  QSet<QString> keys;
  for (const auto& [key, event] : codexHookKeys(hooks)) keys.insert(key);
  const std::string command = hookCommand("codex").toStdString();
  std::vector<Json> records;
  auto data = result.find("data");
  if (data == result.end() || !data->is_array()) return records;
  for (const Json& folder : *data) {
    if (!folder.is_object() || !folder.contains("hooks") || !folder["hooks"].is_array()) continue;
    for (const Json& record : folder["hooks"]) {
      if (!record.is_object() || textMember(record, "command") != command) continue;
      const std::optional<std::string> key = textMember(record, "key");
      if (key && keys.contains(QString::fromStdString(*key))) records.push_back(record);
    }
  }
  return records;
}

CodexHashes trustedHashes(const std::vector<Json>& records) {
  CodexHashes hashes;
  for (const Json& record : records) {
    const auto key = textMember(record, "key");
    const auto hash = textMember(record, "currentHash");
    if (textMember(record, "trustStatus") == "trusted" && key && hash)
      hashes[QString::fromStdString(*key)] = QString::fromStdString(*hash);
  }
  return hashes;
}

Result<bool> verifyCodexTrust(const QString& program, const QString& home, std::chrono::milliseconds timeout,
                              const std::optional<std::vector<std::string>>& environment) {
  CodexAppServer server = ZARP_TRY(CodexAppServer::create(program, home, environment, timeout));
  const std::vector<Json> records = ZARP_TRY(server.hooksList());
  if (records.empty() || !allTrusted(records)) return false;
  writeCodexTrustMarker(AgentHooks(home), trustedHashes(records));
  return true;
}

namespace {

Result<int> trustWith(CodexAppServer& server, const AgentHooks& hooks) {
  const std::vector<Json> records = ZARP_TRY(server.hooksList());
  // Codex lists none of the island's hooks when it could not read its own
  // settings: trusting nothing is no success then.
  if (records.empty())
    if (auto own = server.ownError()) return fail(codex_trust_errors::kCodexReported, *own);
  Json state = Json::object();
  for (const Json& record : records) {
    const auto status = textMember(record, "trustStatus");
    if (status != "untrusted" && status != "modified") continue;
    const auto key = textMember(record, "key");
    const auto hash = textMember(record, "currentHash");
    if (key && hash) state[*key] = Json::object({{"trusted_hash", *hash}});
  }
  bool pending = false;
  for (const Json& record : records) {
    const auto status = textMember(record, "trustStatus");
    pending = pending || status == "untrusted" || status == "modified";
  }
  if (!pending) {
    writeCodexTrustMarker(hooks, trustedHashes(records));
    return 0;
  }
  const Json edit = Json::object({{"keyPath", "hooks.state"}, {"value", state}, {"mergeStrategy", "upsert"}});
  (void)ZARP_TRY(
      server.request("config/batchWrite", Json::object({{"edits", Json::array({edit})}, {"reloadUserConfig", true}})));
  const std::vector<Json> after = ZARP_TRY(server.hooksList());
  if (!allTrusted(after)) return fail(codex_trust_errors::kNotTrusted, "Codex still does not trust the island's hooks");
  writeCodexTrustMarker(hooks, trustedHashes(after));
  return static_cast<int>(state.size());
}

}  // namespace

Result<int> trustCodexHooks(const QString& program, const QString& home, std::chrono::milliseconds timeout,
                            const std::optional<std::vector<std::string>>& environment) {
  auto server = CodexAppServer::create(program, home, environment, timeout);
  if (!server.ok()) return server.failure();
  Result<int> trusted = trustWith(*server, AgentHooks(home));
  // Whatever went wrong, an error of Codex's own says more than ours.
  if (!trusted.ok() && trusted.failure_kind() != codex_trust_errors::kCodexReported)
    if (auto own = server->ownError()) return fail(codex_trust_errors::kCodexReported, *own);
  return trusted;
}

}  // namespace zarp::native_island
