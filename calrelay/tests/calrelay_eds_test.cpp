// calrelay as a separate process against the real Evolution Data Server of
// a private session: calendars and an event window set up through EDS,
// and a reminder with repeat rules written, read back across a restart of
// the services, and deleted.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "eds_test_session.h"
#include "zarp/base/child_process.h"
#include "zarp/base/json.h"
#include "zarp/calendar/bridge/bridge_launcher.h"
#include "zarp/calendar/reminders/reminder_recurrence.h"
#include "zarp/calendar/reminders/reminders_request.h"
#include "zarp/checkout/paths.h"

namespace zarp::calrelay {
namespace {

namespace stdfs = std::filesystem;
using calendar_store::testing::EdsSetup;
using calendar_store::testing::SourceKind;

const std::string kCalrelay = zarp::checkout::build_path(CALRELAY_PATH).string();

// A status of -1 means there is no exit code: the program could not be started, its output could
// not be collected, or it ended without one.
struct ProgramRun {
  int status = -1;
  std::string out;
  std::string err;
};

ProgramRun run_program(const std::string& program, const std::vector<std::string>& args, const std::string& input) {
  auto child = ChildProcess::start(program, args);
  if (!child.ok()) return ProgramRun{-1, "", child.error()};
  // calrelay reads its input to the end before it answers, so the pipe has to be closed even when
  // `input` is empty; otherwise the child would go on waiting for more.
  EXPECT_TRUE(child->write_input_and_close(input).ok());
  auto output = child->finish();
  if (!output.ok()) return ProgramRun{-1, "", output.error()};
  return ProgramRun{output->exit_code.value_or(-1), output->out, output->err};
}

ProgramRun calrelay(const std::string& command, const std::string& input = "") {
  return run_program(kCalrelay, {command}, input);
}

// The answer of a run that must succeed: exactly one line on standard output.
Json answer(const std::string& command, const std::string& input = "") {
  ProgramRun run = calrelay(command, input);
  // These are EXPECT checks because ASSERT needs a function that returns void; after a parse
  // failure the caller gets a default Json.
  EXPECT_EQ(run.status, 0) << command << ": " << run.err;
  EXPECT_EQ(run.err, "") << command;
  EXPECT_TRUE(run.out.ends_with("\n") && run.out.find('\n') == run.out.size() - 1) << run.out;
  Result<Json> value = parse_json(run.out);
  EXPECT_TRUE(value.ok()) << run.out;
  return value.ok() ? *value : Json();
}

// `times` and `extra` go in unchanged ahead of END:VEVENT, so each must consist of whole iCalendar
// lines that end in CRLF.
std::string vevent(const std::string& uid, const std::string& summary, const std::string& times,
                   const std::string& extra = "") {
  return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20250101T000000Z\r\nSUMMARY:" + summary + "\r\n" + times + extra +
         "END:VEVENT\r\n";
}

// The first match wins, and an item without the key compares as null and is passed over. The
// pointer refers into `list`, which must outlive it.
const Json* find_by(const Json& list, const char* key, const std::string& value) {
  for (const Json& item : list) {
    if (item.value(key, Json()) == value) return &item;
  }
  return nullptr;
}

TEST(CalrelayOverEds, ListsCalendarsAndReadsAnEventWindowWithARecurringEvent) {
  EdsSetup eds;
  std::string work = eds.add_source("Work", "#3465a4", SourceKind::calendar);
  // The rule yields four standups, on 3, 10, 17 and 24 March. The holiday covers 10 and 11 March,
  // since an all-day DTEND names the day after the last. The April event lies outside the window
  // asked for below.
  eds.add_components(
      work, SourceKind::calendar,
      {vevent("weekly-standup", "Standup",
              "DTSTART;TZID=Europe/Berlin:20250303T093000\r\nDTEND;TZID=Europe/Berlin:20250303T100000\r\n",
              "RRULE:FREQ=WEEKLY;COUNT=4\r\nLOCATION:https://meet.google.com/abc-defg-hij\r\n"),
       vevent("holiday", "Holiday", "DTSTART;VALUE=DATE:20250310\r\nDTEND;VALUE=DATE:20250312\r\n"),
       vevent("april", "Later", "DTSTART:20250415T010000Z\r\nDTEND:20250415T020000Z\r\n")});
  eds.add_components("system-calendar", SourceKind::calendar,
                     {vevent("personal-1", "Dentist", "DTSTART:20250305T020000Z\r\nDTEND:20250305T030000Z\r\n")});

  Json calendars = answer("calendars");
  ASSERT_TRUE(calendars.is_array());
  std::vector<std::string> titles;
  for (const Json& c : calendars) titles.push_back(c["title"]);
  EXPECT_TRUE(std::is_sorted(titles.begin(), titles.end()));
  const Json* listed = find_by(calendars, "id", work);
  ASSERT_NE(listed, nullptr);
  // Compared as text to pin the member names and their order as well. The colour comes back in
  // upper case, and timeZone, primary and writable have the values list_event_calendars leaves
  // untouched.
  EXPECT_EQ(dump_json(*listed), R"({"color":"#3465A4","id":")" + work +
                                    R"(","primary":false,"source":"On This Computer","timeZone":null,"title":"Work",)"
                                    R"("writable":false})");
  ASSERT_NE(find_by(calendars, "id", "system-calendar"), nullptr);

