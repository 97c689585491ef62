/*
 * Keeps the user's own model provider settings in two places: the full configuration, including
 * the API key, as JSON in the credential store, and a status without the key in a file. Saving
 * checks the request, writes the credential and then the status; loading and clearing bring the
 * status up to date as well. Saving and clearing hold one process-wide lock for their whole run.
 * byok_config_load takes no lock, and saving calls it while holding its own. The two member tables
 * define the JSON form for both reading and writing.
 */
#include "zarp/agent/byok/config.h"

#include <array>
#include <system_error>

#include "zarp/agent/byok/endpoint.h"
#include "zarp/base/errors.h"
#include "zarp/base/fs.h"
#include "zarp/base/json.h"
#include "zarp/base/record_members.h"
#include "zarp/calendar/text/unicode_text.h"

namespace zarp::agent::byok {
namespace {

namespace fs = std::filesystem;
using records::Member;
using records::Presence;

// The status file is a few hundred bytes; anything much larger is not ours.
constexpr size_t kStatusReadLimit = 64 * 1024;

// The names are compared exactly, so another letter case is unknown.
bool known_provider(std::string_view provider) {
  return provider == kProviderOpenAi || provider == kProviderAnthropic || provider == kProviderChatGpt;
}

// Used by both tables, so stored text that names an unknown provider fails to parse instead of
// reaching the endpoint code.
Result<std::string> read_provider(const Json& v) {
  std::string name = ZARP_TRY(json_as<std::string>(v));
  if (!known_provider(name)) return fail(format_text(errors::kUnknownProvider, {name}));
  return name;
}

// The form kept in the credential store. It includes apiKey, so text written from this table is
// itself a secret.
constexpr std::array<Member<ByokConfig>, 5> kConfigMembers{{
    {"provider", Presence::defaulted, records::read_with<&ByokConfig::provider, read_provider>,
     records::write_field<&ByokConfig::provider>},
    {"baseUrl", Presence::required, records::read_field<&ByokConfig::base_url>,
     records::write_field<&ByokConfig::base_url>},
    {"model", Presence::required, records::read_field<&ByokConfig::model>, records::write_field<&ByokConfig::model>},
    {"apiKey", Presence::required, records::read_field<&ByokConfig::api_key>,
     records::write_field<&ByokConfig::api_key>},
    {"contextWindowTokens", Presence::optional, records::read_field<&ByokConfig::context_window_tokens>,
     records::write_nullable<&ByokConfig::context_window_tokens>},
}};
// A key that would need escaping in JSON stops the build.
static_assert(records::keys_need_no_escaping(kConfigMembers));

// The form of the status file: "configured" stands where the key would be, and the key itself has
// no entry.
constexpr std::array<Member<ByokStatus>, 5> kStatusMembers{{
    {"configured", Presence::required, records::read_field<&ByokStatus::configured>,
     records::write_field<&ByokStatus::configured>},
    {"provider", Presence::defaulted, records::read_with<&ByokStatus::provider, read_provider>,
     records::write_field<&ByokStatus::provider>},
    {"baseUrl", Presence::required, records::read_field<&ByokStatus::base_url>,
     records::write_field<&ByokStatus::base_url>},
    {"model", Presence::required, records::read_field<&ByokStatus::model>, records::write_field<&ByokStatus::model>},
    {"contextWindowTokens", Presence::optional, records::read_field<&ByokStatus::context_window_tokens>,
     records::write_nullable<&ByokStatus::context_window_tokens>},
}};
static_assert(records::keys_need_no_escaping(kStatusMembers));

// The status file is ours alone: a key we never write means it is not the
// status (an older or foreign file), and it is read as absent.
bool only_status_keys(const Json& value) {
  // Looking up a member needs an object, so any other JSON value is turned away first.
  if (!value.is_object()) return false;
  // One foreign key is enough to refuse the whole file. The text of a full configuration, for
  // example, fails on "apiKey".
  for (auto it = value.begin(); it != value.end(); ++it)
    if (records::member_index<ByokStatus>(kStatusMembers, it.key()) < 0) return false;
  return true;
}

std::string trimmed(std::string_view text) { return std::string(calendar::trim_unicode_white_space(text)); }

}  // namespace

// The result contains the API key in plain text, so it belongs in the credential store and not in
// a log or the status file.
std::string byok_config_to_json(const ByokConfig& config) {
  std::string out;
  records::write_members<ByokConfig>(out, kConfigMembers, config);
  return out;
}

std::string byok_status_to_json(const ByokStatus& status) {
  std::string out;
  records::write_members<ByokStatus>(out, kStatusMembers, status);
  return out;
}

Result<ByokConfig> byok_config_from_json(std::string_view text) {
  const Json value = ZARP_TRY(parse_json(text));
  return records::read_record(value, "ByokConfig", kConfigMembers);
}

Result<ByokStatus> byok_status_from_json(std::string_view text) {
  const Json value = ZARP_TRY(parse_json(text));
  // Has to come before the record is read, so that a foreign file gets the one "unreadable" error
  // whatever its fields are.
  if (!only_status_keys(value)) return fail(std::string(errors::kStatusUnreadable));
  return records::read_record(value, "ByokStatus", kStatusMembers);
}

// Reduces the key to whether there is one. Everything else is copied.
ByokStatus byok_status_of(const ByokConfig& config) {
  return ByokStatus{!config.api_key.empty(), config.provider, config.base_url, config.model,
                    config.context_window_tokens};
}

ByokPlaces process_byok_places() {
  return ByokPlaces{credentials::process_store(), credentials::app_service(), credentials::resolve_data_folder()};
}

Result<credentials::PoisonMutex::Guard> byok_lock() {
  // One mutex for the whole process, created on first use. It does not hold back another process
  // that uses the same store.
  static credentials::PoisonMutex mutex;
  auto guard = mutex.lock();
  if (!guard) return fail(errors::kLockUnavailable);
  // The guard moves to the caller, who holds the lock for as long as the returned value lives.
  return std::move(*guard);
}

Result<fs::path> byok_status_path(const ByokPlaces& places) {
  // The data folder may be unknown, and then no status can be read or written.
  if (!places.data) return fail(errors::kNoHome);
  return *places.data / kStatusFileName;
}

Status byok_status_write(const ByokPlaces& places, const ByokStatus& status) {
  const fs::path path = ZARP_TRY(byok_status_path(places));
  const std::string text = byok_status_to_json(status);
  // An unreadable current file is simply replaced.
  auto current = read_file_if_exists(path, kStatusReadLimit);
  // Skips the write when the file already holds this very text. Each successful load comes through
  // here, so without this every load would rewrite the file.
  if (current.ok() && current.value() && *current.value() == text) return ok();
  const fs::path folder = path.parent_path();
  if (folder.empty()) return fail(errors::kBadConfigPath);
  std::error_code ec;
  // A folder that already exists is not an error, so ec is set only when the folder cannot be
  // made.
  fs::create_directories(folder, ec);
  if (ec) return fail(ec.message());
  // The file is replaced as a whole, and mode 0600 lets only its owner read it.
  return write_file_atomic(path, text, 0600);
}

// Three outcomes: the store fails, nothing is saved, or a text is found. When the store fails or
// the text cannot be parsed, the status file stays as it was.
Result<ByokConfig> byok_config_load(const ByokPlaces& places) {
  const credentials::ReadResult read = credentials::credential_read(places.store, places.service, kCredentialAccount);
  if (!read.ok()) return fail(credentials::fmt_credential_error(read));
  // The read worked but found no entry, so the status is reset to the empty one. The failure
  // carries its own kind, which lets callers tell "not configured" from a real error.
  if (!read.value()) {
    // The status follows even a load that finds nothing; its failure is not the load's.
    (void)byok_status_write(places, ByokStatus{});
    return fail(kinds::kNotConfigured, errors::kNoKeySaved);
  }
  auto config = byok_config_from_json(*read.value());
  if (!config.ok()) return fail(errors::kStoredUnreadable);
  (void)byok_status_write(places, byok_status_of(config.value()));
  return std::move(config).value();
}

// Gives back the saved key only for the same provider and the same resolved endpoint, so that a
// key entered for one server is not sent to another after the address is edited.
Result<std::string> byok_key_reuse(const ByokConfig& saved, std::string_view provider,
                                   std::string_view normalized_address) {
  if (saved.provider != provider) return fail(errors::kKeyNeedsReentry);
  // Resolved endpoints are compared, not the typed texts, so a trailing slash or a written-out
  // port 443 does not force the user to enter the key again.
  const auto before = byok_endpoint_resolve(saved.provider, saved.base_url);
  const auto now = byok_endpoint_resolve(provider, normalized_address);
  // If only one of the two resolves, they differ. byok_config_save has already resolved the new
  // address, so there a saved address that no longer resolves means entering the key again.
  const bool same =
      before.ok() && now.ok() ? before->url == now->url && before->port == now->port : !before.ok() && !now.ok();
  if (!same) return fail(errors::kKeyNeedsReentry);
  return saved.api_key;
}

Status byok_config_save(const ByokPlaces& places, const ByokSaveRequest& request) {
  // Held until the function returns, so that the credential and the status of one save are not
  // mixed with those of another save or a clear.
  const auto lock = ZARP_TRY(byok_lock());
  if (!known_provider(request.provider)) return fail(format_text(errors::kUnknownProvider, {request.provider}));
  // Checked before the address, which would fail for this provider too, but with a different
  // message.
  if (request.provider == kProviderChatGpt) return fail(errors::kChatGptNeedsNoKey);
  const std::string address = byok_base_url_normalize(request.provider, request.base_url);
  // Run for its failure only. The address is stored as normalized, not as the resolved URL.
  ZARP_TRY(byok_endpoint_resolve(request.provider, address));
  const std::string model = trimmed(request.model);
  if (model.empty()) return fail(errors::kModelRequired);
  // No window at all is fine. A given one may equal either limit.
  if (const auto window = request.context_window_tokens;
      window && (*window < kMinContextWindow || *window > kMaxContextWindow))
    return fail(errors::kContextWindowRange);
  std::string key = trimmed(request.api_key);
  // An empty or blank key means "keep the saved one". With nothing saved, the load fails and so
  // does the save.
  if (key.empty()) {
    const ByokConfig saved = ZARP_TRY(byok_config_load(places));
    key = ZARP_TRY(byok_key_reuse(saved, request.provider, address));
  }
  const ByokConfig config{request.provider, address, model, std::move(key), request.context_window_tokens};
  const std::string text = byok_config_to_json(config);
  // Comes before the status, so a failed write leaves the old status standing. If the status fails
  // afterwards, the save reports an error although the credential is already stored.
  ZARP_TRY_STATUS(credentials::credential_write(places.store, places.service, kCredentialAccount, text));
  // The status comes from the text as stored, so it shows what a load will see.
  const ByokConfig stored = ZARP_TRY(byok_config_from_json(text));
  return byok_status_write(places, byok_status_of(stored));
}

Status byok_config_clear(const ByokPlaces& places) {
  const auto lock = ZARP_TRY(byok_lock());
  // The credential goes first: if deleting fails, the status still says that a key is configured.
  ZARP_TRY_STATUS(credentials::credential_delete(places.store, places.service, kCredentialAccount));
  return byok_status_write(places, ByokStatus{});
}

}  // namespace zarp::agent::byok
