// Tokens come in input order with spans inside the input; tags and
// comments span markup that starts with "<".
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "zarp/calendar/text/html_tokenizer.h"

using namespace zarp::calendar;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view html(reinterpret_cast<const char*>(data), size);
  size_t last_end = 0;
  tokenize_html(html, [&](const HtmlToken& t) {
    if (t.start > t.end || t.end > html.size()) std::abort();
    if (t.kind != HtmlTokenKind::Error) {
      if (t.start < last_end) std::abort();
      last_end = t.end;
    }
    if ((t.kind == HtmlTokenKind::StartTag || t.kind == HtmlTokenKind::EndTag || t.kind == HtmlTokenKind::Comment ||
         t.kind == HtmlTokenKind::Doctype) &&
        html[t.start] != '<')
      std::abort();
    if ((t.kind == HtmlTokenKind::StartTag || t.kind == HtmlTokenKind::EndTag) && html[t.end - 1] != '>') std::abort();
    return true;
  });
  return 0;
}
