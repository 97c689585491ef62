/*
 * Issues a secret token for a connection and stores it in a JSON file whose mode gives access to
 * the owner alone. create_credential checks the id, prepares the folder, draws the token and
 * writes the file, in that order, so a bad id leaves the disk untouched. The caller gets the
 * token, its hash and the path only once the file is written and synced.
 */
#include "zarp/external_mcp/credential.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "zarp/base/crypto.h"
#include "zarp/base/encoding.h"
#include "zarp/base/json.h"

namespace zarp::external_mcp {

namespace fs = std::filesystem;

bool valid_connection_id(std::string_view id) {
  // The id becomes a file name, so "../x" must fail, as it does at its first dot.
  if (id.empty() || id.size() > 100) return false;
  for (char c : id) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::string server_name(std::string_view connection_id) {
  std::string compact;
  // Dashes don't use up the 12 places: "ab12-cd34-ef56-78" gives "zarp-calendar-ab12cd34ef56".
  for (char c : connection_id)
    if (c != '-' && compact.size() < 12) compact.push_back(c);
  return "zarp-calendar-" + compact;
}

Status prepare_mcp_dir(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return fail(errors::kCannotCreateDirectory);
  // Also tightens a folder that already existed, whose mode create_directories leaves alone.
  if (::chmod(dir.c_str(), 0700) != 0) return fail(errors::kCannotProtectDirectory);
  return ok();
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
  // The hash covers the 64 hex characters, not the 32 raw bytes.
  created.token_hash = sha256_hex(created.token);
  created.path = dir / (std::string(connection_id) + ".json");

  // O_EXCL makes a second credential for the same id fail instead of overwriting the first.
  int fd = ::open(created.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return fail(errors::kCannotCreateCredential);

  Json record = Json::object();
  record["connectionId"] = std::string(connection_id);
  record["token"] = created.token;
  record["socket"] = (dir / kGatewaySocketName).string();
  std::string text = dump_json(record);

  // A failed save removes the file, since a leftover would make the next attempt fail at O_EXCL.
  bool saved = write_all(fd, text) && ::fsync(fd) == 0;
  ::close(fd);
  if (!saved) {
    ::unlink(created.path.c_str());
    return fail(errors::kCannotSaveCredential);
  }
  return created;
}

}  // namespace zarp::external_mcp
