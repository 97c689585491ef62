// What the calendar commands refuse before any job runs: argument errors
// (the first wrong argument in reading order), the read-only providers, the
// assistant's limits and the event checks; and who may call them at all.
#include <set>

#include "calendar_command_fixture.h"
#include "zarp/acl/authorize.h"
#include "zarp/acl/command_catalog.h"
#include "zarp/commands/calendar_commands.h"

namespace zarp::commands::testing {
namespace {

// Feeds the commands broken or borderline arguments and compares the exact answer, with no
// calendar server behind them. A table covers refusals made before a job exists, raw JSON text
// covers repeated keys, and further tests cover calls that pass the guards and are decided by the
// job. The last test compares the command catalog with the registries. The google input built here
// is valid as it stands, so a case normally alters just the parts it is about.
Json timed_input(const std::string& provider) {
  return Json{
      {"provider", provider},          {"calendarId", "work"}, {"title", "Focus"}, {"start", "2026-03-02T09:00:00Z"},
      {"end", "2026-03-02T10:00:00Z"}, {"allDay", false}};
}

// Works on its own copy, so the base input stays intact and calls can be nested to change several
// keys. A key that exists is replaced; a new one is added.
Json with(Json object, const std::string& key, Json value) {
  object[key] = std::move(value);
  return object;
}

// Differs from kFollowing in scope alone, so a pair of cases using them isolates the
// one-occurrence limit.
const Json kThisOccurrence{{"scope", "this"}, {"seriesId", "s1"}, {"originalStartTime", "2026-03-02T09:00:00Z"}};
const Json kFollowing{{"scope", "following"}, {"seriesId", "s1"}, {"originalStartTime", "2026-03-02T09:00:00Z"}};
// The structured form of a repeat rule. It reaches the branch of the repeat guard where the
// variant holds no text, which the plain "week" cases do not.
const Json kWeekly{{"frequency", "week"}, {"interval", 1}, {"weekdays", {1}}, {"end", {{"type", "never"}}}};

// Several cases contain two faults to pin the order of checks. With auditId 5 and expectedAccount
// 6 only auditId is reported, because it is read first. A "caldav" input with a blank title gets
// the read-only text, and a weekly rule with scope "following" under an audit id gets the repeat
// text.
TEST_F(CalendarCommands, ArgumentsAndGuardsRefuseBeforeAnyJob) {
  struct Case {
    const char* command;
    Json args;
    // The complete rejection text, compared for equality, so rewording a message or renaming an
    // argument breaks its cases.
    std::string text;
  } cases[] = {
      {"calendar_save_event", Json::object(),
       "invalid args `input` for command `calendar_save_event`: command calendar_save_event missing required key "
       "input"},
      {"calendar_save_event", Json{{"input", with(timed_input("google"), "allDay", nullptr)}},
       "invalid args `input` for command `calendar_save_event`: invalid type: null, expected a boolean"},
      {"calendar_save_event", Json{{"input", with(timed_input("google"), "repeat", 7)}},
       "invalid args `input` for command `calendar_save_event`: data did not match any variant of untagged enum "
       "RepeatRule"},
      {"calendar_save_event", Json{{"input", timed_input("google")}, {"auditId", 5}, {"expectedAccount", 6}},
       "invalid args `auditId` for command `calendar_save_event`: invalid type: integer `5`, expected a string"},
      {"calendar_save_event", Json{{"input", timed_input("google")}, {"expectedBlocks", "b1"}},
       "invalid args `expectedBlocks` for command `calendar_save_event`: invalid type: string \"b1\", expected a "
       "sequence"},
      // Read-only providers are refused before the input's own checks, by exact name.
      {"calendar_save_event", Json{{"input", with(timed_input("caldav"), "title", " ")}},
       "订阅日历仅供读取，不能修改日程"},
      {"calendar_save_event", Json{{"input", timed_input("dida")}}, "订阅日历仅供读取，不能修改日程"},
      {"calendar_save_event", Json{{"input", with(timed_input("google"), "title", "  ")}}, "请填写标题并选择日历"},
      {"calendar_save_event", Json{{"input", with(timed_input("google"), "end", "2026-03-02T09:00:00Z")}},
       "日程的结束时间必须晚于开始时间"},
      {"calendar_save_event",
       Json{{"input", with(with(timed_input("google"), "repeat", "week"), "recurrence", kThisOccurrence)}},
       "修改重复规则请选择整个系列或此次及以后"},
      // The assistant's limits: repeat first, then the scope; an empty audit id counts as given.
      {"calendar_save_event", Json{{"input", with(timed_input("google"), "repeat", "week")}, {"auditId", ""}},
       "AI 操作目前不支持修改重复规则，请在日程编辑器中操作"},
      {"calendar_save_event",
       Json{{"input",
             with(with(with(timed_input("google"), "eventId", "s1_1"), "repeat", kWeekly), "recurrence", kFollowing)},
            {"auditId", "a1"}},
       "AI 操作目前不支持修改重复规则，请在日程编辑器中操作"},
      {"calendar_save_event",
       Json{{"input", with(with(timed_input("google"), "eventId", "s1_1"), "recurrence", kFollowing)},
            {"auditId", "a1"}},
       "AI 操作目前只支持修改周期活动的这一次，以便安全撤回"},
      {"calendar_delete_event",
       Json{{"provider", "google"},
            {"calendarId", "work"},
            {"eventId", "s1_1"},
            {"recurrence", kFollowing},
            {"auditId", "a1"}},
       "AI 操作目前只支持删除周期活动的这一次，以便安全撤回"},
      {"calendar_delete_event", Json{{"provider", "caldav"}, {"calendarId", "c"}, {"eventId", "e"}},
       "订阅日历仅供读取，不能修改日程"},
      {"calendar_delete_event", Json{{"provider", "google"}, {"eventId", "e"}},
       "invalid args `calendarId` for command `calendar_delete_event`: command calendar_delete_event missing "
       "required key calendarId"},
      {"calendar_get_event", Json{{"provider", "google"}, {"calendarId", "work"}, {"eventId", 1}},
       "invalid args `eventId` for command `calendar_get_event`: invalid type: integer `1`, expected a string"},
      // Window commands: the first wrong argument in reading order only.
      {"google_events", Json{{"start", 1}, {"end", 2}},
       "invalid args `start` for command `google_events`: invalid type: integer `1`, expected a string"},
      {"caldav_events_batch", Json{{"start", "a"}, {"end", "b"}, {"calendarIds", nullptr}},
       "invalid args `calendarIds` for command `caldav_events_batch`: invalid type: null, expected a sequence"},
      {"apple_events", Json{{"start", "a"}, {"end", "b"}, {"calendarIds", Json::array({"x", 1})}},
       "invalid args `calendarIds` for command `apple_events`: invalid type: integer `1`, expected a string"},
      {"outlook_events", Json{{"start", "a"}, {"end", "b"}, {"calendarIds", "x"}},
       "invalid args `calendarIds` for command `outlook_events`: invalid type: string \"x\", expected a sequence"},
      {"google_calendars", Json{{"expectedAccount", false}},
       "invalid args `expectedAccount` for command `google_calendars`: invalid type: boolean `false`, expected a "
       "string"},
      {"apple_connect", Json{{"appleId", "a@b.c"}},
       "invalid args `appPassword` for command `apple_connect`: command apple_connect missing required key "
       "appPassword"},
      {"google_connect", Json{{"onProgress", "__CHANNEL__:7"}},
       "invalid args `onProgress` for command `google_connect`: invalid value: string \"__CHANNEL__:7\", expected a "
       "channel"},
      {"ai_calendar_undo", Json{{"auditIds", "a1"}},
       "invalid args `auditIds` for command `ai_calendar_undo`: invalid type: string \"a1\", expected a sequence"},
      {"ai_calendar_changes", Json::array(),
       "invalid args `auditId` for command `ai_calendar_changes`: command ai_calendar_changes missing required key "
       "auditId"},
      {"cached_events", Json{{"start", "2026-03-01"}, {"end", "2026-03-02"}, {"appleIds", Json::array()}},
       "invalid args `googleIds` for command `cached_events`: command cached_events missing required key googleIds"},
      {"cached_events",
       Json{{"start", "2026-03-01"},
            {"end", "2026-03-02"},
            {"appleIds", Json::array()},
            {"googleIds", Json::array()},
            {"accounts", "me"}},
       "invalid args `accounts` for command `cached_events`: invalid type: string \"me\", expected struct "
       "CachedEventAccounts"},
  };
  // A mismatch does not stop the loop; the command and its arguments are printed so that the
  // failing row can be found in the table.
  for (const Case& c : cases) EXPECT_EQ(rejected(c.command, c.args), c.text) << c.command << " " << c.args.dump();
}

// The bodies are sent as raw text because a Json object holds one value per key: the repetition
// would be lost before the command could see it.
TEST_F(CalendarCommands, RecordArgumentsRefuseAKeyGivenTwice) {
  // The message names the inner key `google`, while the argument it is reported under is the outer
  // `accounts`.
  EXPECT_EQ(rejected_text("cached_events", R"({"start":"2026-03-01","end":"2026-03-02","appleIds":[],"googleIds":[],
                                              "accounts":{"google":"a","google":"b"}})"),
            "invalid args `accounts` for command `cached_events`: duplicate field `google`");
  // The other fields form a valid event, which leaves the second title as the only reason for the
  // refusal.
  EXPECT_EQ(rejected_text("calendar_save_event",
                          R"({"input":{"provider":"google","calendarId":"w","title":"T","title":"U",
                              "start":"2026-03-02T09:00:00Z","end":"2026-03-02T10:00:00Z","allDay":false}})"),
            "invalid args `input` for command `calendar_save_event`: duplicate field `title`");
}

