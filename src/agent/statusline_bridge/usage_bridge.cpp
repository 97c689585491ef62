/*
 * Switches Claude Code's status line between the user's own command and a script that keeps the
 * status input in the data folder. usage_bridge_apply takes a lock, finds both folders, runs
 * switch_on or switch_off and reports the state read back from disk. Both directions read the
 * settings, edit the text in place and pass the new text with the text as read to
 * claude_settings_write, which gives up if the file has changed meanwhile. The old value must be
 * saved before the settings change, because switching off restores it from there.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

#include "zarp/agent/statusline/usage_bridge.h"
#include "zarp/base/crypto.h"
#include "zarp/base/encoding.h"
#include "zarp/base/errors.h"
#include "zarp/base/fs.h"

namespace zarp::agent::statusline {

namespace fs = std::filesystem;

namespace {

// Stands in for a settings file that does not exist, both when reading and when checking for
// changes, so a file that is still absent compares as equal.
constexpr std::string_view kEmptySettings = "{}\n";
constexpr std::size_t kSettingsLimit = 16 * 1024 * 1024;

struct Folders {
  fs::path claude;  // Claude Code's configuration folder
  fs::path bridge;  // ours, in the data folder
  fs::path settings() const { return claude / "settings.json"; }
  fs::path backup() const { return claude / "settings.json.zarp-calendar-backup"; }
  fs::path script() const { return bridge / "bridge.sh"; }
  // Its presence alone makes the script chain to it and makes the status report `chained`.
  fs::path original_command() const { return bridge / "original-command"; }
  // The old statusLine value, or null when there was none; switching off depends on it.
  fs::path original_json() const { return bridge / "original.json"; }
};

// Nothing unless both folders can be named. Whether they exist is not checked here.
std::optional<Folders> folders_of(const usage::UsageContext& context) {
  std::optional<fs::path> claude = claude_config_dir(context);
  std::optional<fs::path> bridge = limits::app_support_path(context.data_folder, kBridgeFolder);
  if (!claude || !bridge) return std::nullopt;
  return Folders{*claude, *bridge};
}

// Keeps two switches in this process from mixing their steps. Other programs are not held back by
// it; their edits are looked for in claude_settings_write.
std::mutex& bridge_lock() {
  static std::mutex lock;
  return lock;
}

// The whole file; nullopt when it does not exist; else the system's text.
Result<std::optional<std::string>> read_text(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A success holding an empty optional, which callers can tell from an empty file and from a
    // failure.
    if (errno == ENOENT) return std::optional<std::string>{};
    return fail(os_error_text(errno));
  }
  std::string text;
  char buffer[16384];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, because close may change errno.
      int error = errno;
      ::close(fd);
      return fail(os_error_text(error));
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    // Checked while reading and not from a size asked for beforehand, so a file that grows
    // meanwhile is stopped too. Exactly 16 MiB still passes.
    if (text.size() > kSettingsLimit) {
      ::close(fd);
      return fail(os_error_text(EFBIG));
    }
  }
  ::close(fd);
  return std::optional<std::string>(std::move(text));
}

bool is_regular(const fs::path& path) {
  std::error_code ignored;
  return fs::is_regular_file(path, ignored);
}

// Create (0600) or truncate, then write; the one text for every failure.
Status bridge_file_write(const fs::path& path, std::string_view bytes) {
  Result<int> fd = open_private_file(path, O_WRONLY | O_TRUNC);
  if (!fd.ok()) return fail(std::string(errors::kBridgeFileFailed));
  std::string_view rest = bytes;
  while (!rest.empty()) {
    ssize_t n = ::write(*fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as a failure too, or the loop could go on without progress.
    if (n <= 0) {
      ::close(*fd);
      return fail(std::string(errors::kBridgeFileFailed));
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  // Some file systems report a failed write only at close, so its result counts.
  if (::close(*fd) != 0) return fail(std::string(errors::kBridgeFileFailed));
  return ok();
}

struct Settings {
  std::string text;
  Json value;
};

Result<Settings> claude_settings_read(const Folders& folders) {
  Result<std::optional<std::string>> read = read_text(folders.settings());
  if (!read.ok()) return fail(std::string(errors::kSettingsUnreadable) + read.error());
  std::string text = read->value_or(std::string(kEmptySettings));
  // Repeated names get past the parser here, so that a repeated statusLine can have its own error
  // below and repeats of other names do not block the bridge.
  Result<Json> value = parse_json(text, DuplicateKeys::keep_last);
  if (!value.ok()) return fail(std::string(errors::kSettingsNotJson));
  // The parsed value keeps one member per name, so repeats can be counted only in the text. An
  // array gives no scan and falls through to the check for an object.
  if (std::optional<ObjectScan> scan = json_object_members(text)) {
    int count = 0;
    for (const ObjectMember& m : scan->members) count += m.key == "statusLine";
    if (count > 1) return fail(std::string(errors::kDuplicateStatusLine));
  }
  if (!value->is_object()) return fail(std::string(errors::kSettingsNotObject));
  return Settings{std::move(text), std::move(*value)};
}

}  // namespace

// `as_read` must be the exact text `next` was made from. The new text goes to a temporary file in
// the same folder, since rename replaces a file in one step only within one file system; a reader
// sees the old settings or the new, not a part. After the temporary file is made, the failing
// paths remove it.
Status claude_settings_write(const fs::path& claude_config, const std::string& next, const std::string& as_read) {
  const Folders folders{claude_config, {}};
  Result<std::string> random = random_bytes(16);
  if (!random.ok()) return fail(std::string(errors::kBridgeFileFailed));
  const fs::path temp = folders.claude / ("settings.json.zarp-calendar-" + to_hex(*random) + ".tmp");
  // O_EXCL makes the call fail if the name is already taken. The descriptor is closed at once
  // because bridge_file_write opens the file again by its path.
  Result<int> fd = open_private_file(temp, O_WRONLY | O_EXCL);
  if (!fd.ok()) return fail(std::string(errors::kBridgeFileFailed));
  ::close(*fd);
  auto drop_temp = [&] {
    std::error_code ignored;
    fs::remove(temp, ignored);
  };
  if (Status written = bridge_file_write(temp, next); !written.ok()) {
    drop_temp();
    return written;
  }
  // The comparison waits until the temporary file is complete, so that the rename is all that is
  // left to do after it.
  Result<std::optional<std::string>> now = read_text(folders.settings());
  if (!now.ok()) {
    drop_temp();
    return fail(std::string(errors::kSettingsUnreadableAtCheck));
  }
  if (now->value_or(std::string(kEmptySettings)) != as_read) {
    drop_temp();
    return fail(std::string(errors::kSettingsChanged));
  }
  if (::rename(temp.c_str(), folders.settings().c_str()) != 0) {
    drop_temp();
    return fail(std::string(errors::kSettingsReplaceFailed));
  }
  return ok();
}

namespace {

// The command is run by a shell, so a space or quote in the data folder's path has to be quoted.
std::string bridge_command(const Folders& folders) { return shell_single_quote(folders.script().string()); }

// nullptr means the member is absent; a member that is null gives a pointer to a JSON null. The
// pointer goes into `settings`, which must outlive it.
const Json* status_line_of(const Json& settings) {
  auto found = settings.find("statusLine");
  return found == settings.end() ? nullptr : &*found;
}

Status switch_on(const Folders& folders) {
  std::error_code error;
  if (!fs::is_directory(folders.claude, error)) return fail(std::string(errors::kNoClaudeConfig));
  // Read before anything is created, so settings that cannot be read or parsed leave no bridge
  // folder behind.
  Settings settings = ZARP_TRY(claude_settings_read(folders));
  int os_error = 0;
  // Made 0700 from the start (with any missing parents), never opened to
  // the umask first: the script and the status input live here.
  if (Result<PrivateDirState> made = ensure_private_dir(folders.bridge, &os_error); !made.ok())
    return fail(std::string(errors::kBridgeFolderFailed) + (os_error ? os_error_text(os_error) : made.error()));
  // Written on each switching on, even if the settings already point to the script, so a missing
  // or older script is replaced.
  ZARP_TRY_STATUS(bridge_file_write(folders.script(), bridge_script(folders.bridge)));
  ::chmod(folders.script().c_str(), 0700);  // a failure leaves it unrunnable, which the status shows
  if (::chmod(folders.bridge.c_str(), 0700) != 0) return fail(std::string(errors::kBridgeFolderUnprotected));

  const Json* current = status_line_of(settings.value);
  // Must come before anything is saved: the current command is the bridge's own, and saving it as
  // the original would make the script call itself.
  if (current && is_bridge_status_line(*current)) return ok();
  Json next;
  if (!current || current->is_null()) {
    std::error_code ignored;
    // A file left from an earlier time would otherwise be run by the script and reported as
    // chained.
    fs::remove(folders.original_command(), ignored);
    next = Json::object();
    next["type"] = "command";
    next["command"] = bridge_command(folders);
  } else if (current->is_object() && current->contains("command") && (*current)["command"].is_string()) {
    if (Status saved = bridge_file_write(folders.original_command(), (*current)["command"].get<std::string>());
        !saved.ok())
      return fail(std::string(errors::kOriginalCommandFailed) + saved.error());
    // Starting from a copy keeps the user's other members, such as padding.
    next = *current;
    next["type"] = "command";
    next["command"] = bridge_command(folders);
  } else {
    return fail(std::string(errors::kUnsupportedStatusLine));
  }
  // Saved before the settings change, so that once the bridge's line is in the file there is a
  // value to go back to. No member and a null member are both saved as null.
  if (Status saved = bridge_file_write(folders.original_json(), dump_json(current ? *current : Json(nullptr)));
      !saved.ok())
    return fail(std::string(errors::kOriginalJsonFailed) + saved.error());
  // Made once and not overwritten later, so it keeps the text from the first switching on that
  // found a settings file.
  if (!fs::exists(folders.backup(), error) && fs::exists(folders.settings(), error))
    ZARP_TRY_STATUS(bridge_file_write(folders.backup(), settings.text));
  std::string text = ZARP_TRY(claude_settings_with_status_line(settings.text, next));
  return claude_settings_write(folders.claude, text, settings.text);
}

Status switch_off(const Folders& folders) {
  std::error_code error;
  if (fs::exists(folders.settings(), error)) {
    Settings settings = ZARP_TRY(claude_settings_read(folders));
    const Json* current = status_line_of(settings.value);
    // If the user has since put in another status line, the settings are left alone and only the
    // bridge's files are removed.
    if (current && is_bridge_status_line(*current)) {
      Result<std::optional<std::string>> saved = read_text(folders.original_json());
      if (!saved.ok() || !saved->has_value()) return fail(std::string(errors::kBackupMissing));
      Result<Json> original = parse_json(**saved, DuplicateKeys::keep_last);
      if (!original.ok()) return fail(std::string(errors::kBackupNotJson));
      std::string text;
      // An object goes back in as the value, in the sorted layout of settings_text.cpp; null means
      // there was no status line, so the member is cut out.
      if (original->is_object()) text = ZARP_TRY(claude_settings_with_status_line(settings.text, *original));
      else if (original->is_null()) text = ZARP_TRY(claude_settings_without_status_line(settings.text));
      else return fail(std::string(errors::kBackupInvalid));
      // Comes before the files are removed: if the write is refused, the script and the saved
      // original are still there and switching off can be tried again.
      ZARP_TRY_STATUS(claude_settings_write(folders.claude, text, settings.text));
    }
  }
  // Files that do not exist, or cannot be removed, do not make switching off fail. The folder
  // itself stays.
  for (const fs::path& file : {folders.script(), folders.original_command(), folders.original_json(),
                               folders.bridge / std::string(kLastInputFile)}) {
    std::error_code ignored;
    fs::remove(file, ignored);
  }
  return ok();
}

}  // namespace

Json usage_bridge_status_json(const UsageBridgeStatus& status) {
  Json out = Json::object();
  out["available"] = status.available;
  out["enabled"] = status.enabled;
  out["chained"] = status.chained;
  return out;
}

// CLAUDE_CONFIG_DIR names the folder itself, while HOME gets `.claude` added.
std::optional<fs::path> claude_config_dir(const usage::UsageContext& context) {
  if (auto dir = context.env("CLAUDE_CONFIG_DIR")) return fs::path(*dir);
  if (auto home = context.env("HOME")) return fs::path(*home) / ".claude";
  return std::nullopt;
}

// Looks for the tail of the script's path and not the whole path, so the line is still recognised
// if the data folder lies elsewhere than before.
bool is_bridge_status_line(const Json& status_line) {
  if (!status_line.is_object()) return false;
  auto command = status_line.find("command");
  if (command == status_line.end() || !command->is_string()) return false;
  const std::string marker =
      std::string(usage::application_identifier()) + "/" + std::string(kBridgeFolder) + "/bridge.sh";
  return command->get<std::string>().find(marker) != std::string::npos;
}

UsageBridgeStatus usage_bridge_status(const usage::UsageContext& context) {
  std::optional<Folders> folders = folders_of(context);
  if (!folders) return {};
  UsageBridgeStatus status;
  std::error_code error;
  status.available = fs::is_directory(folders->claude, error);
  // Settings that cannot be read or parsed show as not enabled and not as an error.
  if (Result<Settings> settings = claude_settings_read(*folders); settings.ok()) {
    const Json* current = status_line_of(settings->value);
    // The settings alone are not enough: a line that points to a script which is gone counts as
    // off.
    status.enabled = current && is_bridge_status_line(*current) && is_regular(folders->script());
  }
  status.chained = is_regular(folders->original_command());
  return status;
}

Result<UsageBridgeStatus> usage_bridge_apply(const usage::UsageContext& context, bool enabled) {
  std::lock_guard lock(bridge_lock());
  std::optional<Folders> folders = folders_of(context);
  if (!folders) return fail(std::string(errors::kNoHome));
  ZARP_TRY_STATUS(enabled ? switch_on(*folders) : switch_off(*folders));
  // Read back from disk, so the caller gets what is there now and not what was asked for.
  return usage_bridge_status(context);
}

}  // namespace zarp::agent::statusline
