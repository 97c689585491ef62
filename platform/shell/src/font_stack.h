// A CSS font stack less the families this machine's fontconfig does not
// serve. WebKit looks each family of a stack up in fontconfig, once for every
// size and weight a page uses, until one is accepted; fontconfig always
// answers with some font, and WebKit refuses the answer unless its family is
// the one asked for or one the configuration binds to it strongly. A family
// refused here is refused by WebKit every time, so leaving it out changes no
// font on the screen, only the lookups spent before the one that counts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

typedef struct _FcConfig FcConfig;

namespace zarp::shell {

struct FontFamily {
  std::string name;
  bool keyword = false;  // a CSS generic (sans-serif, system-ui, ...): written unquoted
};

// The families of a CSS `font-family` list: quoted names, unquoted names
// (their words joined by single spaces) and the generic keywords.
std::vector<FontFamily> parse_font_stack(std::string_view css);

// The list as CSS: names quoted (with CSS escapes), keywords as they are.
std::string format_font_stack(const std::vector<FontFamily>& stack);

// Whether WebKit takes what `config` (null: the current configuration)
// answers for `family` as that family: the answer is the name asked for, one
// the configuration binds to it, or the name is a generic alias ("Sans").
bool fontconfig_serves(FcConfig* config, const std::string& family);

// `stack` without the named families `fontconfig_serves` refuses. The
// generic keywords stay, except system-ui and ui-sans-serif when WebKit would
// refuse them or draw with them the very font of the family after them:
// WebKit looks them up by their own name or by the desktop's interface font
// (`ui_font_family`, the family of GTK's font name; empty: GTK names none).
// A stack of which nothing would remain stays whole.
std::vector<FontFamily> installed_font_stack(const std::vector<FontFamily>& stack, const std::string& ui_font_family,
                                             FcConfig* config = nullptr);

}  // namespace zarp::shell
