#include "font_stack.h"

#include "zarp/base/ascii.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <memory>

namespace zarp::shell {
namespace {

struct PatternFree {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using Pattern = std::unique_ptr<FcPattern, PatternFree>;

// CSS's generic family keywords: never names of fonts, always resolved by the engine.
constexpr std::array<std::string_view, 13> kGenericKeywords = {
    "serif",         "sans-serif",   "monospace",  "cursive", "fantasy", "system-ui", "ui-serif",
    "ui-sans-serif", "ui-monospace", "ui-rounded", "math",    "emoji",   "fangsong"};

// The keywords WebKit answers with the desktop's interface font.
bool names_ui_font(std::string_view keyword) { return keyword == "system-ui" || keyword == "ui-sans-serif"; }

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// One entry of the list from `at` up to its comma (or the end); `at` ends past the comma.
FontFamily read_family(std::string_view css, std::size_t& at) {
  FontFamily family;
  bool quoted = false;
  std::string word;
  auto end_word = [&] {
    if (word.empty()) return;
    if (!family.name.empty()) family.name += ' ';
    family.name += word;
    word.clear();
  };
  while (at < css.size() && css[at] != ',') {
    char c = css[at];
    if (c == '\'' || c == '"') {
      quoted = true;
      ++at;
      while (at < css.size() && css[at] != c) {
        if (css[at] == '\\' && at + 1 < css.size()) ++at;
        family.name += css[at++];
      }
      ++at;  // the closing quote
    } else if (is_space(c)) {
      end_word();
      ++at;
    } else {
      if (c == '\\' && at + 1 < css.size()) ++at;
      word += css[at++];
    }
  }
  end_word();
  if (at < css.size()) ++at;  // the comma
  family.keyword = !quoted && family.name.find(' ') == std::string::npos &&
                   std::ranges::find(kGenericKeywords, family.name) != kGenericKeywords.end();
  return family;
}

std::string css_string(std::string_view name) {
  std::string out = "'";
  for (char c : name) {
    if (c == '\'' || c == '\\') out += '\\';
    if (c == '\n' || c == '\r' || c == '\f') {
      out += "\\a ";  // a line break cannot stand in a CSS string
      continue;
    }
    out += c;
  }
  return out + "'";
}

}  // namespace

std::vector<FontFamily> parse_font_stack(std::string_view css) {
  std::vector<FontFamily> stack;
  std::size_t at = 0;
  while (at < css.size()) {
    auto family = read_family(css, at);
    if (!family.name.empty()) stack.push_back(std::move(family));
  }
  return stack;
}

std::string format_font_stack(const std::vector<FontFamily>& stack) {
  std::string css;
  for (const auto& family : stack) {
    if (!css.empty()) css += ", ";
    css += family.keyword ? family.name : css_string(family.name);
  }
  return css;
}

bool fontconfig_serves(FcConfig* config, const std::string& family) {
  Pattern pattern{FcPatternCreate()};
  if (!pattern || !FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str())))
    return true;  // nothing learnt: keep the family
  FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());

  // The families the configuration made of the name, up to the last one bound
  // strongly (the name itself, unless a rule replaced it); all of them when
  // every binding is weak. The weak ones after it are fontconfig's defaults,
  // which WebKit does not take as the family asked for.
  std::vector<std::string> accepted;
  std::size_t strong_end = 0;
  FcValue value;
  FcValueBinding binding;
  for (int i = 0; FcPatternGetWithBinding(pattern.get(), FC_FAMILY, i, &value, &binding) == FcResultMatch; ++i) {
    if (value.type != FcTypeString) continue;
    accepted.emplace_back(reinterpret_cast<const char*>(value.u.s));
    if (binding != FcValueBindingWeak) strong_end = accepted.size();
  }
  if (strong_end > 0) accepted.resize(strong_end);

  FcResult result = FcResultNoMatch;
  Pattern match{FcFontMatch(config, pattern.get(), &result)};
  if (!match) return false;
  FcChar8* matched = nullptr;
  for (int i = 0; FcPatternGetString(match.get(), FC_FAMILY, i, &matched) == FcResultMatch; ++i) {
    std::string_view name(reinterpret_cast<const char*>(matched));
    for (const auto& candidate : accepted)
      if (ascii_equal_ignoring_case(name, candidate)) return true;
  }
  return false;
}

std::vector<FontFamily> installed_font_stack(const std::vector<FontFamily>& stack, const std::string& ui_font_family,
                                             FcConfig* config) {
  std::vector<FontFamily> kept;
  for (const auto& family : stack) {
    bool keep = true;
    if (family.keyword) {
      if (names_ui_font(family.name) && !ui_font_family.empty()) keep = fontconfig_serves(config, ui_font_family);
    } else {
      keep = fontconfig_serves(config, family.name);
    }
    if (keep) kept.push_back(family);
  }
  return kept.empty() ? stack : kept;  // an empty list would be no font-family at all
}

}  // namespace zarp::shell
