#include "zarp/external_mcp/credential.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "zarp/base/crypto.h"
#include "zarp/base/encoding.h"
#include "zarp/base/fs.h"
#include "zarp/base/json.h"

namespace zarp::external_mcp {

namespace fs = std::filesystem;

bool valid_connection_id(std::string_view id) {
  if (id.empty() || id.size() > 100) return false;
  for (char c : id) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::string server_name(std::string_view connection_id) {
  std::string compact;
  for (char c : connection_id)
    if (c != '-' && compact.size() < 12) compact.push_back(c);
  return "zarp-calendar-" + compact;
}

Status prepare_mcp_dir(const fs::path& dir) {
  if (ensure_private_dir(dir).ok()) return ok();
  // A folder that exists but cannot be set to 0700 is one we cannot protect.
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return fail(errors::kCannotProtectDirectory);
  return fail(errors::kCannotCreateDirectory);
}

namespace {

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

Result<CreatedCredential> create_credential(const fs::path& dir, std::string_view connection_id) {
  if (!valid_connection_id(connection_id)) return fail(errors::kInvalidConnectionId);
  ZARP_TRY_STATUS(prepare_mcp_dir(dir));

  std::string random = ZARP_TRY(random_bytes(32));
  CreatedCredential created;
  created.token = to_hex(random);
  created.token_hash = sha256_hex(created.token);
  created.path = dir / (std::string(connection_id) + ".json");

  auto opened = open_private_file(created.path, O_WRONLY | O_EXCL);
  if (!opened.ok()) return fail(errors::kCannotCreateCredential);
  const int fd = *opened;

  Json record = Json::object();
  record["connectionId"] = std::string(connection_id);
  record["token"] = created.token;
  record["socket"] = (dir / kGatewaySocketName).string();
  std::string text = dump_json(record);

  bool saved = write_all(fd, text) && ::fsync(fd) == 0;
  ::close(fd);
  if (!saved) {
    ::unlink(created.path.c_str());
    return fail(errors::kCannotSaveCredential);
  }
  return created;
}

}  // namespace zarp::external_mcp