// The guards let through what the job decides: a provider spelt in other
// letters, an assistant's change of one occurrence, and cached reads.
TEST_F(CalendarCommands, WhatTheGuardsPassReachesTheJob) {
  // (No calendar connection settings are stored here: the write policy refuses.)
  EXPECT_EQ(rejected("calendar_save_event", Json{{"input", timed_input("CalDAV")}}), "还没有保存日历连接设置");
  // The empty audit id counts as given, but scope "this" is within the assistant's limit, so the
  // guard lets the call through. The refusal comes from the job, which finds no confirmed record
  // for that audit id.
  EXPECT_EQ(rejected("calendar_delete_event", Json{{"provider", "google"},
                                                   {"calendarId", "work"},
                                                   {"eventId", "e"},
                                                   {"recurrence", kThisOccurrence},
                                                   {"auditId", ""}}),
            "AI 写入没有已确认的操作记录");
  // Reading has no provider guard, so "caldav" gets as far as the job and is answered with a text
  // of its own, not the read-only one used for saves and deletes.
  EXPECT_EQ(rejected("calendar_get_event", Json{{"provider", "caldav"}, {"calendarId", "c"}, {"eventId", "e"}}),
            "不支持的日历来源");
  // An audit id without any record is not an error; the list is simply empty.
  EXPECT_EQ(resolved("ai_calendar_changes", Json{{"auditId", "nothing-here"}}), Json::array());
  // Leaves out accounts and caldavIds, which shows that both are optional, and an empty cache
  // answers an empty list.
  EXPECT_EQ(
      resolved("cached_events",
               Json{{"start", "2026-03-01"}, {"end", "2026-03-02"}, {"appleIds", {"c"}}, {"googleIds", Json::array()}}),
      Json::array());
  // The month "3" lacks its leading zero. It is still a string, so argument reading accepts it,
  // and the refusal has no "invalid args" prefix.
  EXPECT_EQ(rejected("cached_events",
                     Json{{"start", "2026-3-01"}, {"end", "2026-03-02"}, {"appleIds", {"c"}}, {"googleIds", {"c"}}}),
            "无法读取本地日程范围");
}

