/*
 * Holds the preference table and the rules around it. The table drives the defaults, the key
 * lookup and the strict decoder, while the accepted values sit in separate lists that
 * preferences_valid walks. A patch and stored data take the same path, merged over a complete
 * object and then decoded, but only the patch is checked against the rules afterwards. Migration
 * starts from a decoded record, resets some keys and decodes again.
 */
#include "records/preferences.h"

#include <QString>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>
#include <cmath>
#include <regex>

#include "shared/operations.h"
#include "zarp/base/json_read.h"

namespace zarp::native_island {

namespace {

using K = PrefKind;

// Each fallback has to be readable as its row's kind, because migrate_preferences puts fallbacks
// into an object and takes the decoded result without a test. It should also satisfy the rules
// below: a patch is judged on the whole merged record, so a default that broke a rule would block
// patches to other keys.
const std::vector<PreferenceKey>& table() {
  static const std::vector<PreferenceKey> keys = {
      {"enabled", K::boolean, true},
      {"placement", K::text, "notch"},
      {"compactMode", K::text, "clean"},
      {"alwaysOpenLastTab", K::boolean, false},
      {"hover", K::boolean, true},
      {"haptic", K::boolean, true},
      {"autoCollapse", K::boolean, true},
      {"delay", K::real, 0.2},
      {"duration", K::integer, 25},
      {"rest", K::integer, 5},
      {"nRound", K::boolean, true},
      {"nBreak", K::boolean, true},
      {"nMeet", K::boolean, true},
      {"lead", K::integer, 10},
      {"fontPt", K::integer, 11},
      {"width", K::real, 670.0},
      {"pixelAnim", K::boolean, true},
      {"reduceMotion", K::boolean, false},
      {"sound", K::boolean, true},
      {"volume", K::real, 60.0},
      {"tone", K::text, "pixel"},
      {"startupMusic", K::boolean, true},
      {"globalKey", K::boolean, true},
      {"globalKeyCode", K::integer, 49},
      {"globalKeyModifiers", K::integer, 2048},
      {"journalSubmit", K::text, "enter"},
      {"persona", K::text, "quillon"},
      {"light", K::boolean, false},
      {"showMap", K::boolean, true},
      {"showFocus", K::boolean, true},
      {"showJournal", K::boolean, true},
      {"showCat", K::boolean, true},
      {"showAgents", K::boolean, true},
      {"showCoffee", K::boolean, true},
      {"showMenuBar", K::boolean, true},
      {"showCalendar", K::boolean, true},
      {"showGit", K::boolean, true},
      {"agentStatusText", K::boolean, true},
      {"agentKeepExpanded", K::boolean, false},
      {"agentApprovals", K::boolean, true},
      {"agentDangerGuard", K::boolean, true},
      {"agentNotify", K::boolean, true},
      {"agentRevealOnDone", K::boolean, true},
      {"agentAlertInFront", K::boolean, true},
      {"agentUsage", K::boolean, true},
      {"agentUsageSignIn", K::boolean, true},
      {"agentCalendar", K::boolean, true},
      {"agentDailySummary", K::boolean, true},
      {"agentMorningBrief", K::boolean, true},
      {"agentMorningBriefTime", K::text, "09:00"},
      {"agentKeepAwake", K::boolean, true},
      {"agentKeepDisplay", K::boolean, false},
      {"awakeDisplay", K::boolean, true},
      {"awakeLid", K::boolean, true},
      {"awakeFocus", K::boolean, false},
      {"awakeApps", K::text, ""},
      {"awakePowerOnly", K::boolean, false},
      {"awakeBatteryFloor", K::integer, 10},
      {"agentBark", K::text, ""},
      {"agentSSHHosts", K::text, ""},
      {"agentHiddenDirs", K::text, ""},
      {"agentHiddenPrompts", K::text, ""},
      {"agentStatusColors", K::text, ""},
      {"agentUsageMeters", K::text, "always"},
      {"agentIdleCleanup", K::integer, 120},
      {"layoutCompactLeft", K::text, "map"},
      {"layoutCompactRight", K::text, "focus,journal,cat"},
      {"layoutCompactExtras", K::text, "attention,usage,count,awake"},
      {"layoutRowItems", K::text, "task,app,time,archive"},
      {"openSpring", K::real, 0.42},
      {"openDamping", K::real, 0.8},
      {"closeSpring", K::real, 0.45},
      {"closeDamping", K::real, 1.0},
      {"hoverScale", K::real, 1.02},
      {"hoverCooldown", K::real, 0.6},
      {"leaveDelay", K::real, 0.25},
      {"contentDelay", K::real, 0.06},
      {"contentIn", K::real, 0.2},
      {"contentOut", K::real, 0.2},
      {"contentScale", K::real, 1.0},
      {"exitBlur", K::real, 0.0},
  };
  return keys;
}

// Accepted values: an inclusive range, a set, or a longest length.
struct Range {
  // Must name a numeric row of the table, as preferences_valid looks it up with at and reads it as
  // a double, integer rows such as globalKeyCode included.
  const char* key;
  double low, high;
};
constexpr Range kRanges[] = {
    {"delay", 0.05, 1},      {"width", 500, 680},     {"volume", 0, 100},       {"globalKeyCode", 0, 127},
    {"openSpring", 0.15, 1}, {"openDamping", 0.5, 1}, {"closeSpring", 0.15, 1}, {"closeDamping", 0.5, 1},
    {"hoverScale", 1, 1.1},  {"hoverCooldown", 0, 2}, {"leaveDelay", 0.05, 1},  {"contentDelay", 0, 0.5},
    {"contentIn", 0.05, 1},  {"contentOut", 0.05, 1}, {"contentScale", 0.5, 1}, {"exitBlur", 0, 10},
};

// A closed set for integers whose neighbours are not accepted: a duration of 20 is refused
// although it lies between 15 and 25.
struct IntChoices {
  const char* key;
  std::vector<std::int64_t> allowed;
};
const std::vector<IntChoices>& int_choices() {
  static const std::vector<IntChoices> c = {
      {"duration", {5, 15, 25, 45}},
      {"rest", {3, 5, 10}},
      {"lead", {5, 10, 15}},
      {"fontPt", {10, 11, 12}},
      {"awakeBatteryFloor", {0, 10, 20, 30}},
      {"agentIdleCleanup", {30, 60, 120, 240, 480, 1440, 0}},
  };
  return c;
}

// The same for texts, matched exactly and with case, so "menubar" is refused for placement.
struct TextChoices {
  const char* key;
  std::vector<std::string> allowed;
};
const std::vector<TextChoices>& text_choices() {
  static const std::vector<TextChoices> c = {
      {"placement", {"notch", "menuBar"}},         {"compactMode", {"clean", "detailed"}},
      {"tone", {"pixel", "soft", "vibe"}},         {"journalSubmit", {"enter", "cmdEnter"}},
      {"persona", {"quillon", "psych", "friend"}}, {"agentUsageMeters", {"cat", "always"}},
  };
  return c;
}

struct Length {
  const char* key;
  // Counted by characters() and not in bytes; a text of exactly this length is still accepted.
  std::size_t most;
};
constexpr Length kLengths[] = {
    {"awakeApps", 500},           {"agentBark", 300},         {"agentSSHHosts", 500},     {"agentHiddenDirs", 2000},
    {"agentHiddenPrompts", 2000}, {"agentStatusColors", 300}, {"layoutCompactLeft", 200}, {"layoutCompactRight", 200},
    {"layoutCompactExtras", 200}, {"layoutRowItems", 200},
};

// Indexed by tab number, so tab 4 is showAgents. Reordering the entries would tie tabs to other
// switches, and a new tab needs an entry here as well as its number in visible_tabs.
constexpr std::array<const char*, 9> kShowKeys = {"showMap",    "showFocus",   "showJournal",  "showCat", "showAgents",
                                                  "showCoffee", "showMenuBar", "showCalendar", "showGit"};

// Counts grapheme clusters: an "e" followed by a combining acute accent takes three bytes in UTF-8
// but counts once. The finder starts at position 0 and each successful step ends one cluster, so
// an empty text gives 0.
std::size_t characters(const std::string& text) {
  const QString s = QString::fromStdString(text);
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
  std::size_t count = 0;
  while (finder.toNextBoundary() != -1) ++count;
  return count;
}

// Stores what the reader for the kind returned, not the JSON value that came in, so the getters
// later find the type they ask for. A failed conversion leaves the function at once with the
// reader's own failure.
Result<Json> read_value(const Json& value, PrefKind kind) {
  switch (kind) {
    case K::boolean: return Json(ZARP_TRY(to_bool(value)));
    case K::integer: return Json(ZARP_TRY(to_i64(value)));
    case K::real: return Json(ZARP_TRY(to_f64(value)));
    case K::text: return Json(ZARP_TRY(to_string_value(value)));
  }
  // Reached only by a value outside the enum, since the switch returns for all four kinds.
  return fail("unknown kind");
}

// A shallow merge: a key in over replaces the one in base, even when its value is null, and a key
// base lacks is added. Both arguments must be objects, which the callers check first for the
// incoming one. base is a copy, so the caller's record stays as it was.
Json merged(Json base, const Json& over) {
  for (auto it = over.begin(); it != over.end(); ++it) base[it.key()] = it.value();
  return base;
}

}  // namespace

std::span<const PreferenceKey> preference_keys() { return table(); }

bool is_preference_key(std::string_view name) {
  return std::any_of(table().begin(), table().end(), [&](const PreferenceKey& k) { return name == k.name; });
}

IslandPreferences::IslandPreferences() : values_(Json::object()) {
  for (const auto& key : table()) values_[key.name] = key.fallback;
}

// The getters rely on the constructor having filled in every table key; at throws for a name that
// is not among them.
bool IslandPreferences::flag(std::string_view key) const { return values_.at(std::string(key)).get<bool>(); }
std::int64_t IslandPreferences::integer(std::string_view key) const {
  return values_.at(std::string(key)).get<std::int64_t>();
}
double IslandPreferences::number(std::string_view key) const { return values_.at(std::string(key)).get<double>(); }
std::string IslandPreferences::text(std::string_view key) const {
  return values_.at(std::string(key)).get<std::string>();
}

// Starts from the defaults and overwrites every table key, so on success no default is left over,
// and a key outside the table never enters the record. The first problem in table order is the one
// reported: without both hover and width, the failure names hover.
Result<IslandPreferences> IslandPreferences::decode(const Json& object) {
  ZARP_TRY_STATUS(expect_object(object, "struct IslandPreferences"));
  IslandPreferences pref;
  for (const auto& key : table()) {
    const Json* member = find_member(object, key.name);
    if (member == nullptr) return fail(missing_field_text(key.name));
    pref.values_[key.name] = ZARP_TRY(read_value(*member, key.kind));
  }
  return pref;
}

// The order of the loop is the order of the result: with only showMap and showAgents on, it is 4,
// 0.
std::vector<int> visible_tabs(const IslandPreferences& pref) {
  std::vector<int> tabs;
  for (int tab : {4, 0, 1, 2, 3, 5, 6, 7, 8})
    if (pref.flag(kShowKeys[static_cast<std::size_t>(tab)])) tabs.push_back(tab);
  return tabs;
}

bool preferences_valid(const IslandPreferences& pref) {
  for (const auto& range : kRanges) {
    const double v = pref.json().at(range.key).get<double>();
    // Negating the accepted case also refuses a NaN, for which both comparisons are false.
    if (!(v >= range.low && v <= range.high)) return false;
  }
  for (const auto& choice : int_choices())
    if (std::find(choice.allowed.begin(), choice.allowed.end(), pref.integer(choice.key)) == choice.allowed.end())
      return false;
  for (const auto& choice : text_choices())
    if (std::find(choice.allowed.begin(), choice.allowed.end(), pref.text(choice.key)) == choice.allowed.end())
      return false;
  for (const auto& length : kLengths)
    if (characters(pref.text(length.key)) > length.most) return false;
  // Both parts need two digits and a real time of day: "09:00" and "23:59" pass, "9:00" and
  // "24:00" do not.
  static const std::regex kClock("^([01][0-9]|2[0-3]):[0-5][0-9]$");
  if (!std::regex_match(pref.text("agentMorningBriefTime"), kClock)) return false;
  const std::string bark = pref.text("agentBark");
  // rfind with position 0 can match only at the start, which makes it a prefix test. An empty
  // text, the default, passes.
  if (!bark.empty() && bark.rfind("https://", 0) != 0 && bark.rfind("http://", 0) != 0) return false;
  // Code and modifiers are judged as a pair, so a patch that changes one is tested together with
  // the current value of the other.
  if (!is_valid_hot_key(pref.integer("globalKeyCode"), pref.integer("globalKeyModifiers"))) return false;
  return !visible_tabs(pref).empty();
}

Result<IslandPreferences> apply_preference_patch(const IslandPreferences& current, const Json& patch) {
  if (!patch.is_object()) return fail(kPreferenceInvalid, "invalid");
  // Returned before any rule runs, so an empty patch succeeds even if the current record, perhaps
  // loaded from stored data, breaks a rule.
  if (patch.empty()) return current;
  // This has to come before decoding, which ignores keys outside the table and would let a
  // misspelt name pass as a change that did nothing.
  for (auto it = patch.begin(); it != patch.end(); ++it)
    if (!is_preference_key(it.key())) return fail(kPreferenceInvalid, "invalid");
  IslandPreferences candidate = ZARP_TRY(IslandPreferences::decode(merged(current.json(), patch)));
  // The rules see the merged record and not just the patch: switching off the last visible tab
  // fails, though the switch alone is a valid boolean.
  if (!preferences_valid(candidate)) return fail(kPreferenceInvalid, "invalid");
  return candidate;
}

std::optional<IslandPreferences> decode_stored_preferences(std::string_view data) {
  auto parsed = parse_json(data);
  if (!parsed.ok() || !parsed->is_object()) return std::nullopt;
  // Keys absent from the stored data take their defaults, so data saved before a key existed still
  // loads. A key that is present with the wrong type makes decode fail, and the whole record is
  // given up.
  Json object = merged(IslandPreferences().json(), *parsed);
  auto extras = object.find("layoutCompactExtras");
  // Only this exact text is replaced; a list with other items or another order is kept.
  if (extras != object.end() && *extras == "attention,usage,count") *extras = "attention,usage,count,awake";
  auto pref = IslandPreferences::decode(object);
  if (!pref.ok()) return std::nullopt;
  return std::move(pref).value();
}

// The reset keys go back to the defaults whatever the source. Beyond that, v6 keeps enabled and
// width, v5 keeps width but is switched on, and an older key gets both set.
IslandPreferences migrate_preferences(const IslandPreferences& stored, std::string_view key) {
  static constexpr const char* kReset[] = {"delay",      "openSpring",    "openDamping", "closeSpring",  "closeDamping",
                                           "hoverScale", "hoverCooldown", "leaveDelay",  "contentDelay", "contentIn",
                                           "contentOut", "contentScale",  "exitBlur"};
  const IslandPreferences defaults;
  Json object = stored.json();
  for (const char* name : kReset) object[name] = defaults.json().at(name);
  if (key != "ZarpIsland.preferences.v6") object["enabled"] = true;
  if (key != "ZarpIsland.preferences.v6" && key != "ZarpIsland.preferences.v5") object["width"] = 670.0;
  // The object is a complete record in which only table keys were rewritten with values of their
  // own kind, and value() depends on that.
  return IslandPreferences::decode(object).value();
}

// Newest first, so the probe finds the latest data before older leftovers. The array is static,
// which keeps the returned span valid.
std::span<const char* const> legacy_preference_keys() {
  static constexpr const char* kKeys[] = {"ZarpIsland.preferences.v6", "ZarpIsland.preferences.v5",
                                          "ZarpIsland.preferences.v4", "ZarpIsland.preferences.v3",
                                          "ZarpIsland.preferences.v2", "ZarpIsland.preferences.v1"};
  return kKeys;
}

}  // namespace zarp::native_island
