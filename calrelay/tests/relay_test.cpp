#include <gtest/gtest.h>

#include <memory>

#include "calendar_access.h"
#include "relay_errors.h"
#include "relay_protocol.h"
#include "zarp/calendar/reminders/reminders_request.h"
#include "zarp/calendar_store/fake_calendar_store.h"

namespace zarp::calrelay {
namespace {

using calendar_store::Access;
using calendar_store::Colour;
using calendar_store::FakeCalendarStoreState;
using calendar_store::StoreCalendar;

class Relay : public ::testing::Test {
 protected:
  Relay() : state_(std::make_shared<FakeCalendarStoreState>()), store_(calendar_store::fake_calendar_store(state_)) {}

  RelayReply answer(std::string_view command, std::string_view input = "") {
    return answer_relay(command, input, store_, calendar::tz::find_zone("Asia/Shanghai"));
  }

  std::shared_ptr<FakeCalendarStoreState> state_;
  calendar_store::CalendarStore store_;
};

TEST_F(Relay, OneLineOnOneStreamAndTheExitStatus) {
  RelayReply status = answer("status", "not json");
  EXPECT_EQ(status.status, 0);
  EXPECT_EQ(status.out, "{\"account\":null,\"authorized\":true,\"available\":true,\"denied\":false}\n");
  EXPECT_EQ(status.err, "");

  for (std::string_view command : {"", "Status", "reminders", "remindersXstatus"}) {
    RelayReply reply = answer(command, "{}");
    EXPECT_EQ(reply.status, 1) << command;
    EXPECT_EQ(reply.out, "") << command;
    EXPECT_EQ(reply.err, std::string(errors::kUnknownCommand) + std::string(command) + "\n");
  }
  // "reminders-" hands the empty operation to the reminders code, which
  // refuses it once the selection is checked.
  state_->reminder_lists = {StoreCalendar{"l", "List", std::nullopt, std::nullopt, true}};
  RelayReply reply = answer("reminders-", R"({"listIds":["l"]})");
  EXPECT_EQ(reply.status, 1);
  EXPECT_EQ(reply.err, std::string(calendar::reminders::errors::kUnknownOperation) + "\n");
  reply = answer("reminders-read", R"({"listIds":["l"]})");
  EXPECT_EQ(reply.status, 0);
  EXPECT_EQ(reply.out, "[]\n");
}

TEST_F(Relay, AMalformedRequestIsTheEmptyObject) {
  for (std::string_view input : {"", "   ", "{} trailing", "{\"calendarIds\":[\"a\"]", "\xff", "[1] [2]"}) {
    EXPECT_TRUE(read_request(input).is_object() && read_request(input).empty()) << input;
  }
  std::string deep(200, '[');
  deep += std::string(200, ']');
  EXPECT_TRUE(read_request(deep).is_object());
  EXPECT_EQ(read_request(" [1,{\"a\":2}]\n"), *parse_json("[1,{\"a\":2}]"));
  EXPECT_EQ(read_request(R"({"a":1,"a":2})"), *parse_json(R"({"a":2})"));
  // "events" with more after its object treats the request as {}: no calendars, an empty answer.
  state_->event_access = Access::denied;
  RelayReply events = answer("events", R"({"calendarIds":["a"],"start":"x"} more)");
  EXPECT_EQ(events.status, 0);
  EXPECT_EQ(events.out, "[]\n");
}

TEST_F(Relay, MembersAreWrittenInNameOrderAtEveryDepth) {
  Json value = *parse_json(R"({"b":1,"a":[{"z":true,"y":null}],"C":{"e":2,"d":3}})");
  EXPECT_EQ(sorted_json_text(value), R"({"C":{"d":3,"e":2},"a":[{"y":null,"z":true}],"b":1})");
}

TEST_F(Relay, StatusSaysWhetherTheStoreCanBeRead) {
  struct Case {
    Access access;
    const char* out;
  };
  for (const Case& c :
       {Case{Access::write_only, R"({"account":null,"authorized":false,"available":true,"denied":false})"},
        Case{Access::not_determined, R"({"account":null,"authorized":false,"available":true,"denied":false})"},
        Case{Access::restricted, R"({"account":null,"authorized":false,"available":true,"denied":true})"}}) {
    state_->event_access = c.access;
    EXPECT_EQ(answer("status").out, std::string(c.out) + "\n");
    EXPECT_EQ(answer("calendars").err, std::string(errors::kNoCalendarAccess) + "\n");
  }
  EXPECT_EQ(state_->access_requests, 0);
}

TEST_F(Relay, CalendarsSortedByTitleWithTheirColours) {
  state_->event_calendars = {
      {"w", "Work", Colour{1.0, 0.5, 0.0}, std::string("iCloud"), true},
      {"h2", "Home", std::nullopt, std::nullopt, false},
      {"h1", "Home", Colour{0.2, 2.0, -1.0}, std::string("Local"), false},
      {"a", "Ärzte", std::nullopt, std::nullopt, false},
  };
  RelayReply reply = answer("calendars");
  ASSERT_EQ(reply.status, 0) << reply.err;
  EXPECT_EQ(
      reply.out,
      R"([{"color":null,"id":"h2","primary":false,"source":null,"timeZone":null,"title":"Home","writable":false},)"
      R"({"color":"#33FF00","id":"h1","primary":false,"source":"Local","timeZone":null,"title":"Home","writable":false},)"
      R"({"color":"#FF8000","id":"w","primary":false,"source":"iCloud","timeZone":null,"title":"Work","writable":false},)"
      R"({"color":null,"id":"a","primary":false,"source":null,"timeZone":null,"title":"Ärzte","writable":false}])"
      "\n");
}

TEST_F(Relay, ConnectNamesTheAccountsOnce) {
  state_->event_calendars = {{"a", "A", std::nullopt, std::string("iCloud"), false},
                             {"b", "B", std::nullopt, std::string("iCloud"), false},
                             {"c", "C", std::nullopt, std::nullopt, false},
                             {"d", "D", std::nullopt, std::string("On This Computer"), false}};
  RelayReply reply = answer("connect");
  ASSERT_EQ(reply.status, 0);
  EXPECT_TRUE(reply.out.starts_with(R"({"account":"iCloud、On This Computer","calendars":[{"color":null,"id":"a")"))
      << reply.out;
  EXPECT_EQ(state_->access_requests, 1);

  state_->event_calendars = {{"c", "C", std::nullopt, std::nullopt, false}};
  EXPECT_TRUE(answer("connect").out.starts_with(R"({"account":"本机日历")"));
}

TEST_F(Relay, ARefusedConnectSaysWhy) {
  state_->access_reply = {false, std::nullopt};
  EXPECT_EQ(answer("connect").err, std::string(errors::kAccessRefused) + "\n");
  state_->access_reply = {false, std::string("Cannot reach the calendar service")};
  EXPECT_EQ(answer("connect").err, "Cannot reach the calendar service\n");
}

// Whatever a failure holds, standard error gets exactly one line.
TEST_F(Relay, EveryFailureIsOneLine) {
  const std::string unknown(errors::kUnknownCommand);
  RelayReply reply = answer("x\nsecond line");
  EXPECT_EQ(reply.status, 1);
  EXPECT_EQ(reply.err, unknown + "x second line\n");
  EXPECT_EQ(answer("\r\n\x1b[2J\tstatus\n").err, unknown + " [2J status\n");

  // The store's own message, as Evolution Data Server words some of them.
  state_->access_reply = {false, std::string("Cannot open calendar:\nThe backend\r\nexited\n")};
  reply = answer("connect");
  EXPECT_EQ(reply.status, 1);
  EXPECT_EQ(reply.out, "");
  EXPECT_EQ(reply.err, "Cannot open calendar: The backend exited\n");
}

TEST(FailureLine, FoldsEveryLineBreakAndControlCharacter) {
  using namespace std::string_view_literals;
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"plain text"sv, "plain text"sv},
      {""sv, ""sv},
      {"\n"sv, ""sv},
      {"two\nlines"sv, "two lines"sv},
      {"crlf\r\nand cr\ronly"sv, "crlf and cr only"sv},
      {"\n\nleading and trailing\n\n"sv, "leading and trailing"sv},
      {"tab\tand\vvertical\fform"sv, "tab and vertical form"sv},
      {"nul\0"
       "byte"sv,
       "nul byte"sv},
      {"del\x7f"sv, "del"sv},
      {"next\u0085line"sv, "next line"sv},               // NEL, a C1 control
      {"line\u2028sep\u2029para"sv, "line sep para"sv},  // Unicode separators
      {"  spaces stay  "sv, "  spaces stay  "sv},
      {"日历\n无法打开"sv, "日历 无法打开"sv},
      {"bad \xff byte"sv, "bad \uFFFD byte"sv},
      {"lone \xc2"sv, "lone \uFFFD"sv},
  };
  for (const auto& [text, line] : cases) EXPECT_EQ(failure_line(text), line) << text;
}

TEST(CalendarColour, RoundsHalvesUp) {
  EXPECT_EQ(calendar_color_hex({1.0, 0.5, 0.0}), "#FF8000");
  EXPECT_EQ(calendar_color_hex({0.001, 0.999, 127.0 / 255.0}), "#00FF7F");
}

}  // namespace
}  // namespace zarp::calrelay
