#include "zarp/external_mcp/credential.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "zarp/base/crypto.h"
#include "zarp/base/encoding.h"
#include "zarp/base/fs.h"

namespace zarp::external_mcp {

namespace fs = std::filesystem;

Status check_connection_id(std::string_view id) {
  if (id.empty() || id.size() > 100) return fail(errors::kInvalidConnectionId);
  for (char c : id) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    if (!ok) return fail(errors::kInvalidConnectionId);
  }
  return zarp::ok();
}

std::string external_mcp_server_name(std::string_view connection_id) {
  std::string compact;
  for (char c : connection_id)
    if (c != '-' && compact.size() < 12) compact.push_back(c);
  return "zarp-calendar-" + compact;
}

Result<std::string> random_hex_token() { return to_hex(ZARP_TRY(random_bytes(32))); }

Status prepare_mcp_dir(const fs::path& dir) {
  if (ensure_private_dir(dir).ok()) return zarp::ok();
  // A folder that exists but cannot be set to 0700 is one we cannot protect.
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return fail(errors::kCannotProtectDirectory);
  return fail(errors::kCannotCreateDirectory);
}

std::string encode_credential(const Credential& credential) {
  Json record = Json::object();
  record["connectionId"] = credential.connection_id;
  record["token"] = credential.token;
  record["socket"] = credential.socket;
  return dump_json(record);
}

Result<Credential> parse_credential(std::string_view text) {
  auto parsed = parse_json(text);
  if (!parsed || !parsed->is_object()) return fail(errors::kInvalidConnectionFile);
  auto text_member = [&](const char* key) -> const Json* {
    auto it = parsed->find(key);
    return it != parsed->end() && it->is_string() ? &*it : nullptr;
  };
  const Json* id = text_member("connectionId");
  const Json* token = text_member("token");
  const Json* socket = text_member("socket");
  if (!id || !token || !socket) return fail(errors::kInvalidConnectionFile);
  return Credential{id->get<std::string>(), token->get<std::string>(), socket->get<std::string>()};
}

Result<std::string> read_connection_file(const fs::path& path, const char* missing_text) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return fail(missing_text);
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 0777) != 0600 ||
      st.st_size > static_cast<off_t>(kMaxConnectionFileBytes))
    return fail(errors::kConnectionFileNotPrivate);
  auto text = read_file(path, kMaxConnectionFileBytes);
  if (!text) return fail(errors::kCannotReadConnectionFile);
  return std::move(*text);
}

Result<CreatedCredential> create_credential(const fs::path& dir, std::string_view connection_id) {
  ZARP_TRY_STATUS(check_connection_id(connection_id));
  ZARP_TRY_STATUS(prepare_mcp_dir(dir));

  CreatedCredential created;
  created.token = ZARP_TRY(random_hex_token());
  created.token_hash = sha256_hex(created.token);
  created.path = dir / (std::string(connection_id) + ".json");

  auto opened = open_private_file(created.path, O_WRONLY | O_EXCL);
  if (!opened.ok()) return fail(errors::kCannotCreateCredential);
  const int fd = *opened;

  const std::string text =
      encode_credential({std::string(connection_id), created.token, (dir / kGatewaySocketName).string()});
  bool saved = write_all(fd, text) && ::fsync(fd) == 0;
  ::close(fd);
  if (!saved) {
    ::unlink(created.path.c_str());
    return fail(errors::kCannotSaveCredential);
  }
  return created;
}

}  // namespace zarp::external_mcp
