#include "zarp/calendar/cache/decoded_events.h"

#include <gtest/gtest.h>

#include "cache_test_db.h"
#include "zarp/calendar/model/event_json.h"

namespace zarp::calendar {
namespace {

std::optional<RemoteEvent> reader_answer(const std::string& text) {
  Result<RemoteEvent> event = read_remote_event_json(text);
  if (!event.ok()) return std::nullopt;
  return std::move(event).value();
}

TEST(DecodedEvents, AnswersWhatTheJsonReaderReadsFirstTimeAndAgain) {
  RemoteEvent event = testing::make_event("a", "2026-03-02T09:00:00Z", "2026-03-02T10:00:00Z");
  std::string text = remote_event_to_json(event);
  RemoteEvent renamed = event;
  renamed.title = "Renamed";
  std::string bad_utf8 = text;
  bad_utf8.replace(bad_utf8.find("Event a"), 7, "Ev\xFF\xFEnt");
  const std::vector<std::string> texts = {
      text,
      remote_event_to_json(renamed),  // same event, other text: read on its own
      bad_utf8,                       // the reader's replacement characters, kept as read
      "{\"id\":1}",                   // does not read: nothing, and nothing kept
      "not json",
  };
  DecodedEvents memo;
  auto answer = [&](const std::string& t) -> std::optional<RemoteEvent> {
    auto event = memo.read(t);
    return event ? std::optional<RemoteEvent>(*event) : std::nullopt;
  };
  for (int round = 0; round < 2; ++round) {
    for (const std::string& t : texts) EXPECT_EQ(answer(t), reader_answer(t)) << t << " round " << round;
  }
  EXPECT_EQ(memo.read(text)->title, "Event a");
  EXPECT_EQ(memo.read(remote_event_to_json(renamed))->title, "Renamed");
  EXPECT_EQ(memo.size(), 3u);
}

// An event, the same event renamed, and the JSON texts of both.
struct EventAndRenamed {
  RemoteEvent event, renamed;
  std::string text, changed;
};

EventAndRenamed event_and_renamed() {
  EventAndRenamed out;
  out.event = testing::make_event("a", "2026-03-02T09:00:00Z", "2026-03-02T10:00:00Z");
  out.renamed = out.event;
  out.renamed.title = "Renamed";
  out.text = remote_event_to_json(out.event);
  out.changed = remote_event_to_json(out.renamed);
  return out;
}

// A row's last entry answers only the same text: a row whose text changed,
// or a row number of another database holding another text, reads its own.
TEST(DecodedEvents, ARowNamedWithItsTextIsAnsweredByThatTextOnly) {
  const auto [event, renamed, text, changed] = event_and_renamed();
  DecodedEvents memo;
  struct Step {
    const std::string* text;
    int64_t row;
    const RemoteEvent* expected;
  };
  const Step steps[] = {{&text, 1, &event}, {&changed, 1, &renamed}, {&text, 1, &event},
                        {&text, 2, &event}, {&changed, 2, &renamed}, {&changed, DecodedEvents::kNoRow, &renamed},
                        {&text, 1, &event}};
  for (const Step& step : steps) {
    std::shared_ptr<const RemoteEvent> read = memo.read(*step.text, step.row);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, *step.expected) << "row " << step.row;
  }
  EXPECT_EQ(memo.size(), 2u);

  // Looked up together under one lock: kept texts only, whatever the row.
  DecodedEvents::Lookup kept(memo);
  EXPECT_EQ(*kept.find(changed, 1), renamed);
  EXPECT_EQ(*kept.find(text, 7), event);
  EXPECT_EQ(kept.find("{\"id\":1}", 1), nullptr);
}

// A row noted with a version answers that version alone, without its text;
// another version, a row noted by its text only, or another row answers
// nothing, and the caller reads the text.
TEST(DecodedEvents, ARowNamedWithAVersionIsAnsweredByThatVersionOnly) {
  const auto [event, renamed, text, changed] = event_and_renamed();
  DecodedEvents memo;
  ASSERT_TRUE(memo.read(text, 1, 10));
  ASSERT_TRUE(memo.read(text, 2));
  ASSERT_TRUE(memo.read(changed, 3, 30));
  ASSERT_TRUE(memo.read(changed, 3, 31));  // the same text written again
  struct Case {
    int64_t row;
    int64_t version;
    const RemoteEvent* expected;
  };
  const Case cases[] = {{1, 10, &event},  {1, 11, nullptr},  {2, 10, nullptr},
                        {3, 30, nullptr}, {3, 31, &renamed}, {4, 10, nullptr}};
  DecodedEvents::Lookup kept(memo);
  for (const Case& c : cases) {
    std::shared_ptr<const RemoteEvent> found = kept.find_version(c.row, c.version);
    if (c.expected == nullptr) {
      EXPECT_EQ(found, nullptr) << "row " << c.row << " version " << c.version;
    } else {
      ASSERT_TRUE(found) << "row " << c.row << " version " << c.version;
      EXPECT_EQ(*found, *c.expected) << "row " << c.row;
    }
  }
  // Found again by its text alone, the row no longer answers its old version.
  EXPECT_EQ(*kept.find(text, 1), event);
  EXPECT_EQ(kept.find_version(1, 10), nullptr);
}

TEST(DecodedEvents, EmptiesItselfWhenTheTextsWouldPassItsBound) {
  DecodedEvents memo;
  auto big = [](int i) {
    RemoteEvent e = testing::make_event(std::to_string(i), "2026-03-02T09:00:00Z", "2026-03-02T10:00:00Z");
    e.description = std::string(kDecodedEventsBytes / 8 - 1000, 'x');
    return remote_event_to_json(e);
  };
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(memo.read(big(i)));
  EXPECT_EQ(memo.size(), 8u);
  ASSERT_TRUE(memo.read(big(8)));
  EXPECT_EQ(memo.size(), 1u);
  // A text larger than the whole bound is read but never kept.
  RemoteEvent huge = testing::make_event("huge", "2026-03-02T09:00:00Z", "2026-03-02T10:00:00Z");
  huge.description = std::string(kDecodedEventsBytes, 'y');
  std::shared_ptr<const RemoteEvent> read = memo.read(remote_event_to_json(huge));
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, huge);
  EXPECT_EQ(memo.size(), 1u);
}

}  // namespace
}  // namespace zarp::calendar
