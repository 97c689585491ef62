#include "zarp/usage/usage_preferences.h"

#include <system_error>

#include "zarp/base/crypto.h"
#include "zarp/base/fs.h"
#include "zarp/base/json.h"

namespace zarp::usage {

namespace {

constexpr std::size_t kMaxFileBytes = 64 * 1024;

}  // namespace

std::string scope_key(const std::string& owner) { return sha256_hex(owner).substr(0, 16); }

UsagePreferences read_usage_preferences(const std::filesystem::path& folder) {
  auto text = read_file(folder / kPreferencesFile, kMaxFileBytes);
  if (!text.ok()) return {};
  auto value = parse_json(text.value());
  if (!value.ok() || !value->is_object()) return {};
  const Json& object = value.value();
  auto flag = [&](const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
  };
  // A value of the wrong type makes the whole file invalid, as an unreadable one.
  for (const char* key : {"allowed", "paused", "titles", "sites"})
    if (auto it = object.find(key); it != object.end() && !it->is_boolean()) return {};
  return {flag("allowed"), flag("paused"), flag("titles"), flag("sites")};
}

Status write_usage_preferences(const std::filesystem::path& folder, const UsagePreferences& preferences) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return fail(error.message());
  const Json object{{"allowed", preferences.allowed},
                    {"paused", preferences.paused},
                    {"titles", preferences.titles},
                    {"sites", preferences.sites}};
  return write_file_atomic(folder / kPreferencesFile, dump_json(object));
}

}  // namespace zarp::usage
