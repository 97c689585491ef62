// The CalDAV and iCloud commands against a real CalDAV server (Radicale):
// connect, status, calendar list, event windows in both forms, cached events,
// saves, occurrence deletes, the assistant's history and undo, reset and
// disconnect, each through the dispatcher.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "calendar_command_fixture.h"
#include "radicale_server.h"
#include "zarp/calendar/write_policy/write_confirmation.h"
#include "zarp/credentials/calendar_credentials.h"

namespace zarp::commands::testing {
namespace {

using calendar::testing::WriteRows;

// Drives the calendar commands end to end, with each fixture filling its own server before the
// test body starts. The CalDAV test logs in through the connect command, while the iCloud fixture
// stores a login and connection settings directly. Each test is one long sequence: later steps use
// the connection, cached rows and event ids left by earlier ones, so steps cannot be reordered
// freely. The fixture's resolved and rejected helpers check the outcome of each call and hand back
// its value or text. The events used here all fall inside the window from kStart to kEnd.
constexpr const char* kStart = "2026-03-01T00:00:00Z";
constexpr const char* kEnd = "2026-03-08T00:00:00Z";

// Each property line passed in must bring its own CRLF, the last one included, because END:VEVENT
// is appended directly after them.
std::string vevent(const std::string& lines) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Zarp tests//EN\r\nBEGIN:VEVENT\r\nDTSTAMP:20260101T000000Z\r\n" +
         lines + "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

std::vector<std::string> titles(const Json& events) {
  std::vector<std::string> out;
  // (start to the minute: offsets are written by the providers' own mappings)
  for (const Json& e : events)
    out.push_back(e["title"].get<std::string>() + " " + e["start"].get<std::string>().substr(0, 16));
  // Sorting frees the comparisons from the order of the answer, so expected lists must be written
  // in sorted order: "Gym ..." before "Standup ...".
  std::sort(out.begin(), out.end());
  return out;
}

class CaldavCommands : public CalendarCommands {
 protected:
  void SetUp() override {
    env.use_transport(server.ca_file().string());
    // The returned id is kept, since the window, cache and save arguments all have to name the
    // calendar by it.
    work = server.add_calendar("work", "Work", "#FF8800FF");
    server.put_resource("work", "standup.ics",
                        vevent("UID:standup\r\nDTSTART:20260302T090000Z\r\nDTEND:20260302T093000Z\r\n"
                               "SUMMARY:Standup\r\n"));
    // COUNT=2 from 5 March 18:00 gives occurrences on 5 and 6 March. With the single Standup that
    // makes the three events expected from this calendar.
    server.put_resource("work", "gym.ics",
                        vevent("UID:gym\r\nDTSTART:20260305T180000Z\r\nDTEND:20260305T190000Z\r\n"
                               "RRULE:FREQ=DAILY;COUNT=2\r\nSUMMARY:Gym\r\n"));
  }
  Json window(const std::vector<std::string>& ids, const std::string& account) {
    return Json{{"start", kStart}, {"end", kEnd}, {"calendarIds", ids}, {"expectedAccount", account}};
  }
  // The accounts value is left to the caller so that a matching account, a null account and no
  // record at all can be tried against the same cached rows.
  Json cached(const Json& accounts) {
    return resolved("cached_events", Json{{"start", "2026-03-01"},
                                          {"end", "2026-03-08"},
                                          {"appleIds", Json::array()},
                                          {"googleIds", Json::array()},
                                          {"accounts", accounts},
                                          {"caldavIds", {work}}});
  }

