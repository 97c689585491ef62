#include "zarp/agent/usage/codex_scope.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <toml++/toml.h>
#include <cerrno>
#include <vector>

#include "zarp/base/crypto.h"
#include "zarp/base/errors.h"

namespace zarp::agent::usage {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kNotRegular = "not a regular file";
constexpr std::string_view kTooLarge = "file too large";

// Length-prefixed fields, so that no two different inputs frame alike; an
// absent text is told from an empty one.
class Framing {
 public:
  void add(std::string_view text) {
    bytes_ += 'T';
    bytes_ += std::to_string(text.size());
    bytes_ += ':';
    bytes_ += text;
  }
  void add_optional(const std::optional<std::string>& text) {
    if (text) add(std::string_view(*text));
    else bytes_ += 'N';
  }
  std::string digest() const { return sha256_hex(bytes_); }

 private:
  std::string bytes_;
};

std::optional<std::string> keychain_text(const UsageContext& context, const fs::path& home) {
  if (!context.keychain.read_password) return std::nullopt;
  auto read = context.keychain.read_password(kCodexKeyringService, codex_keyring_account(home));
  if (!read.ok() || !read->has_value() || (*read)->size() > kCodexFileLimit) return std::nullopt;
  return **read;
}

bool empty_json_object(const std::string& text) {
  Result<Json> value = parse_json(text, DuplicateKeys::keep_last);
  return value.ok() && value->is_object() && value->empty();
}

}  // namespace

std::optional<fs::path> codex_home(const UsageContext& context) {
  fs::path home;
  if (auto set = context.env("CODEX_HOME"); set && !set->empty()) home = *set;
  else if (auto user_home = context.env("HOME")) home = fs::path(*user_home) / ".codex";
  else return std::nullopt;
  std::error_code error;
  fs::path canonical = fs::canonical(home, error);
  if (error) return std::nullopt;
  return canonical;
}

Result<std::optional<std::string>> codex_auth_file_read(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<std::string>{};
    return fail(os_error_text(errno));
  }
  struct stat st {};
  std::string text;
  std::optional<std::string_view> failure;
  if (::fstat(fd, &st) != 0) failure = "stat failed";
  else if (!S_ISREG(st.st_mode)) failure = kNotRegular;
  else if (static_cast<std::uint64_t>(st.st_size) > kCodexFileLimit) failure = kTooLarge;
  while (!failure) {
    char buffer[16384];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failure = "read failed";
    else if (n == 0) break;
    else if (text.size() + static_cast<std::size_t>(n) > kCodexFileLimit) failure = kTooLarge;  // grew meanwhile
    else text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (failure) return fail(std::string(*failure));
  return std::optional<std::string>(std::move(text));
}

std::string codex_keyring_account(const fs::path& codex_home) {
  return "cli|" + sha256_hex(codex_home.string()).substr(0, 16);
}

bool codex_login_valid(std::string_view text) {
  Result<Json> value = parse_json(text, DuplicateKeys::keep_last);
  if (!value.ok() || !value->is_object()) return false;
  if (auto mode = value->find("auth_mode");
      mode != value->end() && !mode->is_null() && !(mode->is_string() && mode->get<std::string>() == "chatgpt"))
    return false;
  if (auto key = value->find("OPENAI_API_KEY"); key != value->end() && !key->is_null()) return false;
  const Json::json_pointer pointer("/tokens/access_token");
  if (!value->contains(pointer)) return false;
  const Json& token = value->at(pointer);
  return token.is_string() && !token.get<std::string>().empty();
}

std::optional<std::string> codex_auth_fingerprint(const UsageContext& context, const fs::path& home,
                                                  const fs::path& executable) {
  auto config = codex_auth_file_read(home / "config.toml");
  if (!config.ok()) return std::nullopt;
  std::string store = "file";
  if (config->has_value()) {
    toml::table parsed;
    try {
      parsed = toml::parse(**config);
    } catch (const toml::parse_error&) {
      return std::nullopt;
    }
    if (auto kind = parsed["cli_auth_credentials_store"].value<std::string>()) store = *kind;
  }

  std::string label;
  std::vector<std::optional<std::string>> credentials;
  if (store == "file") {
    auto auth = codex_auth_file_read(home / "auth.json");
    if (!auth.ok() || !auth->has_value() || !codex_login_valid(**auth)) return std::nullopt;
    label = "file";
    credentials.push_back(**auth);
  } else if (store == "keyring") {
    std::optional<std::string> item = keychain_text(context, home);
    if (!item || !codex_login_valid(*item)) return std::nullopt;
    label = "direct";
    credentials.push_back(std::move(item));
  } else if (store == "auto") {
    std::optional<std::string> item = keychain_text(context, home);
    if (item && empty_json_object(*item)) return std::nullopt;  // a signed-out marker
    auto auth = codex_auth_file_read(home / "auth.json");
    if (!auth.ok()) return std::nullopt;
    std::optional<std::string> file = std::move(*auth);
    if (!item && !file) return std::nullopt;
    label = "auto-direct";
    credentials.push_back(std::move(item));
    credentials.push_back(std::move(file));
  } else {
    return std::nullopt;
  }

  std::error_code error;
  fs::path program = fs::canonical(executable, error);
  struct stat st {};
  if (error || ::stat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;

  Framing framing;
  framing.add(home.string());
  framing.add(config->value_or(""));
  framing.add(label);
  for (const auto& credential : credentials) framing.add_optional(credential);
  framing.add(program.string());
  for (long long number : {static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtim.tv_sec),
                           static_cast<long long>(st.st_mtim.tv_nsec), static_cast<long long>(st.st_dev),
                           static_cast<long long>(st.st_ino)})
    framing.add(std::to_string(number));
  return framing.digest();
}

}  // namespace zarp::agent::usage
