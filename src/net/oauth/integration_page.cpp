/*
 * Assembles the HTML page shown at the end of a sign-in from built-in assets and a few values of
 * the caller. render_integration_page gathers palettes, icons, messages and the caller's choices
 * in one JSON config, then puts it and the theme CSS into the template. An unknown provider,
 * locale or theme is replaced by a default or null, not reported.
 */
#include "zarp/oauth/integration_page.h"

#include <algorithm>
#include <vector>

#include "integration_assets.h"
#include "zarp/base/encoding.h"
#include "zarp/base/json.h"

namespace zarp::oauth {
namespace {

// Parsed on the first call and kept for the rest of the program; callers get a reference to that
// one object.
const Json& appearance() {
  static const Json manifest = parse_json(assets::kAppearance).value();
  return manifest;
}

std::string replace_first(std::string text, std::string_view placeholder, std::string_view value) {
  const std::size_t at = text.find(placeholder);
  if (at != std::string::npos) text.replace(at, placeholder.size(), value);
  return text;
}

bool is_icon_key(std::string_view key) {
  for (const assets::Icon& icon : assets::kIcons)
    if (icon.key == key) return true;
  return false;
}

const char* status_name(PageStatus status) {
  switch (status) {
    case PageStatus::received: return "received";
    case PageStatus::error: return "error";
    case PageStatus::invalid: break;
  }
  return "invalid";
}

}  // namespace

Json load_integration_appearance() { return appearance(); }

std::optional<std::string> integration_theme(const std::optional<std::string>& theme) {
  if (!theme) return std::nullopt;
  const Json& themes = appearance()["themes"];
  for (const Json& name : themes)
    if (name == *theme) return theme;
  return std::nullopt;
}

Json integration_messages(const Json& catalogue) {
  std::vector<std::string> keys;
  for (auto it = catalogue.begin(); it != catalogue.end(); ++it)
    if (it.key().starts_with("integration_")) keys.push_back(it.key());
  // Sorted before copying, so the order of insertion does not depend on the catalogue:
  // integration_b, title, integration_a gives integration_a, integration_b.
  std::sort(keys.begin(), keys.end());
  Json out = Json::object();
  for (const std::string& key : keys) out[key] = catalogue[key];
  return out;
}

std::string render_integration_page(std::string_view provider_key, const std::optional<std::string>& locale,
                                    const std::optional<std::string>& theme, PageStatus status) {
  Json icons = Json::object();
  for (const assets::Icon& icon : assets::kIcons) {
    // PNG data is stored as base64 and SVG as plain text; decoding the first brings both to raw
    // bytes, so one encoding step serves both.
    const std::string bytes = icon.kind == "png" ? base64_decode(icon.data).value() : std::string(icon.data);
    icons[std::string(icon.key)] = "data:image/" + std::string(icon.kind) + ";base64," + base64_encode(bytes);
  }
  const Json& manifest = appearance();
  // Members in ascending key order, as every map the core writes.
  Json config = Json::object();
  config["appearance"] = {{"darkThemes", manifest.value("darkThemes", Json(nullptr))},
                          {"themes", manifest.value("themes", Json(nullptr))}};
  config["icons"] = std::move(icons);
  config["locale"] = locale == "zh" || locale == "en" ? Json(*locale) : Json(nullptr);
  config["messages"] = {{"en", integration_messages(parse_json(assets::kMessagesEn).value())},
                        {"zh", integration_messages(parse_json(assets::kMessagesZh).value())}};
  config["mode"] = "native";
  config["provider"] = is_icon_key(provider_key) ? std::string(provider_key) : "account";
  config["status"] = status_name(status);
  const std::optional<std::string> known_theme = integration_theme(theme);
  config["theme"] = known_theme ? Json(*known_theme) : Json(nullptr);
  std::string text = dump_json(config);
  std::string safe;
  safe.reserve(text.size());
  // Each '<' becomes a JSON escape, so a closing script tag inside a message cannot end a
  // surrounding script element, while a JSON parser still reads the same text back.
  for (char c : text) safe += c == '<' ? std::string("\\u003c") : std::string(1, c);
  std::string page = replace_first(std::string(assets::kTemplate), "{{config}}", safe);
  return replace_first(std::move(page), "{{theme-css}}", manifest.value("css", ""));
}

}  // namespace zarp::oauth