// Comparing dumps fixes the key order of each record too. The records are not uniform: Google and
// Outlook answer an email, CalDAV and Dida an account, and Apple says authorized where the others
// say connected.
TEST_F(CalendarCommands, StatusesAnswerTheNotConnectedRecords) {
  EXPECT_EQ(resolved("google_status", Json::object()).dump(),
            R"({"connected":false,"email":null,"hasClient":false,"canWrite":false})");
  // Outlook reports hasClient true with nothing stored, whereas Google reports false in the same
  // state.
  EXPECT_EQ(resolved("outlook_status", Json::object()).dump(),
            R"({"connected":false,"email":null,"hasClient":true,"canWrite":false})");
  EXPECT_EQ(resolved("apple_status", Json::object()).dump(),
            R"({"available":true,"authorized":false,"denied":false,"account":null})");
  EXPECT_EQ(resolved("caldav_status", Json::object()).dump(), R"({"connected":false,"account":null})");
  EXPECT_EQ(resolved("dida_status", Json::object()).dump(), R"({"connected":false,"account":null})");
  // Stored after the first dida_status call on purpose: from here on that command rejects.
  // Unreadable stored data is an error, not the same as being disconnected.
  env.store("dida-calendar", "not a subscription");
  EXPECT_EQ(rejected("dida_status", Json::object()), "保存的滴答清单订阅无效，请重新连接");
  // The arguments are valid and one calendar is requested, so the missing connection is what
  // refuses. The call after it differs in its empty calendar list and resolves.
  EXPECT_EQ(
      rejected("google_events",
               Json{{"start", "2026-03-01T00:00:00Z"}, {"end", "2026-03-08T00:00:00Z"}, {"calendarIds", {"work"}}}),
      "还没有连接 Google 日历");
  // An empty list reads nothing, connected or not.
  EXPECT_EQ(
      resolved("google_events_batch",
               Json{{"start", "2026-03-01T00:00:00Z"}, {"end", "2026-03-08T00:00:00Z"}, {"calendarIds", Json::array()}})
          .dump(),
      R"({"events":[],"successfulCalendarIds":[],"failures":[]})");
}

