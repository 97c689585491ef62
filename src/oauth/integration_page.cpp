/*
 * Builds a small HTML page that tells the user how a sign-in ended. The status selects a heading
 * and a piece of advice, each as a Chinese and English pair, and the locale then decides whether
 * one language or both are shown. The provider key is the only argument whose text is copied into
 * the page, and it is escaped on the way in. Locale and theme merely choose between fixed strings,
 * so an unexpected value falls back to a default. There is no shared state.
 */
#include "zarp/oauth/integration_page.h"

namespace zarp::oauth {
namespace {

// Both pointers refer to string literals, which live as long as the program, so a pair can be
// returned by value without owning anything.
struct Texts {
  const char* zh;
  const char* en;
};

std::string_view provider_name(std::string_view key) {
  if (key == "google-calendar") return "Google Calendar";
  if (key == "outlook") return "Outlook Calendar";
  return key;
}

Texts heading(PageStatus status) {
  switch (status) {
    case PageStatus::received: return {"授权完成", "Authorization complete"};
    case PageStatus::error: return {"授权已取消", "Authorization cancelled"};
    // Leaves the switch for the return below, which also serves a value outside the enumerators.
    // Without a default label, compilers can warn when a new status is not handled here.
    case PageStatus::invalid: break;
  }
  return {"授权未完成", "Authorization incomplete"};
}

Texts advice(PageStatus status) {
  if (status == PageStatus::received)
    return {"可以关闭这个页面，回到 Zarp Calendar。", "You can close this page and return to Zarp Calendar."};
  // Covers both error and invalid, as either way the user has to start the connection again.
  return {"请关闭这个页面，回到 Zarp Calendar 重新连接。", "Close this page and connect again in Zarp Calendar."};
}

// Each input character is looked at once, so the "&" of an inserted entity is not escaped again:
// "a<b" becomes "a&lt;b". Single quotes pass unchanged, so the result suits element text and
// double-quoted attributes, not single-quoted ones. The bytes of multi-byte UTF-8 characters are
// copied as they are.
std::string escape_html(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// An absent locale equals neither literal, so it is treated like an unknown one and gives both
// languages, for example "授权完成 · Authorization complete". The texts are not escaped, so they must
// not contain markup characters.
std::string pick(const Texts& t, const std::optional<std::string>& locale) {
  if (locale == "zh") return t.zh;
  if (locale == "en") return t.en;
  return std::string(t.zh) + " · " + t.en;
}

}  // namespace

std::string render_integration_page(std::string_view provider_key, const std::optional<std::string>& locale,
                                    const std::optional<std::string>& theme, PageStatus status) {
  const bool dark = theme == "dark";
  // The lang attribute can name one language only; a page that shows both is marked "zh", the
  // language that comes first in the joined texts.
  const std::string lang = locale == "en" ? "en" : "zh";
  std::string page = "<!doctype html><html lang=\"" + lang + "\"><head><meta charset=\"utf-8\">";
  page += "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">";
  page +=
      "<title>" + escape_html(provider_name(provider_key)) + "</title><style>body{font-family:system-ui,sans-serif;";
  // The colours continue the body rule left open by the piece before, and the next piece closes
  // it, so the order of these three appends matters. An absent theme gives the light colours.
  page += dark ? "background:#1c1c1e;color:#f2f2f7;" : "background:#f5f5f7;color:#1c1c1e;";
  page +=
      "display:flex;min-height:100vh;margin:0;align-items:center;justify-content:center}"
      "main{max-width:28rem;padding:2rem;text-align:center}</style></head><body><main>";
  page += "<p>" + escape_html(provider_name(provider_key)) + "</p>";
  page += "<h1>" + pick(heading(status), locale) + "</h1>";
  page += "<p>" + pick(advice(status), locale) + "</p></main></body></html>";
  return page;
}

}  // namespace zarp::oauth
