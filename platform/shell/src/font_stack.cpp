#include "font_stack.h"

#include "zarp/base/ascii.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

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

namespace {

// Names WebKit takes whatever fontconfig answers for: the generic aliases.
constexpr std::array<std::string_view, 6> kAnyAnswerNames = {"sans",      "sans-serif", "serif",
                                                             "monospace", "fantasy",    "cursive"};

struct Lookup {
  bool accepted = true;  // by WebKit, as the family asked for
  std::string family;    // the answer's (first) family; empty when there was none
};

// What `config` answers for `name`, and whether WebKit takes it. WebKit's
// releases have judged an answer in two ways, and a name counts as accepted
// when either takes it (only a name both refuse is left out):
//  - the answer's family is the first family the configuration made of the
//    name, or the name is a generic alias;
//  - the answer's family is one of the families the configuration made of
//    the name up to the last one bound strongly (all of them when every
//    binding is weak): the weak ones after it are fontconfig's defaults.
Lookup look_up(FcConfig* config, const std::string& name) {
  Lookup lookup;
  Pattern pattern{FcPatternCreate()};
  if (!pattern || !FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str())))
    return lookup;  // nothing learnt: keep the family
  FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());

  std::vector<std::string> configured;
  std::size_t strong_end = 0;
  FcValue value;
  FcValueBinding binding;
  for (int i = 0; FcPatternGetWithBinding(pattern.get(), FC_FAMILY, i, &value, &binding) == FcResultMatch; ++i) {
    if (value.type != FcTypeString) continue;
    configured.emplace_back(reinterpret_cast<const char*>(value.u.s));
    if (binding != FcValueBindingWeak) strong_end = configured.size();
  }
  const std::size_t bound_end = strong_end > 0 ? strong_end : configured.size();

  FcResult result = FcResultNoMatch;
  Pattern match{FcFontMatch(config, pattern.get(), &result)};
  lookup.accepted = false;
  if (!match) return lookup;
  bool accepted = std::ranges::any_of(kAnyAnswerNames, [&](auto n) { return ascii_equal_ignoring_case(name, n); });
  FcChar8* matched = nullptr;
  for (int i = 0; FcPatternGetString(match.get(), FC_FAMILY, i, &matched) == FcResultMatch; ++i) {
    std::string_view family(reinterpret_cast<const char*>(matched));
    if (i == 0) lookup.family = family;
    if (!configured.empty() && ascii_equal_ignoring_case(family, configured.front())) accepted = true;
    for (std::size_t k = 0; k < bound_end; ++k)
      if (ascii_equal_ignoring_case(family, configured[k])) accepted = true;
  }
  lookup.accepted = accepted;
  return lookup;
}

// Whether the interface-font keyword at `at` of `kept` can be left out:
// every name WebKit may look it up by (the keyword itself, or GTK's font) is
// refused, or is answered with the font the family after it gives anyway.
bool ui_keyword_redundant(const std::vector<FontFamily>& kept, std::size_t at, const std::string& ui_font_family,
                          FcConfig* config) {
  std::optional<std::string> next_family;
  if (at + 1 < kept.size()) next_family = look_up(config, kept[at + 1].name).family;
  // WebKit's own default when GTK names no font.
  for (const std::string& name : {kept[at].name, ui_font_family.empty() ? std::string("Sans") : ui_font_family}) {
    auto lookup = look_up(config, name);
    if (!lookup.accepted) continue;
    if (!next_family || lookup.family.empty() || !ascii_equal_ignoring_case(lookup.family, *next_family)) return false;
  }
  return true;
}

}  // namespace

bool fontconfig_serves(FcConfig* config, const std::string& family) { return look_up(config, family).accepted; }

std::vector<FontFamily> installed_font_stack(const std::vector<FontFamily>& stack, const std::string& ui_font_family,
                                             FcConfig* config) {
  std::vector<FontFamily> kept;
  for (const auto& family : stack)
    if (family.keyword || fontconfig_serves(config, family.name)) kept.push_back(family);
  // Back to front: a keyword's successor is settled before the keyword is judged.
  for (std::size_t i = kept.size(); i-- > 0;)
    if (kept[i].keyword && names_ui_font(kept[i].name) && ui_keyword_redundant(kept, i, ui_font_family, config))
      kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(i));
  return kept.empty() ? stack : kept;  // an empty list would be no font-family at all
}

}  // namespace zarp::shell