// Every command of the calendar command layer, as the catalog lists them, is
// registered with the catalog's kind and granted to the main window only; and
// nothing the calendar registers is missing from that list.
TEST_F(CalendarCommands, TheCalendarCommandsAreGrantedToTheMainWindowOnly) {
  // Has to equal the owner number the catalog uses; with a wrong value the set below would hold
  // other commands or none.
  constexpr int kCalendarCommandLayer = 7;  // the catalog's owner of the calendar and task-request commands
  std::set<std::string> names;
  for (const acl::CommandInfo& info : acl::command_catalog())
    if (info.owner == kCalendarCommandLayer) names.emplace(info.name);
  // A sample of names that must be present. Without it an empty set would let the loop over the
  // catalog's names pass without checking anything.
  for (const char* expected :
       {"calendar_save_event", "tasks_request", "reminders_request", "open_external", "ai_schedules", "cached_events"})
    EXPECT_TRUE(names.contains(expected)) << expected;

  // A fresh registry holding the calendar registrations alone, so that each name in it can be
  // required to appear in the catalog's list. The harness registry serves the opposite direction
  // further down.
  dispatch::CommandRegistry calendar_only;
  register_calendar_commands(calendar_only);
  for (const auto& [name, command] : calendar_only.all()) EXPECT_TRUE(names.contains(name)) << name;

  for (const std::string& name : names) {
    // The names were collected from the catalog itself, so this lookup is expected to find its
    // entry.
    const acl::CommandInfo* info = acl::find_command(name);
    const dispatch::Command* command = harness.registry.find(name);
    // ASSERT and not EXPECT, because the pointer is dereferenced a few lines later; a missing
    // command ends the test here.
    ASSERT_NE(command, nullptr) << name;
    // Any catalog kind other than async is expected to be registered as main_thread, the way
    // open_external is.
    const bool async = info->kind == acl::ExecutionKind::async;
    EXPECT_EQ(command->kind, async ? dispatch::Kind::async : dispatch::Kind::main_thread) << name;
    // A command may carry either form of handler; one registered with neither could not run.
    EXPECT_TRUE(command->job || command->body) << name;
    // No value means the call is allowed. A refusal carries its text, as the same request from the
    // "tray" window shows for the very same command and origin.
    EXPECT_EQ(acl::authorize(name, "main", "main", acl::OriginKind::app, "zarp://localhost"), std::nullopt) << name;
    EXPECT_EQ(acl::authorize(name, "tray", "tray", acl::OriginKind::app, "zarp://localhost"),
              "Command " + name + " not allowed by ACL");
  }
}

}  // namespace
}  // namespace zarp::commands::testing
