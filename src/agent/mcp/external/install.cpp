/*
 * Adds one MCP server entry to the settings file of a client program. The connection's entry is
 * built first and the client's name picks the path; the file's present text then goes through a
 * JSON or a TOML merge, which works on text alone and touches no disk. An empty optional from a
 * merge means the same entry is already there, so nothing is written. Otherwise the old text is
 * saved beside the file, the file is read once more and compared, and the merged text replaces it.
 * One mutex spans the steps from the first read to the last write.
 */
#include "zarp/external_mcp/install.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

#include <toml++/toml.h>

#include "zarp/agent/schedules.h"
#include "zarp/base/fs.h"
#include "zarp/base/utf8.h"
#include "zarp/db/row_fields.h"
#include "zarp/external_mcp/credential.h"

namespace zarp::external_mcp {

namespace fs = std::filesystem;

namespace {

// An empty text counts as white space too, as nothing is found in it. merge_json_settings relies
// on this to start a blank file from an empty object instead of refusing it as bad JSON.
bool only_white_space(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

// A TOML basic string.
std::string toml_string(std::string_view text) {
  std::string out = "\"";
  // Taken as unsigned char so that bytes from 0x80 up do not turn negative and pass for control
  // characters; they are copied as they are, which keeps UTF-8 sequences whole.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04X", c);
          out += escaped;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  return out + "\"";
}

// A TOML value as JSON, for comparing an entry already in the file.
Json toml_to_json(const toml::node& node) {
  // Each as_ call gives null when the node is of another kind, so the first that answers decides
  // the JSON type. Tables and arrays recurse; integers and floating-point numbers stay apart.
  if (auto* table = node.as_table()) {
    Json object = Json::object();
    for (const auto& [key, value] : *table) object[std::string(key.str())] = toml_to_json(value);
    return object;
  }
  if (auto* array = node.as_array()) {
    Json list = Json::array();
    for (const auto& element : *array) list.push_back(toml_to_json(element));
    return list;
  }
  if (auto* text = node.as_string()) return text->get();
  if (auto* integer = node.as_integer()) return integer->get();
  if (auto* floating = node.as_floating_point()) return floating->get();
  if (auto* boolean = node.as_boolean()) return boolean->get();
  // Dates and times: a value no entry holds, so that it never compares equal.
  return Json::object({{"toml-date-time", nullptr}});
}

// The entry in `document`'s mcp_servers, when there is one.
std::optional<Json> codex_entry(const toml::table& document, const std::string& server_name) {
  // Null both when the key is missing and when its value is not a table. The second case looks
  // like "no entry" here; merge_codex_settings meets it when it parses the text with the new table
  // appended.
  auto* servers = document.get_as<toml::table>("mcp_servers");
  if (servers == nullptr) return std::nullopt;
  auto* entry = servers->get(server_name);
  if (entry == nullptr) return std::nullopt;
  return toml_to_json(*entry);
}

// Keeps "no file" apart from "empty file": an empty file is backed up and compared as text, an
// absent one gets no backup.
struct SettingsFile {
  std::optional<std::string> text;  // absent: no file
};

// The settings file as it stands: absent, or its text when it is a regular
// file of at most 4 MiB holding UTF-8.
Result<SettingsFile> read_settings(const fs::path& path) {
  struct stat st {};
  // lstat judges a link itself, not its target, so a linked settings file is refused below as not
  // regular.
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return SettingsFile{};
    return fail(errors::kCannotReadClientConfig);
  }
  // A file of exactly the limit passes. The limit goes to read_file as well, since the file can
  // grow between the two calls.
  if (!S_ISREG(st.st_mode) || st.st_size > static_cast<off_t>(kMaxClientConfigBytes))
    return fail(errors::kUnsafeClientConfig);
  auto text = read_file(path, kMaxClientConfigBytes);
  if (!text || !is_valid_utf8(*text)) return fail(errors::kCannotReadClientConfig);
  return SettingsFile{std::move(*text)};
}

// Another program's folder is left as it is; a missing one is made private.
Status ensure_settings_folder(const fs::path& folder) {
  std::error_code ec;
  // The overload with an error code does not throw; a path that cannot be examined counts as no
  // folder and goes on to the creation step.
  if (fs::is_directory(folder, ec)) return ok();
  if (!ensure_private_dir(folder).ok()) return fail(errors::kCannotCreateClientConfigDir);
  return ok();
}

// A static inside the function is built at first use, once even when threads race for it. It
// orders installs within this process; other programs writing the same file are met by the second
// read in external_mcp_install.
std::mutex& install_lock() {
  static std::mutex lock;
  return lock;
}

// `backup` is JSON null when no backup was written: for an entry already there, and for a settings
// file that did not exist before.
Json install_answer(const fs::path& path, const std::optional<fs::path>& backup, bool changed) {
  Json answer = Json::object();
  answer["backup"] = backup ? Json(backup->string()) : Json(nullptr);
  answer["changed"] = changed;
  answer["path"] = path.string();
  return answer;
}

}  // namespace

// HOME must be set and not empty for every client, even where another variable picks the folder;
// this is tested before the client's name, so an unknown client without HOME gives kNoHomeFolder.
Result<fs::path> client_settings_path(std::string_view client, const Getenv& getenv_fn) {
  const char* home_env = getenv_fn("HOME");
  if (home_env == nullptr || home_env[0] == '\0') return fail(errors::kNoHomeFolder);
  const fs::path home = home_env;
  if (client == "codex") return agent::codex_home(home, getenv_fn("CODEX_HOME")) / "config.toml";
  if (client == "cursor") return home / ".cursor" / "mcp.json";
  if (client == "claude-code") {
    const char* config_dir = getenv_fn("CLAUDE_CONFIG_DIR");
    // An empty variable counts as unset. Set, it replaces the home folder and the file name stays
    // the same.
    if (config_dir != nullptr && config_dir[0] != '\0') return fs::path(config_dir) / ".claude.json";
    return home / ".claude.json";
  }
  if (client == "claude-desktop")
    return agent::claude_folder(home, getenv_fn("XDG_CONFIG_HOME")) / "claude_desktop_config.json";
  return fail(errors::kUnknownClient);
}

// Gives the whole new file text, an empty optional when an equal entry is present, or a failure.
// An absent or blank file starts from {}, so the first install yields an object with mcpServers as
// its one member.
Result<std::optional<std::string>> merge_json_settings(const std::optional<std::string>& previous,
                                                       const std::string& server_name, const Json& entry) {
  Json settings = Json::object();
  if (previous && !only_white_space(*previous)) {
    auto parsed = parse_json(*previous);
    if (!parsed) return fail(errors::kInvalidClientConfig);
    if (!parsed->is_object()) return fail(errors::kClientConfigNotObject);
    settings = std::move(*parsed);
  }
  // A missing member is made an object here, as operator[] alone would leave a null that the next
  // test refuses. A member that is present but null, or a list, is refused and not replaced.
  if (!settings.contains("mcpServers")) settings["mcpServers"] = Json::object();
  Json& servers = settings["mcpServers"];
  if (!servers.is_object()) return fail(errors::kInvalidMcpServers);
  // An entry of the same name is never overwritten: equal content means nothing to do, other
  // content is the user's to settle.
  if (auto existing = servers.find(server_name); existing != servers.end()) {
    if (json_equal(*existing, entry)) return std::optional<std::string>{};
    return fail(errors::kEntryDiffers);
  }
  servers[server_name] = entry;
  // The whole document is written anew with sorted members, so the user's own order and spacing do
  // not survive in the file; the backup keeps them.
  return std::optional<std::string>(dump_json_pretty(db::sorted(std::move(settings))) + "\n");
}

// Unlike the JSON merge this appends to the text and never writes the parsed document back, so the
// comments and layout already in the file stay as they were.
Result<std::optional<std::string>> merge_codex_settings(const std::optional<std::string>& previous,
                                                        const std::string& server_name, const Json& entry) {
  const std::string before = previous.value_or("");
  toml::table document;
  try {
    document = toml::parse(before);
  } catch (const toml::parse_error&) {
    return fail(errors::kInvalidCodexConfig);
  }
  if (auto existing = codex_entry(document, server_name)) {
    if (json_equal(*existing, entry)) return std::optional<std::string>{};
    return fail(errors::kEntryDiffers);
  }
  // The table's body is built by hand, such as args = ["--connection", "/d/c.json"] and then a
  // command line; toml_string escapes quotes and backslashes in the paths.
  std::string body = "args = [";
  for (size_t i = 0; i < entry.at("args").size(); ++i)
    body += (i ? ", " : "") + toml_string(entry.at("args")[i].get<std::string>());
  body += "]\ncommand = " + toml_string(entry.at("command").get<std::string>()) + "\n";
  // The leading line feed ends a last line that has none. The name stands as a bare key: with a
  // dot in it the header would open a nested table, and the look-up below would find no entry and
  // refuse.
  std::string text = before + "\n[mcp_servers." + server_name + "]\n" + body;
  // The appended table must parse, and parse back to the entry: an inline
  // `mcp_servers` or a value of another kind makes the text invalid.
  try {
    auto added = codex_entry(toml::parse(text), server_name);
    if (!added || !json_equal(*added, entry)) return fail(errors::kCannotSafelyAdd);
  } catch (const toml::parse_error&) {
    return fail(errors::kCannotSafelyAdd);
  }
  return std::optional<std::string>(std::move(text));
}

// Building the entry checks the connection file and rewrites the launcher, so that has happened
// even when a later step fails.
Result<Json> external_mcp_install(const McpServices& services, std::string_view connection_id, std::string_view client,
                                  const Getenv& getenv_fn) {
  const fs::path dir = ZARP_TRY(external_mcp_dir(services));
  const Json entry = ZARP_TRY(external_mcp_server_entry(services, dir, connection_id));
  const fs::path path = ZARP_TRY(client_settings_path(client, getenv_fn));
  const std::string server_name = external_mcp_server_name(connection_id);

  // Held until the function returns: two installs that merged from the same old text would
  // otherwise each write their own entry and lose the other's.
  std::lock_guard lock(install_lock());
  const SettingsFile before = ZARP_TRY(read_settings(path));
  const std::optional<std::string> merged = client == "codex"
                                                ? ZARP_TRY(merge_codex_settings(before.text, server_name, entry))
                                                : ZARP_TRY(merge_json_settings(before.text, server_name, entry));
  if (!merged || (before.text && *merged == *before.text)) return install_answer(path, std::nullopt, false);

  ZARP_TRY_STATUS(ensure_settings_folder(path.parent_path()));
  std::optional<fs::path> backup;
  if (before.text) {
    backup = path;
    // The random part gives each backup a name of its own, so an earlier one is not replaced:
    // config.toml is saved as config.<hex>.backup in the same folder.
    backup->replace_extension(ZARP_TRY(random_hex_token()) + ".backup");
    ZARP_TRY_STATUS(write_mcp_file(*backup, *before.text, 0600));
  }
  // Another program may have written the file since the first read, and the merged text would undo
  // its change. A difference, a newly created file included, ends the install; the backup stays.
  auto again = read_settings(path);
  const std::optional<std::string> now = again ? again->text : std::nullopt;
  if (now != before.text) return fail(errors::kClientConfigChanged);
  ZARP_TRY_STATUS(write_mcp_file(path, *merged, 0600));
  return install_answer(path, backup, true);
}

}  // namespace zarp::external_mcp
