// Permission states and requests over stand-in sources: each source's
// answers mapped to the state words, the request's choice between answering,
// prompting and guiding, and the once-a-run location prompt.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "zarp/services/permission_state.h"

namespace zarp::services {
namespace {

// Sources whose answers a test sets as fields before making the request. The lambdas hold `this`,
// so the object must stay in place and outlive the PermissionSources it hands out.
struct StandIns {
  Result<Json> reminders_status = Json{{"available", true}, {"authorized", true}};
  Result<Json> reminders_after_connect = Json{{"authorized", true}};
  Result<std::string> notification_word = std::string("authorized");
  Result<std::string> notification_asked = std::string("authorized");
  std::map<std::string, std::int32_t> native;
  Result<std::int32_t> prompt_answer = 1;
  Status guide_posted = ok();
  std::vector<std::string> calls;
  // Set by "connect"; from then on a status read answers `reminders_after_connect`, even though
  // the connect itself reports a failure.
  bool connected = false;

  PermissionSources sources() {
    return {[this](std::string_view action) -> Result<Json> {
              calls.push_back("reminders:" + std::string(action));
              if (action == "connect") {
                connected = true;
                return fail("bridge failed");  // a failed connect is ignored
              }
              return connected ? reminders_after_connect : reminders_status;
            },
            [this](bool ask) {
              calls.push_back(ask ? "notifications:ask" : "notifications:read");
              return ask ? notification_asked : notification_word;
            },
            [this](const std::string& kind) {
              auto found = native.find(kind);
              // A kind the test did not set answers 3, which maps to "unknown". This read is not
              // noted in `calls`, so the expected lists never show it.
              return found == native.end() ? 3 : found->second;
            },
            [this](const std::string& kind) {
              calls.push_back("prompt:" + kind);
              return prompt_answer;
            },
            [this](const std::string& kind, const std::string& texts) {
              calls.push_back("guide:" + kind + ":" + texts);
              return guide_posted;
            }};
  }
};

TEST(PermissionState, EachSourceMapsToItsWords) {
  struct Case {
    const char* name;
    std::string kind;
    std::function<void(StandIns&)> set;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"reminders granted", "reminders", [](StandIns&) {}, "granted"},
      {"reminders unavailable wins", "reminders",
       [](StandIns& s) {
         // Both flags are set so that the order shows: availability is looked at before
         // authorization.
         s.reminders_status = Json{{"available", false}, {"authorized", true}};
       },
       "unsupported"},
      {"reminders denied", "reminders",
       [](StandIns& s) {
         // "available" is left out on purpose: a missing member does not count as false, so the
         // check moves on to "denied".
         s.reminders_status = Json{{"denied", true}};
       },
       "denied"},
      {"reminders flags not booleans", "reminders",
       [](StandIns& s) {
         // The string "false", the number 1 and the string "yes" are not booleans, so all three
         // flags are passed over and the fallback word remains.
         s.reminders_status = Json{{"available", "false"}, {"authorized", 1}, {"denied", "yes"}};
       },
       "notDetermined"},
      {"reminders not an object", "reminders", [](StandIns& s) { s.reminders_status = Json("ok"); }, "notDetermined"},
      {"reminders bridge fails", "reminders", [](StandIns& s) { s.reminders_status = fail("no bridge"); }, "unknown"},
      {"notifications authorized", "notifications", [](StandIns&) {}, "granted"},
      {"notifications denied", "notifications", [](StandIns& s) { s.notification_word = std::string("denied"); },
       "denied"},
      {"notifications undecided", "notifications",
       [](StandIns& s) { s.notification_word = std::string("notDetermined"); }, "notDetermined"},
      {"notifications in a development run", "notifications",
       [](StandIns& s) { s.notification_word = std::string("development"); }, "unsupported"},
      {"notifications query fails", "notifications", [](StandIns& s) { s.notification_word = fail("bus"); }, "unknown"},
      {"native 0", "microphone", [](StandIns& s) { s.native["microphone"] = 0; }, "notDetermined"},
      {"native 1", "location", [](StandIns& s) { s.native["location"] = 1; }, "granted"},
      {"native 2", "accessibility", [](StandIns& s) { s.native["accessibility"] = 2; }, "denied"},
      {"native 3", "system-audio", [](StandIns&) {}, "unknown"},
      {"native negative", "screen-recording", [](StandIns& s) { s.native["screen-recording"] = -1; }, "unknown"},
      {"kind with NUL", std::string("microphone\0x", 12), [](StandIns& s) { s.native[std::string("microphone")] = 1; },
       "unknown"},
  };
  for (const auto& c : cases) {
    StandIns s;
    c.set(s);
    EXPECT_EQ(permission_state(c.kind, s.sources()), c.expected) << c.name;
  }
}

// Two sources fail and the native one answers 3 for the other five kinds. A failed source costs
// only its own member its state; the map is still complete.
TEST(PermissionState, StatusMapHasSevenMembersByNameEvenWhenEverySourceFails) {
  StandIns s;
  s.reminders_status = fail("no bridge");
  s.notification_word = fail("no bus");
  const Json map = permission_status_map(s.sources());
  // Comparing the text also pins the member order: the states pass through a std::map, so the
  // names come out sorted although the reads follow kPermissionKinds.
  EXPECT_EQ(dump_json(map),
            R"({"accessibility":"unknown","location":"unknown","microphone":"unknown","notifications":"unknown",)"
            R"("reminders":"unknown","screen-recording":"unknown","system-audio":"unknown"})");
  // Read in the table's order, each before the next.
  EXPECT_EQ(s.calls, (std::vector<std::string>{"reminders:status", "notifications:read"}));
}

// Granted and unsupported states are answered as they are. An undecided one leads to a prompt, a
// connect or an ask where the kind has one, and what is left goes to the guide.
TEST(PermissionRequest, AnswersPromptsOrGuidesByKindAndState) {
  struct Case {
    const char* name;
    std::string kind;
    std::function<void(StandIns&)> set;
    std::string expected;
    // Native state reads leave no trace here, but those of reminders and notifications do, so
    // their lists begin with the read.
    std::vector<std::string> calls;  // after the state read
  };
  const Json texts = Json{{"title", "T"}, {"done", "Done"}};
  // "title" stays ahead of "done": the texts reach the guide as compact JSON in the order they
  // were given.
  const std::string guide_texts = R"(:{"title":"T","done":"Done"})";
  const std::vector<Case> cases = {
      {"granted answers without asking", "microphone", [](StandIns& s) { s.native["microphone"] = 1; }, "granted", {}},
      {"unsupported answers without asking",
       "notifications",
       [](StandIns& s) { s.notification_word = std::string("development"); },
       "unsupported",
       {"notifications:read"}},
      {"microphone undecided prompts",
       "microphone",
       [](StandIns& s) {
         // State 0 leads to the prompt, and the prompt's answer 2, not the state read before it,
         // gives "denied".
         s.native["microphone"] = 0;
         s.prompt_answer = 2;
       },
       "denied",
       {"prompt:microphone"}},
      {"prompt answering 7 is unknown",
       "microphone",
       [](StandIns& s) {
         // The prompt's number goes through the same mapping as a state number, so 7 becomes
         // "unknown" and is still a successful answer.
         s.native["microphone"] = 0;
         s.prompt_answer = 7;
       },
       "unknown",
       {"prompt:microphone"}},
      {"microphone denied guides",
       "microphone",
       [](StandIns& s) { s.native["microphone"] = 2; },
       "guiding",
       {"guide:microphone" + guide_texts}},
      {"system audio always guides", "system-audio", [](StandIns&) {}, "guiding", {"guide:system-audio" + guide_texts}},
      {"accessibility undecided guides",
       "accessibility",
       [](StandIns& s) { s.native["accessibility"] = 0; },
       "guiding",
       {"guide:accessibility" + guide_texts}},
      {"reminders undecided connects then reads again",
       "reminders",
       [](StandIns& s) {
         // An explicit false means undecided, not denied. The connect's failure is discarded, and
         // the second status read supplies "granted".
         s.reminders_status = Json{{"authorized", false}};
       },
       "granted",
       {"reminders:status", "reminders:connect", "reminders:status"}},
      {"reminders unreadable guides",
       "reminders",
       [](StandIns& s) { s.reminders_status = fail("gone"); },
       "guiding",
       {"reminders:status", "guide:reminders" + guide_texts}},
      {"notifications undecided asks",
       "notifications",
       [](StandIns& s) {
         // The word read and the word answered to the ask differ, so "denied" can only come from
         // asking.
         s.notification_word = std::string("notDetermined");
         s.notification_asked = std::string("denied");
       },
       "denied",
       {"notifications:read", "notifications:ask"}},
  };
  for (const auto& c : cases) {
    StandIns s;
    c.set(s);
    Result<std::string> answer = permission_request_body(c.kind, texts, s.sources());
    // Stops the test here on a failure, because `*answer` below needs a successful result.
    ASSERT_TRUE(answer.ok()) << c.name << ": " << answer.error();
    EXPECT_EQ(*answer, c.expected) << c.name;
    // Whole lists are compared, so an extra call, such as a guide opened after a prompt, fails the
    // case as well.
    EXPECT_EQ(s.calls, c.calls) << c.name;
  }
}

// One StandIns serves all four requests; each uses a different kind, so settings left by an
// earlier step do not affect a later one.
TEST(PermissionRequest, FailuresAndRefusals) {
  StandIns s;
  Result<std::string> camera = permission_request_body("camera", Json::object(), s.sources());
  ASSERT_FALSE(camera.ok());
  EXPECT_EQ(camera.error(), texts::kUnknownPermission);
  // The kind is checked before its state is read, so no noted source is reached.
  EXPECT_TRUE(s.calls.empty());

  s.notification_word = std::string("notDetermined");
  // The read succeeds and only the ask fails. Its error is passed on unchanged, whereas a failed
  // read would have become the state "unknown".
  s.notification_asked = fail("通知请求失败");
  Result<std::string> asked = permission_request_body("notifications", Json::object(), s.sources());
  ASSERT_FALSE(asked.ok());
  EXPECT_EQ(asked.error(), "通知请求失败");

  s.native["microphone"] = 0;
  s.prompt_answer = fail("channel closed");
  Result<std::string> prompted = permission_request_body("microphone", Json::object(), s.sources());
  ASSERT_FALSE(prompted.ok());
  EXPECT_EQ(prompted.error(), "channel closed");

  s.guide_posted = fail("main loop gone");
  // system-audio is not set, so its number is 3 and the "unknown" state goes to the guide; the
  // failure to start that step becomes the answer.
  Result<std::string> guided = permission_request_body("system-audio", nullptr, s.sources());
  ASSERT_FALSE(guided.ok());
  EXPECT_EQ(guided.error(), "main loop gone");
}

TEST(PermissionRequest, LocationPromptsOnceARunThenGuides) {
  // The flag belongs to the process, not to the sources, so it is cleared before and after to keep
  // this test independent of the others.
  reset_location_prompt_for_tests();
  StandIns s;
  s.native["location"] = 0;
  // With the state still undecided after the prompt, only the flag can send the second request to
  // the guide.
  s.prompt_answer = 0;  // the prompt timed out undecided
  EXPECT_EQ(*permission_request_body("location", nullptr, s.sources()), "notDetermined");
  EXPECT_EQ(*permission_request_body("location", nullptr, s.sources()), "guiding");
  // Null texts are passed on as the JSON text `null`.
  EXPECT_EQ(s.calls, (std::vector<std::string>{"prompt:location", "guide:location:null"}));
  reset_location_prompt_for_tests();
}

}  // namespace
}  // namespace zarp::services
