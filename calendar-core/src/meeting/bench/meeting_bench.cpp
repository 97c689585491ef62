// Speed of the text helpers on a large Outlook body: tokenising, locating
// the meeting block and rewriting the description around it.
#include <benchmark/benchmark.h>

#include "zarp/calendar/meeting/meeting_block.h"
#include "zarp/calendar/meeting/meeting_link.h"
#include "zarp/calendar/meeting/outlook_body.h"
#include "zarp/calendar/text/html_tokenizer.h"
#include "zarp/calendar/text/url.h"

namespace {

using namespace zarp::calendar;
using zarp::Json;

// Serves as the event's join URL, as the link inside the body and as the input of the URL
// benchmark. The first two have to agree for the event and the body to describe the same meeting.
const std::string kJoin = "https://teams.microsoft.com/l/meetup-join/19%3ameeting_A%40thread.v2/0";

// About 1.9 MB in some 9,000 elements (under the locator's 20,000): long
// paragraphs of user text, a style, and the meeting block.
std::string large_body() {
  const std::string line(80, '_');
  std::string paragraph;
  while (paragraph.size() < 400) paragraph += "Notes &amp; agenda item, ";
  std::string html = "<html><head><style>p{margin:0}</style></head><body>";
  while (html.size() < 1'900'000)
    html += "<div class=\"x_MsoNormal\"><span style=\"font-size:11pt\">" + paragraph + "</span></div>\n";
  // The block comes last, after the long run of user text, with the link between two underscore
  // lines.
  html += "<div class=\"me-email-text\"><p>" + line + "</p><a class=\"me-email-headline\" href=\"" + kJoin +
          "\">Join</a><p>" + line + "</p></div></body></html>";
  return html;
}

// Builds the event with the two parts used here, the join URL and the HTML body.
Json event_for(const std::string& html) {
  Json event = Json::object();
  event["onlineMeeting"] = Json::object({{"joinUrl", kJoin}});
  event["body"] = Json::object({{"contentType", "html"}, {"content", html}});
  return event;
}

void BM_TokenizeLargeBody(benchmark::State& state) {
  // The body is built before the timed loop, so its cost stays out of the result.
  const std::string html = large_body();
  for (auto _ : state) {
    size_t tokens = 0;
    // The callback counts the token and returns true through the comma operator. The count is then
    // handed to DoNotOptimize so that the work cannot be removed as unused.
    tokenize_html(html, [&](const HtmlToken&) { return ++tokens, true; });
    benchmark::DoNotOptimize(tokens);
  }
  // Iterations times body size lets the library report throughput in bytes per second.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * html.size()));
}
BENCHMARK(BM_TokenizeLargeBody)->Unit(benchmark::kMillisecond);

void BM_LocateMeetingBlock(benchmark::State& state) {
  const std::string html = large_body();
  const Json event = event_for(html);
  // Tried once before timing, so that a body without a recognised block is reported as an error
  // instead of timing the failure path.
  if (!locate_meeting_block(html, event).ok()) return state.SkipWithError("block not found");
  for (auto _ : state) benchmark::DoNotOptimize(locate_meeting_block(html, event));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * html.size()));
}
BENCHMARK(BM_LocateMeetingBlock)->Unit(benchmark::kMillisecond);

void BM_RewriteDescription(benchmark::State& state) {
  const std::string html = large_body();
  // Located once outside the loop, so the timing covers the rewriting alone.
  const auto block = locate_meeting_block(html, event_for(html));
  if (!block.ok()) return state.SkipWithError("block not found");
  for (auto _ : state) benchmark::DoNotOptimize(outlook_meeting_body_html(html, *block, "New plan\nsecond line"));
}
BENCHMARK(BM_RewriteDescription)->Unit(benchmark::kMillisecond);

void BM_FindMeetingLink(benchmark::State& state) {
  // Two ordinary links stand before the meeting link, and a full stop follows it directly, so the
  // search has to pass over the former and deal with the latter.
  const std::string text =
      "Agenda at https://example.com/doc, notes https://example.org/x; join "
      "https://acme.zoom.us/j/123456789?pwd=abc.";
  for (auto _ : state) benchmark::DoNotOptimize(find_meeting_link(text));
}
BENCHMARK(BM_FindMeetingLink);

void BM_ParseUrl(benchmark::State& state) {
  // The input contains the percent escapes "%3a" and "%40".
  for (auto _ : state) benchmark::DoNotOptimize(parse_url(kJoin));
}
BENCHMARK(BM_ParseUrl);

}  // namespace