  Json events = answer("events", R"({"calendarIds":[")" + work +
                                     R"("],"start":"2025-03-01T00:00:00+08:00","end":"2025-04-01T00:00:00+08:00"})");
  // Four standups and the holiday: the April event is too late, and the dentist's calendar was not
  // asked for.
  ASSERT_EQ(events.size(), 5u) << events.dump();
  std::vector<std::string> standups;
  for (const Json& e : events) {
    if (e["eventId"] == "weekly-standup") standups.push_back(e["start"]);
  }
  // 09:30 in Berlin is 16:30 in Shanghai, the session's zone.
  EXPECT_EQ(standups, (std::vector<std::string>{"2025-03-03T16:30:00+08:00", "2025-03-10T16:30:00+08:00",
                                                "2025-03-17T16:30:00+08:00", "2025-03-24T16:30:00+08:00"}));
  // The id is "apple:", the event's id, ":" and the start of the one occurrence, so a single
  // standup can be picked out.
  const Json* first = find_by(events, "id", "apple:weekly-standup:2025-03-03T16:30:00+08:00");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ((*first)["end"], "2025-03-03T17:00:00+08:00");
  EXPECT_EQ((*first)["timeZone"], "Europe/Berlin");
  EXPECT_EQ((*first)["repeatReadOnly"], true);
  EXPECT_EQ((*first)["link"], "https://meet.google.com/abc-defg-hij");
  EXPECT_EQ((*first)["color"], "#3465A4");
  EXPECT_EQ((*first)["calendarTitle"], "Work");
  const Json* holiday = find_by(events, "eventId", "holiday");
  ASSERT_NE(holiday, nullptr);
  EXPECT_EQ((*holiday)["start"], "2025-03-10");
  EXPECT_EQ((*holiday)["end"], "2025-03-11") << "the last day, as the platform calendars give it";
  EXPECT_EQ((*holiday)["allDay"], true);
  EXPECT_TRUE((*holiday)["timeZone"].is_null());
  EXPECT_FALSE(holiday->contains("repeatReadOnly"));

  // Both calendars are asked for, but 5 March in UTC lies between the standups of the 3rd and the
  // 10th, so only the dentist at 02:00Z is left and must carry the title of its own calendar.
  Json both = answer("events", R"({"calendarIds":["system-calendar",")" + work +
                                   R"("],"start":"2025-03-05T00:00:00Z","end":"2025-03-06T00:00:00Z"})");
  ASSERT_EQ(both.size(), 1u);
  EXPECT_EQ(both[0]["title"], "Dentist");
  EXPECT_EQ(both[0]["calendarTitle"], "Personal");
}

// LIST is a placeholder that with_list fills in. The due time is 01:30Z, so remindAt lies half an
// hour before it. The two rules differ in the kind of day list and in the kind of end, a count and
// an instant.
constexpr const char* kSaveRequest = R"({"listIds":["LIST"],"listId":"LIST","clientId":"task-42",
  "title":"Water the plants","notes":"balcony first","due":"2026-03-02T09:30:00+08:00","priority":5,
  "remindAt":"2026-03-02T01:00:00Z","completed":false,
  "recurrenceRules":[{"frequency":"weekly","interval":2,"daysOfWeek":[{"day":2,"week":0},{"day":5,"week":0}],
                      "end":{"count":6}},
                     {"frequency":"monthly","interval":1,"daysOfMonth":[-1],"end":{"until":"2026-12-31T16:00:00Z"}}]})";

std::string with_list(std::string text, const std::string& list) {
  // Each pass searches from the beginning again, so the loop ends only if `list` does not itself
  // contain "LIST". The match is case-sensitive and leaves the names listIds and listId alone.
  for (size_t at; (at = text.find("LIST")) != std::string::npos;) text.replace(at, 4, list);
  return text;
}