  // As a member of the derived fixture, the server is constructed after the harness and env,
  // before SetUp runs, and destroyed before them.
  calendar::testing::RadicaleServer server{"alice", "correct horse"};
  std::string work;
};

TEST_F(CaldavCommands, ConnectListReadCacheAndDisconnect) {
  // Only the fact of a refusal is checked, not its wording.
  EXPECT_EQ(
      rejected("caldav_connect", Json{{"serverUrl", server.url()}, {"username", "alice"}, {"password", "no"}}).empty(),
      false);
  EXPECT_EQ(resolved("caldav_status", Json::object())["connected"], false);  // a failed connect stores nothing

  const Json connection = resolved(
      "caldav_connect", Json{{"serverUrl", server.url()}, {"username", "alice"}, {"password", "correct horse"}});
  // The account is the user name joined to the server URL. Later calls pass this same string as
  // expectedAccount and as the cache's account key.
  const std::string account = "alice @ " + server.url();
  // Comparing dumps checks the order of keys as well as their values. The calendar was created
  // with "#FF8800FF" and is answered as "#FF8800", without the last two digits.
  EXPECT_EQ(connection.dump(), Json({{"account", account},
                                     {"calendars", Json::array({Json{{"id", work},
                                                                     {"title", "Work"},
                                                                     {"color", "#FF8800"},
                                                                     {"source", "CalDAV"},
                                                                     {"timeZone", nullptr},
                                                                     {"primary", false},
                                                                     {"writable", false}}})}})
                                   .dump());
  EXPECT_EQ(resolved("caldav_status", Json::object()).dump(), Json({{"connected", true}, {"account", account}}).dump());
  EXPECT_EQ(resolved("caldav_calendars", Json{{"expectedAccount", account}}), connection["calendars"]);
  // The CalDAV account form (with " @ ") is compared exactly.
  EXPECT_EQ(rejected("caldav_calendars", Json{{"expectedAccount", "ALICE @ " + server.url()}}),
            "日历账户已变化，请连接原账户后再写入或撤回。");

  // The series arrives expanded: one stored Gym resource yields two entries, one for each day.
  EXPECT_EQ(titles(resolved("caldav_events", window({work}, account))),
            (std::vector<std::string>{"Gym 2026-03-05T18:00", "Gym 2026-03-06T18:00", "Standup 2026-03-02T09:00"}));
  // An address below the same server where no calendar was created, so one of the two requested
  // reads must fail.
  const std::string gone = server.url() + "alice/gone/";
  const Json batch = resolved("caldav_events_batch", window({work, gone}, account));
  EXPECT_EQ(batch["events"].size(), 3u);
  // A partly failed batch still resolves: the calendar that was read is listed here and the other
  // one appears under failures with its own error text.
  EXPECT_EQ(batch["successfulCalendarIds"], Json::array({work}));
  ASSERT_EQ(batch["failures"].size(), 1u);
  EXPECT_EQ(batch["failures"][0]["calendarId"], gone);
  // The plain form answers the first failure's text alone.
  EXPECT_EQ(rejected("caldav_events", window({work, gone}, account)), batch["failures"][0]["error"]);

  // The window is in the cache, read under the account's key; without an account nothing is read.
  EXPECT_EQ(titles(cached(Json{{"caldav", account}})).size(), 3u);
  // Same window and calendar id as the line before; only the account record is missing, which
  // shows that the rows are chosen by account.
  EXPECT_EQ(cached(nullptr), Json::array());
  // The account is connected and the input is well formed, so the provider name alone causes this
  // refusal.
  EXPECT_EQ(rejected("calendar_save_event", Json{{"input",
                                                  {{"provider", "caldav"},
                                                   {"calendarId", work},
                                                   {"title", "New"},
                                                   {"start", "2026-03-02T11:00:00Z"},
                                                   {"end", "2026-03-02T12:00:00Z"},
                                                   {"allDay", false}}}}),
            "订阅日历仅供读取，不能修改日程");

  // From here on the login is gone: the status returns to its first form and a window read is
  // refused, although the same read succeeded earlier.
  EXPECT_EQ(resolved("caldav_disconnect", Json::object()), Json(nullptr));
  EXPECT_EQ(resolved("caldav_status", Json::object()).dump(), R"({"connected":false,"account":null})");
  EXPECT_FALSE(rejected("caldav_events", window({work}, account)).empty());
  // The cache keeps the rows; a window that names no account (as after a disconnect) shows none.
  EXPECT_EQ(titles(cached(Json{{"caldav", account}})).size(), 3u);
  // An account given as null behaves like a missing record, while the line above proves that the
  // rows are still there.
  EXPECT_EQ(cached(Json{{"caldav", nullptr}}), Json::array());
}

// iCloud over CalDAV: Radicale answers for an iCloud host (its certificate
// names the host, a connect-to entry sends the host there).
class IcloudCommands : public CalendarCommands {
 protected:
  // The same host name goes into the calendar URLs, the connect-to entry and the server's own
  // setup, so a change here reaches all three.
  static constexpr const char* kHost = "p01-caldav.icloud.com";
  static constexpr const char* kUser = "alice";
  static constexpr const char* kPassword = "abcd-efgh-ijkl-mnop";

