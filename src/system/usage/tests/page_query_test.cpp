// The page query over a stand-in page reader: answer lines, the 3-second
// cache, the back-off after failures and when the reader is restarted.
#include <gtest/gtest.h>

#include <deque>

#include "zarp/usage/page_query.h"

namespace zarp::usage {
namespace {

using Kind = PageAnswer::Kind;

TEST(PageAnswerLine, AddressesBecomeSites) {
  struct Case {
    const char* line;
    PageAnswer answer;
  };
  const Case cases[] = {
      {"https://www.example.org/path?q=1", {Kind::site, "example.org"}},
      {"  http://news.example.com:8080/  ", {Kind::site, "news.example.com"}},
      {"https://www.www.example.org/", {Kind::site, "www.example.org"}},  // one label only
      {"https://wwwexample.org/", {Kind::site, "wwwexample.org"}},
      {"file:///home/a/index.html", {Kind::site, ""}},
      {"about:blank", {Kind::site, ""}},
      {"", {Kind::site, ""}},
      {"not a url", {Kind::site, ""}},
      {"<private>", {Kind::private_window, ""}},
      {" <private>\n", {Kind::private_window, ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(page_answer_from_line(c.line), c.answer) << c.line;
}

// A reader whose answers the test lines up; nullopt stands for silence.
struct StandInReader {
  std::deque<std::optional<std::string>> answers;
  std::vector<std::string> sent;
  int started = 0, stopped = 0;
  bool refuse_start = false;
  PageReaderStart start() {
    return [this]() -> Result<PageReader> {
      if (refuse_start) return fail("cannot start");
      ++started;
      PageReader reader;
      reader.send = [this](const std::string& line) -> Status {
        sent.push_back(line);
        return ok();
      };
      reader.receive = [this](std::chrono::milliseconds) -> std::optional<std::string> {
        if (answers.empty()) return std::nullopt;
        auto next = answers.front();
        answers.pop_front();
        return next;
      };
      reader.stop = [this] { ++stopped; };
      return reader;
    };
  }
};

TEST(PageQuery, CachesAnswersForThreeSecondsPerBundleAndTitle) {
  StandInReader reader;
  PageQuery query(reader.start());
  reader.answers = {"https://a.example/", "https://b.example/", "https://c.example/"};
  EXPECT_EQ(query.front_page("chromium", "Chromium", "A", 1'000).site, "a.example");
  EXPECT_EQ(query.front_page("chromium", "Chromium", "A", 3'999).site, "a.example");  // 2,999 ms old
  EXPECT_EQ(reader.sent.size(), 1u);
  EXPECT_EQ(query.front_page("chromium", "Chromium", "B", 4'000).site, "b.example") << "another title asks again";
  EXPECT_EQ(query.front_page("chromium", "Chromium", "B", 7'001).site, "c.example") << "older than 2,999 ms";
  EXPECT_EQ(reader.sent, (std::vector<std::string>{"chromium Chromium", "chromium Chromium", "chromium Chromium"}));
  EXPECT_EQ(reader.started, 1) << "one reader serves every query";
}

TEST(PageQuery, FailuresBackOffFromFifteenSecondsToFiveMinutes) {
  StandInReader reader;
  PageQuery query(reader.start());
  // Silence: no answer, the reader is stopped, the next query waits 15 s.
  EXPECT_EQ(query.front_page("chromium", "Chromium", "A", 0).kind, Kind::no_answer);
  EXPECT_EQ(query.backoff_ms(), 15'000);
  EXPECT_EQ(reader.stopped, 1);
  EXPECT_FALSE(query.reader_running());
  EXPECT_EQ(query.front_page("chromium", "Chromium", "A", 14'999).kind, Kind::no_answer);
  EXPECT_EQ(reader.sent.size(), 1u) << "nothing is asked while backing off";

  // "<error>" fails too, but the reader keeps running; the back-off doubles.
  reader.answers = {"<error>"};
  EXPECT_EQ(query.front_page("chromium", "Chromium", "A", 15'000).kind, Kind::no_answer);
  EXPECT_EQ(reader.started, 2);
  EXPECT_TRUE(query.reader_running());
  EXPECT_EQ(query.backoff_ms(), 30'000);
  std::int64_t now = 45'000;
  for (int i = 0; i < 6; ++i) {
    reader.answers = {"<error>"};
    query.front_page("chromium", "Chromium", "A", now);
    now += query.backoff_ms();
  }
  EXPECT_EQ(query.backoff_ms(), 300'000);

  // Any answer, a private window included, ends the back-off.
  reader.answers = {"<private>"};
  EXPECT_EQ(query.front_page("chromium", "Chromium", "A", now).kind, Kind::private_window);
  EXPECT_EQ(query.backoff_ms(), 0);

  // A reader that cannot start is a failure like the others.
  StandInReader absent;
  absent.refuse_start = true;
  PageQuery none(absent.start());
  EXPECT_EQ(none.front_page("safari", "Safari", "", 0).kind, Kind::no_answer);
  EXPECT_EQ(none.backoff_ms(), 15'000);
  PageQuery program(no_page_reader);
  EXPECT_EQ(program.front_page("chromium", "Chromium", "", 0).kind, Kind::no_answer);
}

}  // namespace
}  // namespace zarp::usage
