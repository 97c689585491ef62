/*
 * Writes the shell launcher that a client starts, and builds the JSON entry that names it. An
 * entry is given only after the connection's id, file and credential have passed their checks;
 * building it then rewrites the launcher. The program's path lies in a file of its own that the
 * script reads at each start, so the script and the client's entry depend on the data folder alone
 * and stay valid when the program moves and that file is refreshed.
 */
#include "zarp/external_mcp/launcher.h"

#include <sys/stat.h>

#include <vector>

#include "zarp/base/fs.h"
#include "zarp/base/this_executable.h"
#include "zarp/base/utf8.h"
#include "zarp/db/main_database.h"
#include "zarp/external_mcp/credential.h"

namespace zarp::external_mcp {

namespace fs = std::filesystem;

namespace {

// The path's names, so that repeated and trailing separators do not count.
std::vector<std::string> components(const fs::path& path) {
  // "/a//b/" and "/a/b" both give "/", "a", "b"; a trailing separator yields an empty last part,
  // which is skipped.
  std::vector<std::string> names;
  for (const auto& part : path)
    if (!part.empty()) names.push_back(part.string());
  return names;
}

// Nothing can be escaped inside single quotes in sh, so a quote closes the string, adds an escaped
// quote and opens it again: it's becomes it'\''s. The caller supplies the outer quotes.
std::string shell_single_quoted_body(std::string_view text) {
  std::string quoted;
  for (char c : text) {
    if (c == '\'') quoted += "'\\''";
    else quoted.push_back(c);
  }
  return quoted;
}

}  // namespace

McpServices process_services() {
  McpServices services;
  services.data_folder = [] { return db::app_support_dir(); };
  services.executable = []() -> Result<fs::path> {
    Result<fs::path> self = this_executable();
    // A failed look-up and an empty path end in the same error, so callers need not test for an
    // empty path.
    if (!self.ok() || self.value().empty()) return fail(errors::kExecutableUnavailable);
    return self;
  };
  return services;
}

Result<fs::path> external_mcp_dir(const McpServices& services) {
  return ZARP_TRY(services.data_folder()) / kFolderName;
}

Status write_mcp_file(const fs::path& path, std::string_view bytes, mode_t mode) {
  struct stat st {};
  // lstat sees a link and not its target; a folder is refused the same way. A path that does not
  // exist yet goes on to the writer.
  if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return fail(errors::kRefusesLinks);
  if (!write_file_atomic(path, bytes, mode).ok()) return fail(errors::kCannotSaveMcpFile);
  return ok();
}

std::string launcher_script(const fs::path& executable_path_file) {
  std::string script;
  script += "#!/bin/sh\n";
  // IFS= and -r keep blanks at the ends and backslashes of the path. read also fails on a line
  // without a line feed, so the path file must end in one.
  script += "IFS= read -r executable < '" + shell_single_quoted_body(executable_path_file.string()) + "' || exit 1\n";
  script += "if [ ! -x \"$executable\" ]; then\n";
  script += std::string("  echo '") + kMovedMessage + "' >&2\n";
  script += "  exit 1\n";
  script += "fi\n";
  // exec puts the program in the shell's place, so the client's pipes and the exit status are the
  // program's own.
  script += "exec \"$executable\" mcp-external \"$@\"\n";
  return script;
}

Result<fs::path> write_mcp_launcher(const fs::path& dir, const std::string& executable) {
  // The script reads one line: a path such as "/a\nb" would come back as "/a".
  if (!is_valid_utf8(executable) || executable.find_first_of("\r\n") != std::string::npos)
    return fail(errors::kInvalidExecutablePath);
  const fs::path path_file = dir / kExecutablePathFile;
  // Written before the launcher, so that a new launcher never stands without the file it reads.
  ZARP_TRY_STATUS(write_mcp_file(path_file, executable + "\n", 0600));
  const fs::path launcher = dir / kLauncherName;
  ZARP_TRY_STATUS(write_mcp_file(launcher, launcher_script(path_file), 0700));
  return launcher;
}

Json mcp_server_entry_json(const fs::path& launcher, const fs::path& connection_file) {
  Json entry = Json::object();
  entry["args"] = Json::array({"--connection", connection_file.string()});
  entry["command"] = launcher.string();
  return entry;
}

Result<Json> external_mcp_server_entry(const McpServices& services, const fs::path& dir,
                                       std::string_view connection_id) {
  // Comes first because the id becomes part of a file name in the next step.
  ZARP_TRY_STATUS(check_connection_id(connection_id));
  const fs::path file = dir / (std::string(connection_id) + ".json");
  const std::string text = ZARP_TRY(read_connection_file(file, errors::kConnectionFileMissing));
  const Credential credential = ZARP_TRY(parse_credential(text));
  // The id inside must match the file's name, and the socket must be the one in this folder; a
  // file copied from another connection or data folder fails here.
  if (credential.connection_id != connection_id) return fail(errors::kInvalidConnectionFile);
  if (components(credential.socket) != components(dir / kGatewaySocketName))
    return fail(errors::kInvalidConnectionFile);
  auto executable = services.executable();
  if (!executable) return fail(errors::kExecutableUnavailable);
  const fs::path launcher = ZARP_TRY(write_mcp_launcher(dir, executable->string()));
  return mcp_server_entry_json(launcher, file);
}

}  // namespace zarp::external_mcp