// One reminder is saved, read, read again after a restart, changed and deleted. The answer to the
// first save is the record that the later reads and the change are compared with.
TEST(CalrelayOverEds, WritesReadsAndDeletesAReminderWithRepeatRulesAcrossARestart) {
  std::string list;
  {
    EdsSetup eds;
    list = eds.add_source("Errands", "#73d216", SourceKind::task_list);
  }
  Json connected = answer("reminders-connect");
  const Json* entry = find_by(connected["lists"], "id", list);
  ASSERT_NE(entry, nullptr) << connected.dump();
  EXPECT_EQ(dump_json(*entry),
            R"({"id":")" + list + R"(","source":"On This Computer","title":"Errands","writable":true})");

  Json saved = answer("reminders-save", with_list(kSaveRequest, list));
  ASSERT_TRUE(saved.is_object());
  EXPECT_EQ(saved["title"], "Water the plants");
  EXPECT_EQ(saved["notes"], "balcony first");
  EXPECT_EQ(saved["due"], "2026-03-02T09:30:00+08:00");
  EXPECT_EQ(saved["priority"], 5);
  // The instant comes back with a numeric offset: the "Z" of the request becomes "+00:00", here
  // and in the second rule's "until" below.
  EXPECT_EQ(saved["remindAt"], "2026-03-02T01:00:00+00:00");
  EXPECT_EQ(saved["clientId"], "task-42");
  EXPECT_EQ(saved["listId"], list);
  EXPECT_EQ(
      dump_json(saved["recurrenceRules"]),
      R"([{"daysOfWeek":[{"day":2,"week":0},{"day":5,"week":0}],"end":{"count":6},"frequency":"weekly","interval":2},)"
      R"({"daysOfMonth":[-1],"end":{"until":"2026-12-31T16:00:00+00:00"},"frequency":"monthly","interval":1}])");

  std::string read_request = R"({"listIds":[")" + list + R"("]})";
  Json read = answer("reminders-read", read_request);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0], saved);

  // The registry and the calendar factory with its backend at least.
  EXPECT_GE(calendar_store::testing::restart_eds_services(), 2u);
  // After the restart the record cannot come from the old processes' memory, so an equal answer
  // shows that it was stored.
  Json after_restart = answer("reminders-read", read_request);
  ASSERT_EQ(after_restart.size(), 1u);
  EXPECT_EQ(after_restart[0], saved);
  std::ifstream file(calendar_store::testing::session_data_home() / "evolution" / "tasks" / list / "tasks.ics");
  std::stringstream on_disk;
  on_disk << file.rdbuf();
  EXPECT_NE(on_disk.str().find("FREQ=WEEKLY"), std::string::npos) << on_disk.str();

  // Only the end of the first rule changes: the rest stays as the store holds it.
  std::string id = saved["id"];
  // A full save request again, now with the reminder's id and its earlier record in
  // previousFields. The first rule's count goes from 6 to 8, the second rule must come back equal,
  // and the id must stay the same, as for an update in place.
  Json change = *parse_json(with_list(kSaveRequest, list));
  change["id"] = id;
  change["previousFields"] = saved;
  change["recurrenceRules"][0]["end"] = Json{{"count", 8}};
  change["recurrenceRules"][0]["daysOfWeek"] = saved["recurrenceRules"][0]["daysOfWeek"];
  Json changed = answer("reminders-save", dump_json(change));
  EXPECT_EQ(changed["recurrenceRules"][0]["end"]["count"], 8);
  EXPECT_EQ(changed["recurrenceRules"][1], saved["recurrenceRules"][1]);
  EXPECT_EQ(changed["id"], id);

  Json deleted = answer("reminders-delete", R"({"listIds":[")" + list + R"("],"id":")" + id + R"("})");
  EXPECT_TRUE(deleted.is_null());
  EXPECT_EQ(answer("reminders-read", read_request), Json::array());
}