  void SetUp() override {
    env.use_transport(server.ca_file().string(),
                      {std::string(kHost) + ":443:127.0.0.1:" + std::to_string(server.port())});
    server.add_calendar("work", "Work", "#FF8800FF");
    calendar = std::string("https://") + kHost + "/" + kUser + "/work/";
    server.add_calendar("plain", "Plain");
    plain = std::string("https://") + kHost + "/" + kUser + "/plain/";
    server.put_resource("plain", "lunch.ics",
                        vevent("UID:lunch\r\nDTSTART:20260304T120000Z\r\nDTEND:20260304T130000Z\r\nSUMMARY:Lunch\r\n"));
    // COUNT=3 puts occurrences on 2, 3 and 4 March at 09:00, which leaves neighbours on both sides
    // when the middle one is deleted.
    server.put_resource("work", "standup.ics",
                        vevent("UID:standup\r\nDTSTART:20260302T090000Z\r\nDTEND:20260302T093000Z\r\n"
                               "RRULE:FREQ=DAILY;COUNT=3\r\nSUMMARY:Standup\r\n"));
    // Storing the login directly stands in for apple_connect, so the test begins already
    // authorized.
    env.store("icloud", credentials::icloud_login_to_json(
                            {kUser, kPassword, std::string("https://") + kHost + "/" + kUser + "/"}));
    // Saves and deletes need stored connection settings; without them the write policy refuses.
    // The entry names the work calendar, the one this test writes to.
    Json settings = Json::object();
    settings["apple"] = WriteRows::provider_entry(kUser, calendar);
    rows.connections(settings);
  }
  // Gives the common fields alone. A test adds clientId when it creates an event, or eventId and
  // etag when it updates one.
  Json input(const std::string& title, const std::string& start, const std::string& end) {
    return Json{{"provider", "apple"}, {"calendarId", calendar}, {"title", title}, {"start", start},
                {"end", end},          {"allDay", false}};
  }
  // Reads the server's own file, so a check does not depend on the commands under test. A file
  // that cannot be opened yields an empty string, not an error.
  std::string stored(const std::string& file) {
    std::ifstream in(server.folder() / "collections" / "collection-root" / kUser / "work" / file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  Json window() {
    return Json{{"start", kStart}, {"end", kEnd}, {"calendarIds", {calendar}}, {"expectedAccount", kUser}};
  }

  calendar::testing::RadicaleServer server{kUser, kPassword, {kHost}};
  std::string calendar, plain;
};

TEST_F(IcloudCommands, SaveReadDeleteAnOccurrenceUndoResetAndDisconnect) {
  EXPECT_EQ(resolved("apple_status", Json::object()).dump(),
            R"({"available":true,"authorized":true,"denied":false,"account":"alice"})");
  EXPECT_EQ(resolved("apple_calendars", Json{{"expectedAccount", kUser}}).size(), 2u);

  // iCloud answers series expanded by the server; Radicale sends the rule
  // itself, which the iCloud reader refuses: the batch form keeps the other
  // calendar's events, the plain form answers the failure.
  const Json batch =
      resolved("apple_events_batch",
               Json{{"start", kStart}, {"end", kEnd}, {"calendarIds", {plain, calendar}}, {"expectedAccount", kUser}});
  // Lunch comes from the plain calendar; the Standup series is missing because its calendar failed
  // as a whole.
  EXPECT_EQ(titles(batch["events"]), std::vector<std::string>{"Lunch 2026-03-04T12:00"});
  EXPECT_EQ(batch["successfulCalendarIds"], Json::array({plain}));
  ASSERT_EQ(batch["failures"].size(), 1u);
  EXPECT_EQ(batch["failures"][0]["title"], "Work");
  // This window asks for the failing calendar alone, and the text must match the batch form's
  // error for it.
  EXPECT_EQ(rejected("apple_events", window()), batch["failures"][0]["error"]);

  // A save creates, a second save with the event id updates.
  Json focus = input("Focus", "2026-03-03T13:00:00Z", "2026-03-03T14:00:00Z");
  focus["clientId"] = "00000000000000000000000000000001";
  Json created = resolved("calendar_save_event", Json{{"input", focus}, {"expectedAccount", kUser}});
  ASSERT_TRUE(created.is_object());
  const std::string id = created["eventId"].get<std::string>();
  Json update = input("Focus (moved)", "2026-03-03T15:00:00Z", "2026-03-03T16:00:00Z");
  // The id and etag come from the answer to the create, so the update addresses that event in the
  // state just saved.
  update["eventId"] = id;
  update["etag"] = created["etag"];
  // A save answers one event, wrapped in an array here because titles expects a list.
  EXPECT_EQ(titles(Json::array({resolved("calendar_save_event", Json{{"input", update}})})),
            std::vector<std::string>{"Focus (moved) 2026-03-03T15:00"});
  // Reading back under the id from the create shows that the update changed the existing event and
  // kept its id.
  const Json read =
      resolved("calendar_get_event",
               Json{{"provider", "apple"}, {"calendarId", calendar}, {"eventId", id}, {"expectedAccount", kUser}});
  EXPECT_EQ(read["title"], "Focus (moved)");

  // One occurrence of the series: an EXDATE on the server.
  const Json occurrence{{"scope", "this"}, {"seriesId", "standup"}, {"originalStartTime", "2026-03-03T09:00:00Z"}};
  // The originalStartTime 2026-03-03T09:00:00Z picks the occurrence, and the stored exception has
  // the same instant in iCalendar form: 20260303T090000Z.
  EXPECT_EQ(
      resolved(
          "calendar_delete_event",
          Json{{"provider", "apple"}, {"calendarId", calendar}, {"eventId", "standup"}, {"recurrence", occurrence}}),
      Json(nullptr));
  EXPECT_NE(stored("standup.ics").find("EXDATE:20260303T090000Z"), std::string::npos) << stored("standup.ics");
  // This would also hold for an empty file, so it has meaning only together with the check before
  // it, which proves the file was read.
  EXPECT_EQ(stored("standup.ics").find("EXDATE:20260302T090000Z"), std::string::npos);

  // The whole event: gone, and a read answers null.
  EXPECT_EQ(resolved("calendar_delete_event", Json{{"provider", "apple"}, {"calendarId", calendar}, {"eventId", id}}),
            Json(nullptr));
  EXPECT_EQ(resolved("calendar_get_event", Json{{"provider", "apple"}, {"calendarId", calendar}, {"eventId", id}}),
            Json(nullptr));

  // An assistant's confirmed change: recorded, listed and undone.
  const std::string client_id = "0123456789abcdef0123456789abcdef";
  // These rows must exist before the save: block b1, proposal p1 in state "applying", and
  // operation op1 carrying audit id a1. The block's remoteCreateId equals the clientId sent below,
  // and zarpBlockId names the same block.
  rows.block("b1", "apple", calendar, Json{{"remoteCreateId", client_id}, {"remoteAccount", kUser}});
  rows.proposal("p1", "applying", dump_json(Json{{"apple", kUser}}), "{}");
  rows.applying("op1", "p1", {"a1"});
  Json ai = input("Suggested", "2026-03-04T13:00:00Z", "2026-03-04T14:00:00Z");
  ai["clientId"] = client_id;
  ai["zarpBlockId"] = "b1";
  Json saved = resolved("calendar_save_event", Json{{"input", ai}, {"auditId", "a1"}, {"expectedAccount", kUser}});
  EXPECT_EQ(saved["title"], "Suggested");
  Json changes = resolved("ai_calendar_changes", Json{{"auditId", "a1"}});
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0]["status"], "applied");
  EXPECT_EQ(changes[0]["provider"], "apple");
  EXPECT_EQ(resolved("ai_calendar_undo", Json{{"auditIds", {"a1"}}}), Json(nullptr));
  // Undo keeps the history entry and changes its status; the read that follows confirms that the
  // event itself is gone from the server.
  EXPECT_EQ(resolved("ai_calendar_changes", Json{{"auditId", "a1"}})[0]["status"], "undone");
  EXPECT_EQ(resolved("calendar_get_event",
                     Json{{"provider", "apple"}, {"calendarId", calendar}, {"eventId", saved["eventId"]}}),
            Json(nullptr));
  EXPECT_EQ(resolved("ai_calendar_undo", Json{{"auditIds", {"a1"}}}), Json(nullptr));  // nothing left

