/*
 * Feeds short HTML inputs to the tokenizer and compares the tokens with one-line pictures drawn by
 * render. A table row holds the whole picture, so a missing, extra or reordered token fails it as
 * surely as a wrong span. The last two tests skip render: one stops the sink form part-way, the
 * other cuts the reported spans out of the input.
 */
#include "zarp/calendar/text/html_tokenizer.h"

#include <gtest/gtest.h>

namespace zarp::calendar {
namespace {

// A compact picture of the tokens: kind, content and byte span.
std::string render(std::string_view html) {
  std::string out;
  for (const auto& t : tokenize_html(html)) {
    if (!out.empty()) out += ' ';
    switch (t.kind) {
      case HtmlTokenKind::StartTag:
        out += "<" + t.name;
        // An attribute without a value shows as "disabled=", the same as one with an empty value.
        for (const auto& a : t.attributes) out += " " + a.name + "=" + a.value;
        if (t.self_closing) out += " /";
        out += ">";
        break;
      case HtmlTokenKind::EndTag: out += "</" + t.name + ">"; break;
      case HtmlTokenKind::Text: out += "'" + t.data + "'"; break;
      case HtmlTokenKind::Comment: out += "<!--" + t.data + "-->"; break;
      case HtmlTokenKind::Doctype: out += "<!DOCTYPE " + t.name + ">"; break;
      case HtmlTokenKind::Error: out += "!" + t.data; break;
    }
    out += "@" + std::to_string(t.start) + "-" + std::to_string(t.end);
  }
  return out;
}

// Views rather than C strings, so that a row can hold a NUL byte by giving its length.
struct Case {
  std::string_view html;
  std::string_view tokens;
};

// Names are lowered but values keep their case. Spans count input bytes, not decoded output:
// "a\r\nb\rc" covers 0-6 though its data has five characters. An error comes out when found, so
// the one at byte 8 precedes the comment that ends at 9.
TEST(HtmlTokenizer, TagsTextAndSpans) {
  const std::vector<Case> cases = {
      {"<p class=A>x</p>", "<p class=A>@0-11 'x'@11-12 </p>@12-16"},
      {"<DIV Id=\"a\" data-X='b c'>", "<div id=a data-x=b c>@0-25"},
      {"<br/><img src=x />", "<br />@0-5 <img src=x />@5-18"},
      {"<p>中</p>", "<p>@0-3 '中'@3-6 </p>@6-10"},
      {"<!-- hi -->", "<!-- hi -->@0-11"},
      {"<!---->x", "<!---->@0-7 'x'@7-8"},
      {"<!--a--!>b", "!incorrectly-closed-comment@8-8 <!--a-->@0-9 'b'@9-10"},
      {"<!DOCTYPE html><html>", "<!DOCTYPE html>@0-15 <html>@15-21"},
      {"a\r\nb\rc", "'a\nb\nc'@0-6"},
      {"<input disabled value=1>", "<input disabled= value=1>@0-24"},
      {"<a href=\"x\"\nid=y>", "<a href=x id=y>@0-17"},
  };
  for (const auto& c : cases) EXPECT_EQ(render(c.html), c.tokens) << c.html;
}

// A reference is decoded once: "&amp;lt;" gives "&lt;", not "<". In "&notit;" the error sits at
// 12, after "&not", while the text that follows it still starts at 8, where the reference began.
// In the attribute row "&copy=2" and "&copy2" stay as written and "&copy;" is decoded.
TEST(HtmlTokenizer, CharacterReferences) {
  const std::vector<Case> cases = {
      {"a&amp;b&lt;&#39;&#x4e2d;&nbsp;", "'a&b<'中\u00a0'@0-30"},
      {"&amp;lt;", "'&lt;'@0-8"},
      {"&notin; &notit;", "'∉ '@0-8 !missing-semicolon-after-character-reference@12-12 '¬it;'@8-15"},
      {"&foo; &", "'&foo'@0-4 !unknown-named-character-reference@4-4 '; &'@4-7"},
      {"&#0;&#x80;&#xD800;&#1234567890;",
       "!null-character-reference@4-4 '\uFFFD'@0-4 !control-character-reference@10-10 '€'@4-10 "
       "!surrogate-character-reference@18-18 '\uFFFD'@10-18 !character-reference-outside-unicode-range@31-31 "
       "'\uFFFD'@18-31"},
      {"&#65x", "!missing-semicolon-after-character-reference@4-4 'Ax'@0-5"},
      {"&#;", "!absence-of-digits-in-numeric-character-reference@2-2 '&#;'@0-3"},
      {"&NotNestedLessLess;", "'⪡̸'@0-19"},
      // In attribute values a legacy name followed by "=" or a letter stays as written.
      {"<a href=\"?a=1&copy=2&copy2&copy;\">", "<a href=?a=1&copy=2&copy2©>@0-34"},
      {"<a title=&amp;x>", "<a title=&x>@0-16"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(render(c.html), c.tokens) << c.html;
  }
}

// The end tag must carry the element's own name, in either letter case: "</STYLE >" closes style
// and "</styles>" is text. References are decoded in title but not in style. In the longer script
// row the first "</script>" only closes the inner "<script>" that follows "<!--".
TEST(HtmlTokenizer, RawTextElementsHideMarkup) {
  const std::vector<Case> cases = {
      {"<style>a<b>c&amp;</style>", "<style>@0-7 'a<b>c&amp;'@7-17 </style>@17-25"},
      {"<style>x</STYLE >y", "<style>@0-7 'x'@7-8 </style>@8-17 'y'@17-18"},
      {"<style></styles></style>", "<style>@0-7 '</styles>'@7-16 </style>@16-24"},
      {"<title>&amp;<b></title>", "<title>@0-7 '&<b>'@7-15 </title>@15-23"},
      {"<script><!--<script></script>--></script>x",
       "<script>@0-8 '<!--<script></script>-->'@8-32 </script>@32-41 'x'@41-42"},
      {"<script>a</script>", "<script>@0-8 'a'@8-9 </script>@9-18"},
      {"<plaintext></plaintext>", "<plaintext>@0-11 '</plaintext>'@11-23"},
  };
  for (const auto& c : cases) EXPECT_EQ(render(c.html), c.tokens) << c.html;
}

// A tag cut off by the end of input yields an error and no token, but a cut-off comment is still
// emitted. In "<div a=1 a=2>" the error is at byte 10, just after the repeated name, and the first
// value stays.
TEST(HtmlTokenizer, ReportsErrors) {
  const std::vector<Case> cases = {
      {"<div a=1 a=2>", "!duplicate-attribute@10-10 <div a=1>@0-13"},
      {"a < b", "'a '@0-2 !invalid-first-character-of-tag-name@3-3 '< b'@2-5"},
      {"<div", "!eof-in-tag@4-4"},
      {"x<div class='a", "'x'@0-1 !eof-in-tag@14-14"},
      {"</div x>", "!end-tag-with-attributes@7-7 </div>@0-8"},
      {"</>", "!missing-end-tag-name@2-2"},
      {"<?xml v?>", "!unexpected-question-mark-instead-of-tag-name@1-1 <!--?xml v?-->@0-9"},
      {"<!x>", "!incorrectly-opened-comment@2-2 <!--x-->@0-4"},
      {"<!-- a", "!eof-in-comment@6-6 <!-- a-->@0-6"},
      {"<a\"b>", "<a\"b>@0-5"},  // a quote is part of a tag name
      {"<a b\"c>", "!unexpected-character-in-attribute-name@4-4 <a b\"c=>@0-7"},
      {std::string_view("<p>\0</p>", 8),
       std::string_view("<p>@0-3 !unexpected-null-character@3-3 '\0'@3-4 </p>@4-8", 55)},
  };
  for (const auto& c : cases) EXPECT_EQ(render(c.html), c.tokens) << c.html;
}

TEST(HtmlTokenizer, SinkCanStopEarly) {
  size_t seen = 0;
  // The second call returns false, since 2 < 2 fails, so the third tag is not reported.
  tokenize_html("<a><b><c>", [&](const HtmlToken&) { return ++seen < 2; });
  EXPECT_EQ(seen, 2u);
}

TEST(HtmlTokenizer, SpansSliceTheInput) {
  // Every tag and comment span is exactly the markup it came from.
  const std::string html =
      "<html><head><style>p{}</style></head><body class=x>\r\n<!--[if mso]>x<![endif]-->"
      "<div>a&amp;b<br></div></body></html>";
  for (const auto& t : tokenize_html(html)) {
    const std::string slice = html.substr(t.start, t.end - t.start);
    if (t.kind == HtmlTokenKind::StartTag || t.kind == HtmlTokenKind::EndTag) {
      EXPECT_EQ(slice.front(), '<');
      EXPECT_EQ(slice.back(), '>');
      // Holds because this input writes its tag names in lower case, as t.name is.
      EXPECT_NE(slice.find(t.name), std::string::npos) << slice;
    } else if (t.kind == HtmlTokenKind::Comment) {
      EXPECT_EQ(slice, "<!--" + t.data + "-->");
    }
    EXPECT_NE(t.kind, HtmlTokenKind::Error);
  }
}

}  // namespace
}  // namespace zarp::calendar
