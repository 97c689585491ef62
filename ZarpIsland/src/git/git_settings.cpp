/*
 * Converts the board's settings between their stored texts and the values the code uses. A missing
 * or unknown text reads as the default, and the texts written here are the ones the readers look
 * for.
 */
#include "git/git_settings.h"

#include "zarp/base/json.h"

namespace zarp::native_island {

GitFallbackPolicy fallbackPolicyFromText(const std::optional<std::string>& text) {
  // An empty optional equals no text, so a missing setting falls through to ask.
  if (text == "always") return GitFallbackPolicy::always;
  if (text == "never") return GitFallbackPolicy::never;
  return GitFallbackPolicy::ask;
}

std::string fallbackPolicyText(GitFallbackPolicy policy) {
  switch (policy) {
    case GitFallbackPolicy::always: return "always";
    case GitFallbackPolicy::never: return "never";
    case GitFallbackPolicy::ask: break;
  }
  return "ask";
}

bool settingFlag(const std::optional<std::string>& text) { return text == "true"; }
std::string settingFlagText(bool value) { return value ? "true" : "false"; }

QStringList settingList(const std::optional<std::string>& text) {
  QStringList list;
  if (!text) return list;
  auto parsed = parse_json(*text);
  if (!parsed || !parsed->is_array()) return list;
  // Good entries survive a bad one: ["a", 1, "b"] gives a and b.
  for (const Json& entry : *parsed) {
    if (entry.is_string()) list.append(QString::fromStdString(entry.get<std::string>()));
  }
  return list;
}

std::string settingListText(const QStringList& list) {
  Json array = Json::array();
  for (const QString& entry : list) array.push_back(entry.toStdString());
  return dump_json(array);
}

}  // namespace zarp::native_island