  // Reset: refused for another account, else the cached iCloud events go.
  Json kept = input("Kept", "2026-03-05T13:00:00Z", "2026-03-05T14:00:00Z");
  kept["clientId"] = "00000000000000000000000000000002";
  // The answer is not used; resolved itself reports a failure if the save is rejected.
  resolved("calendar_save_event", Json{{"input", kept}});
  // A lambda, so that each call reads the cache anew: before the reset, after the refused one and
  // after the accepted one.
  auto cached = [&] {
    return resolved("cached_events", Json{{"start", kStart},
                                          {"end", kEnd},
                                          {"appleIds", {calendar}},
                                          {"googleIds", Json::array()},
                                          {"accounts", {{"apple", "ALICE"}}}});
  };
  // Focus and Suggested were deleted before this, and Lunch belongs to a calendar that is not
  // asked for, so Kept is the only row left.
  EXPECT_EQ(titles(cached()), std::vector<std::string>{"Kept 2026-03-05T13:00"});  // the account in lower case
  EXPECT_EQ(rejected("apple_reset_local", Json{{"expectedAccount", "bob"}}),
            "日历账户已变化，请连接原账户后再写入或撤回。");
  // The refused reset must leave the cache as it was.
  EXPECT_EQ(cached().size(), 1u);
  EXPECT_EQ(resolved("apple_reset_local", Json{{"expectedAccount", kUser}}), Json(nullptr));
  EXPECT_EQ(cached(), Json::array());

  EXPECT_EQ(resolved("apple_disconnect", Json::object()), Json(nullptr));
  EXPECT_EQ(resolved("apple_status", Json::object())["authorized"], false);
  EXPECT_EQ(rejected("apple_events", window()), "还没有连接 iCloud");
}

}  // namespace
}  // namespace zarp::commands::testing
