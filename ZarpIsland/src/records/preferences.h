// The island's 81 preferences: one table of keys with their JSON types,
// defaults and accepted values, and the record that holds one value per key.
// Decoding is strict (every key required, exact types); partial changes and
// stored data are merged over a complete record before they are decoded.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/result.h"

namespace zarp::native_island {

enum class PrefKind { boolean, integer, real, text };

struct PreferenceKey {
  const char* name;
  PrefKind kind;
  Json fallback;  // the built-in default
};

// The 81 keys in declaration order.
std::span<const PreferenceKey> preference_keys();
bool is_preference_key(std::string_view name);

class IslandPreferences {
 public:
  // The built-in defaults.
  IslandPreferences();

  bool flag(std::string_view key) const;
  std::int64_t integer(std::string_view key) const;
  double number(std::string_view key) const;
  std::string text(std::string_view key) const;

  // All 81 keys; what is stored, reported and merged over.
  const Json& json() const { return values_; }

  friend bool operator==(const IslandPreferences& a, const IslandPreferences& b) { return a.values_ == b.values_; }

  // Strict: every key present with its exact type; other keys ignored.
  static Result<IslandPreferences> decode(const Json& object);

 private:
  Json values_;
};

// The tabs shown, in the fixed order 4, 0, 1, 2, 3, 5, 6, 7, 8.
std::vector<int> visible_tabs(const IslandPreferences& pref);

// Every accepted-value rule, the hot-key rule and at least one visible tab.
bool preferences_valid(const IslandPreferences& pref);

// A partial change merged over `current`, decoded and checked, all or nothing.
// Unknown keys and broken rules fail with the kind invalid; a wrong type
// fails with the decoder's text.
inline constexpr FailureKind kPreferenceInvalid{"island.preferences_invalid"};
Result<IslandPreferences> apply_preference_patch(const IslandPreferences& current, const Json& patch);

// Stored data merged over the defaults; no rule is applied. The earlier
// default of the compact extras is replaced by the current one.
std::optional<IslandPreferences> decode_stored_preferences(std::string_view data);

// A value read from a legacy key ("ZarpIsland.preferences.v1" .. "v6").
IslandPreferences migrate_preferences(const IslandPreferences& stored, std::string_view key);

inline constexpr const char* kPreferencesKey = "ZarpIsland.preferences.v7";
// Probed in this order when the current key holds nothing usable.
std::span<const char* const> legacy_preference_keys();

}  // namespace zarp::native_island