TEST(CalrelayOverEds, AMalformedRequestIsOneLineOnStandardErrorWithStatusOne) {
  struct Case {
    std::string command;
    std::string input;
    std::string err;
  };
  // The first case needs a calendar that exists, because read_event_window answers an empty array
  // for unknown ids before it parses the dates. "calendar" fails because command names are matched
  // whole and only "calendars" is known.
  const Case cases[] = {
      {"events", R"({"calendarIds":["system-calendar"],"start":"2025-03-01","end":"2025-04-01T00:00:00Z"})",
       "无法解析日期 2025-03-01\n"},
      {"reminders-save",
       R"({"listIds":["system-task-list"],"listId":"system-task-list","title":"x","due":"2026-03-01",
           "recurrenceRules":[{"frequency":"weekly"}]})",
       std::string(calendar::reminders::errors::kRulesUnreadable) + "\n"},
      {"reminders-save", R"({"listIds":["system-task-list"],"listId":"system-task-list","title":"x","tags":[]})",
       std::string(calendar::reminders::errors::kUnsupportedWrite) + "\n"},
      {"calendar", "{}", "未知的日历命令：calendar\n"},
  };
  for (const Case& c : cases) {
    ProgramRun run = calrelay(c.command, c.input);
    EXPECT_EQ(run.status, 1) << c.command;
    EXPECT_EQ(run.out, "") << c.command;
    EXPECT_EQ(run.err, c.err) << c.command;
  }
  // The libraries' own messages never reach the streams.
  ProgramRun chatty = run_program("/usr/bin/env", {"G_MESSAGES_DEBUG=all", kCalrelay, "reminders-read"},
                                  R"({"listIds":["system-task-list"]})");
  // G_MESSAGES_DEBUG=all makes GLib write its debug messages, which must not mix with the answer
  // or the failure line; env sets it for this child alone.
  EXPECT_EQ(chatty.status, 0);
  EXPECT_EQ(chatty.out, "[]\n");
  EXPECT_EQ(chatty.err, "");
  // Input that is no JSON is no failure by itself: "status" never reads it.
  EXPECT_EQ(dump_json(answer("status", "{not json")),
            R"({"account":null,"authorized":true,"available":true,"denied":false})");
}

TEST(CalrelayOverEds, WithoutTheServiceAccessReadsAsRestricted) {
  // A bus address with no socket behind it, given through env so that only the child loses the
  // service while this process keeps its session.
  std::string nobus = "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (stdfs::temp_directory_path() / "no-such-bus").string();
  ProgramRun status = run_program("/usr/bin/env", {nobus, kCalrelay, "status"}, "");
  EXPECT_EQ(status.status, 0);
  // Asking for the status is no failure even then: restricted access shows as denied, while
  // `available` is fixed at true.
  EXPECT_EQ(status.out, "{\"account\":null,\"authorized\":false,\"available\":true,\"denied\":true}\n");
  ProgramRun calendars = run_program("/usr/bin/env", {nobus, kCalrelay, "calendars"}, "");
  EXPECT_EQ(calendars.err, "连不上 Apple 日历（Evolution 数据服务器）\n");
  ProgramRun read = run_program("/usr/bin/env", {nobus, kCalrelay, "reminders-read"}, R"({"listIds":["x"]})");
  EXPECT_EQ(read.err, std::string(calendar::reminders::errors::kNoAccess) + "\n");
  // "connect" asks, and the answer is the service's own reason.
  ProgramRun connect = run_program("/usr/bin/env", {nobus, kCalrelay, "reminders-connect"}, "");
  EXPECT_EQ(connect.status, 1);
  // The wording of the reason is not fixed, so only its form is checked: more than the bare line
  // feed, and that line feed at the very end.
  EXPECT_GT(connect.err.size(), 1u);
  EXPECT_EQ(connect.err.find('\n'), connect.err.size() - 1);
}

TEST(CalrelayOverEds, TheLauncherInstallsTheBuiltBridgeAndRunsIt) {
  stdfs::path data = calendar_store::testing::session_data_home();
  calendar::bridge::BridgeSetup setup;
  setup.executable = stdfs::path(kCalrelay).parent_path() / "zarp-calendar";
  setup.data_base = data;
  setup.app_identifier = "app.zarp.test";
  Result<Json> status = calendar::bridge::run_reminders_bridge(setup, "status", Json::object());
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ((*status)["authorized"], true);
  EXPECT_EQ((*status)["capabilities"]["recurrence"], true);
  EXPECT_TRUE(stdfs::exists(calendar::bridge::installed_bridge_path(data, "app.zarp.test")));
  // An empty choice of lists is an error with its own text here, unlike an empty calendarIds in
  // "events", which gives an empty array.
  Result<Json> refused = calendar::bridge::run_reminders_bridge(setup, "read", Json{{"listIds", Json::array()}});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), calendar::reminders::errors::kChooseList);
}

}  // namespace
}  // namespace zarp::calrelay

// The tests rely on the private session for the system-calendar and system-task-list sources and
// for the Shanghai zone, so they need this entry instead of gtest's stock main.
int main(int argc, char** argv) { return zarp::calendar_store::testing::run_tests_in_private_eds_session(argc, argv); }
