/*
 * Drives the conversion of a stored note body to Markdown with hand-built bodies and compares
 * whole output strings. Most tests are tables of text plus attribute runs: markdown() has
 * note_body() encode and gzip them, converts the result with by_id as the attachment renderer, and
 * hands back the string. The remaining tests bypass that helper to feed broken or oversized
 * bodies, or bodies encoded by protoc. Run lengths must add up in UTF-16 units, which is why the
 * helpers measure text with u16().
 */
#include "zarp/apple_notes/note_markdown.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "notes_fixture.h"
#include "proto_writer.h"
#include "zarp/base/child_process.h"
#include "zarp/base/encoding.h"
#include "zarp/base/json.h"
#include "zarp/testing/peers.h"

namespace zarp::apple_notes {
namespace {

using testing::gzip;
using testing::note_body;
using testing::Proto;
using testing::RunSpec;

// Length in UTF-16 code units, as the runs count.
std::uint64_t u16(std::string_view text) {
  // The lead byte gives the length of the UTF-8 sequence. Four-byte sequences lie above U+FFFF and
  // take a surrogate pair, so F0 9F 98 80 counts 2 while EF BF BC counts 1. Continuation bytes are
  // not looked at, so the input has to be valid UTF-8.
  std::uint64_t n = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    n += len == 4 ? 2 : 1;
    i += len;
  }
  return n;
}

// The style stays at -1, so no paragraph style is written for the run at all.
RunSpec plain(std::string_view text) { return RunSpec{.length = u16(text)}; }
RunSpec styled(std::string_view text, std::int64_t style) { return RunSpec{.length = u16(text), .style = style}; }

// Attachments render as their identifier in brackets, to see where they land.
RenderedAttachment by_id(const std::string& id, const std::string& uti) {
  // "inline" and "image" are tokens of this test that select a kind; any other type becomes a
  // placeholder. The placeholder returns the bare identifier, so the brackets in "[A1]" are added
  // by the converter.
  if (uti == "inline") return {RenderedAttachment::Kind::inline_text, "#" + id};
  if (uti == "image") return {RenderedAttachment::Kind::image, "data:image/png;base64,AA=="};
  return {RenderedAttachment::Kind::placeholder, id};
}

// A failed conversion is recorded as a test failure and yields an empty string, so the remaining
// rows of a table still run.
std::string markdown(std::string_view text, const std::vector<RunSpec>& runs, std::string_view title = "") {
  auto out = note_body_to_markdown(note_body(text, runs), title, by_id);
  EXPECT_TRUE(out.ok()) << out.error();
  return out.ok() ? *out : "";
}

TEST(NoteMarkdown, LineStyles) {
  struct Case {
    const char* why;
    std::string text;
    std::vector<RunSpec> runs;
    std::string expected;
  };
  // With the single 4-unit run of its case, only "one\n" is styled; "two" and "rest" lie beyond
  // the runs and must come out as plain lines.
  const std::string list = "one\ntwo\n";
  // Styles 0 to 2 give headings, 4 code, 100 and 101 bullets, 102 numbers and 103 checklists.
  // Indentation is two spaces per level and stops growing at level 8: indent 12 yields 16 spaces,
  // not 24. In the last row the line is split between a plain and a bulleted run, and the run
  // holding the newline decides.
  const Case cases[] = {
      {"headings",
       "Big\nMid\nSmall\n",
       {styled("Big\n", 0), styled("Mid\n", 1), styled("Small\n", 2)},
       "# Big\n## Mid\n### Small"},
      {"bullets and numbers",
       "a\nb\nc\n",
       {styled("a\n", 100), styled("b\n", 101), styled("c\n", 102)},
       "- a\n- b\n1. c"},
      {"checklists with indent",
       "todo\ndone\ndeep\n",
       {RunSpec{.length = 5, .style = 103, .checklist = 0},
        RunSpec{.length = 5, .style = 103, .indent = 1, .checklist = 1},
        RunSpec{.length = 5, .style = 103, .indent = 12, .checklist = 0}},
       "- [ ] todo\n  - [x] done\n" + std::string(16, ' ') + "- [ ] deep"},
      {"a negative indent counts as 0", "x\n", {RunSpec{.length = 2, .style = 100, .indent = -3}}, "- x"},
      {"quoted done item", "q\n", {RunSpec{.length = 2, .style = 103, .checklist = 1, .quote = true}}, "> - [x] q"},
      {"code block between body lines",
       "before\nint a;\nint b;\nint c;\nafter",
       {plain("before\n"), styled("int a;\nint b;\nint c;\n", 4), plain("after")},
       "before\n```\nint a;\nint b;\nint c;\n```\nafter"},
      {"a note ending inside code still closes its fence",
       "x\n**y**",
       {plain("x\n"), styled("**y**", 4)},
       "x\n```\n**y**\n```"},
      {"an empty heading is a blank line", "a\n\nb", {plain("a\n"), styled("\n", 0), plain("b")}, "a\n\nb"},
      {"blank runs collapse, leading and trailing go",
       "\n\n a\n\n\n\nb\n\n",
       {plain("\n\n a\n\n\n\nb\n\n")},
       " a\n\nb"},
      {"runs shorter than the text", list + "rest", {styled("one\n", 100)}, "- one\ntwo\nrest"},
      {"the newline's run styles its line", "mix\n", {plain("mi"), styled("x\n", 100)}, "- mix"},
  };
  for (const auto& c : cases) EXPECT_EQ(markdown(c.text, c.runs), c.expected) << c.why;
}

// Emphasis 1 is bold, 2 italic and 3 both. When formats combine, the link is outermost, then the
// emphasis, then the strikethrough.
TEST(NoteMarkdown, InlineFormatting) {
  struct Case {
    const char* why;
    std::string text;
    std::vector<RunSpec> runs;
    std::string expected;
  };
  // In the first row the bold run is 6 units, " bold " with both blanks, yet the markers must hug
  // the word. U+FFFC (EF BF BC) stands where an attachment goes, and is dropped when its run names
  // none. That literal is split before "b" because a hex escape would otherwise take in the b as
  // another digit.
  const Case cases[] = {
      {"blanks stay outside the markers",
       "plain bold tail",
       {plain("plain"), RunSpec{.length = 6, .emphasis = 1}, plain("tail")},
       "plain **bold** tail"},
      {"italic and both",
       "i b",
       {RunSpec{.length = 2, .emphasis = 2}, RunSpec{.length = 1, .emphasis = 3}},
       "*i* ***b***"},
      {"bold and strikethrough", "gone", {RunSpec{.length = 4, .emphasis = 1, .strike = true}}, "**~~gone~~**"},
      {"a web link over bold",
       "site",
       {RunSpec{.length = 4, .emphasis = 1, .link = "https://example.org/a"}},
       "[**site**](https://example.org/a)"},
      {"mail link", "me", {RunSpec{.length = 2, .link = "mailto:me@example.org"}}, "[me](mailto:me@example.org)"},
      {"a note link stays plain", "other", {RunSpec{.length = 5, .link = "applenotes:note/123"}}, "other"},
      {"neighbours of one format merge",
       "ab",
       {RunSpec{.length = 1, .emphasis = 1}, RunSpec{.length = 1, .emphasis = 1}},
       "**ab**"},
      {"markdown characters are not escaped", "*_#[|", {plain("*_#[|")}, "*_#[|"},
      {"a stray replacement character goes",
       "a\xEF\xBF\xBC"
       "b",
       {plain("a\xEF\xBF\xBC"
              "b")},
       "ab"},
      {"an attachment takes its place",
       "see \xEF\xBF\xBC!",
       {plain("see "), RunSpec{.length = 1, .attachment_id = "A1", .attachment_uti = "public.data"}, plain("!")},
       "see [A1]!"},
      {"an image and an inline token",
       "\xEF\xBF\xBC \xEF\xBF\xBC",
       {RunSpec{.length = 1, .attachment_id = "p", .attachment_uti = "image"}, plain(" "),
        RunSpec{.length = 1, .emphasis = 1, .attachment_id = "tag", .attachment_uti = "inline"}},
       "![](data:image/png;base64,AA==) **#tag**"},
      {"text beyond the basic plane",
       "\xF0\x9F\x98\x80 x",
       {RunSpec{.length = 2, .emphasis = 1}, plain(" x")},
       "**\xF0\x9F\x98\x80** x"},
  };
  for (const auto& c : cases) EXPECT_EQ(markdown(c.text, c.runs), c.expected) << c.why;
}

// Blanks around the title do not matter for the comparison, so " Groceries " removes the line
// "Groceries". A different or an empty title leaves the first line in place.
TEST(NoteMarkdown, TheTitleLineGoesOnlyWhenItRepeatsTheTitle) {
  const std::string text = "Groceries\nmilk";
  EXPECT_EQ(markdown(text, {styled("Groceries\n", 0), plain("milk")}, " Groceries "), "milk");
  EXPECT_EQ(markdown(text, {plain(text)}, "Shopping"), "Groceries\nmilk");
  EXPECT_EQ(markdown("  \nmilk", {plain("  \nmilk")}, "  "), "milk");
  EXPECT_EQ(markdown(text, {plain(text)}, ""), "Groceries\nmilk");
}

TEST(NoteMarkdown, BodiesThatFail) {
  // The "ok: " prefix keeps a successful conversion from being mistaken for an error text, and
  // shows the Markdown when a body is wrongly accepted.
  auto error_of = [](const std::string& body) {
    auto out = note_body_to_markdown(body, "", by_id);
    return out.ok() ? std::string("ok: ") + *out : out.error();
  };
  // Each body gets one level further than the one before: no field 2 at the top, then a field 2
  // without a field 3 inside, then a note whose text is not valid UTF-8.
  EXPECT_EQ(error_of(gzip(Proto{}.varint(1, 1).bytes)), errors::kNoDocument);
  EXPECT_EQ(error_of(gzip(Proto{}.message(2, Proto{}.varint(2, 1)).bytes)), errors::kNoNote);
  EXPECT_EQ(error_of(gzip(Proto{}.message(2, Proto{}.message(3, Proto{}.field(2, "\xff\xfe"))).bytes)),
            errors::kBadText);
  // The gzip signature 1F 8B sends this body to the inflater instead of the raw path. The explicit
  // length of 11 is needed because the literal contains a zero byte, where a plain C string would
  // end.
  EXPECT_TRUE(error_of(std::string("\x1f\x8b\x08\x00garbage", 11)).starts_with(errors::kInflateFailed));
  // A body that is not gzip is read as it stands.
  const std::string raw = Proto{}.message(2, Proto{}.message(3, testing::note_message("plain", {}))).bytes;
  EXPECT_EQ(error_of(raw), "ok: plain");
}

TEST(NoteMarkdown, InflationStopsAt64MiB) {
  // 1000 bytes over the limit: the result is cut to exactly the limit and still counts as a
  // success.
  std::string big(kMaxInflatedBytes + 1000, 'a');
  auto out = gunzip_note_data(gzip(big));
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_EQ(out->size(), kMaxInflatedBytes);
}

// The same bodies encoded by protoc's descriptors of a test-only .proto (python3-protobuf), so that the reader is
// checked against the format as the schema compiler writes it, not only against our own writer.
TEST(NoteMarkdown, BodiesEncodedThroughProtoc) {
  const auto missing = testing::protoc_missing();
  ZARP_REQUIRE_PEER(missing.empty()) << missing;
  // The runs cover all 21 units: "Title\n" 6, "bold" 4, the blank 1, "link\n" 5 and "done\n" 5.
  // The link's run includes the newline, which must still end up outside the brackets.
  const Json description = Json::parse(R"({"text": "Title\nbold link\ndone\n",
    "runs": [{"length": 6, "style": {"type": 0}},
             {"length": 4, "emphasis": 1}, {"length": 1},
             {"length": 5, "link": "https://example.org"},
             {"length": 5, "style": {"type": 103, "done": true, "indent": 1}}]})");
  const std::string body = testing::encode_through_protoc(description);
  auto out = note_body_to_markdown(body, "Title", by_id);
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_EQ(*out, "**bold** [link](https://example.org)\n  - [x] done");
}

}  // namespace
}  // namespace zarp::apple_notes
