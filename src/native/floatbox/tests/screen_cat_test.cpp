// The screen assistant's state: the settings file read strictly, the
// commands' status, the "enabled" update, and the float box's writes relayed
// to the main window within their limits or refused at once.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fake_app.h"
#include "floatbox_world.h"

namespace zarp::floatbox {
namespace {

namespace fs = std::filesystem;
using testing::World;

// Gives each test a new temporary folder of its own, so a settings file written by one test can't
// decide the outcome of another.
class ScreenCat : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, which is why the path is built as a string
    // the call can write to.
    std::string pattern = (fs::temp_directory_path() / "zarp-screen-cat-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    // Set only after mkdtemp has succeeded, so TearDown never removes a folder that this test did
    // not make.
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }

  // Reads the whole settings file. A file that can't be opened also gives an empty text, so a test
  // that asks whether the file exists has to use fs::exists.
  std::string file_text() {
    std::ifstream in(dir / kScreenCatFile);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }

  fs::path dir;
};

TEST_F(ScreenCat, TheSettingsFileAllowsOnlyWithTheBooleanTrue) {
  struct Case {
    const char* text;  // null: no file
    bool allowed;
  };
  // Nothing is coerced: "yes" and 1 don't count as true. The strict reading also covers the text
  // as a whole, so a repeated "allowed" is refused even when both say true, and so is anything
  // after the closing brace.
  const Case cases[] = {
      {nullptr, false},
      {R"({"allowed":true})", true},
      {R"({"allowed": true, "other": 1})", true},
      {R"({"allowed":false})", false},
      {R"({"allowed":"yes"})", false},
      {R"({"allowed":1})", false},
      {R"({})", false},
      {R"({"allowed":true,"allowed":true})", false},
      {R"({"allowed":true} x)", false},
      {R"([true])", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "no file");
    // The folder is shared by the whole loop. Without this, a case with no file would read the one
    // left by the case before it.
    fs::remove(dir / kScreenCatFile);
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // install runs.
    if (c.text) std::ofstream(dir / kScreenCatFile) << c.text;
    zarp::testing::FakeApp app;
    World world;
    world.box.install(app, dir);
    const ScreenCatStatus status = world.box.screen_cat_status();
    EXPECT_EQ(status.allowed, c.allowed);
    // The file never switches the assistant on, not even when it allows it; that takes a configure
    // call.
    EXPECT_FALSE(status.enabled);
  }
}

// One World goes through all the steps, each starting from the state the last one left, so their
// order matters.
TEST_F(ScreenCat, ConfigureSwitchesStoresWhatChangedAndTellsTheFloatBox) {
  World world;
  // Asked before install: the status can already be read, with everything but "supported" off.
  EXPECT_EQ(screen_cat_status_json(world.box.screen_cat_status()),
            Json::parse(R"({"supported":true,"enabled":false,"preferences":{"allowed":false},"active":false})"));
  zarp::testing::FakeApp app;
  world.box.install(app, dir);

  // Enabled alone: the file is not touched, and the assistant is not active.
  Result<ScreenCatStatus> status = world.box.screen_cat_configure({true, std::nullopt});
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_FALSE(fs::exists(dir / kScreenCatFile));
  // The value sent is enabled and allowed taken together: true and false give false here, and the
  // next step, with both true, gives true.
  EXPECT_EQ(world.updates.all(), (std::vector<Json>{{{"type", "enabled"}, {"value", false}}}));

  // Allowed: the file says so, the float box hears true, the status is active.
  world.updates.clear();
  status = world.box.screen_cat_configure({true, true});
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(file_text(), R"({"allowed":true})");
  EXPECT_EQ(screen_cat_status_json(*status),
            Json::parse(R"({"supported":true,"enabled":true,"preferences":{"allowed":true},"active":true})"));
  EXPECT_EQ(world.updates.all(), (std::vector<Json>{{{"type", "enabled"}, {"value", true}}}));

  // The same again writes nothing (a file put aside stays as it is).
  std::ofstream(dir / kScreenCatFile) << "left alone";
  ASSERT_TRUE(world.box.screen_cat_configure({true, true}).ok());
  // The new setting is compared with the one in memory, not with the file. Had it been stored
  // again, this text would have become {"allowed":true}.
  EXPECT_EQ(file_text(), "left alone");

  // Going from allowed to not allowed is a change, so this time the file is written and the
  // put-aside text is replaced.
  ASSERT_TRUE(world.box.screen_cat_configure({false, false}).ok());
  EXPECT_EQ(file_text(), R"({"allowed":false})");
}

// A failed store returns an error and sends no update, yet the requested switches stay in memory.
// The two halves differ in the error: a fixed code when there is no folder at all, the system's
// own text when the folder can't be made.
TEST_F(ScreenCat, AllowedWithoutAPlaceOrAWritableFolderIsRefusedAndKeptInMemory) {
  World world;
  zarp::testing::FakeApp app;
  world.box.install(app, std::nullopt);
  Result<ScreenCatStatus> status = world.box.screen_cat_configure({true, true});
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "screen_cat_unavailable");
  EXPECT_TRUE(world.updates.all().empty());
  EXPECT_TRUE(world.box.screen_cat_status().allowed);

  // The data folder's place is a file: no folder can be made there.
  std::ofstream(dir / "data") << "";
  World blocked;
  // A folder below a regular file can't be created by any user, so this fails even where the tests
  // run as root, which a folder without write permission would not.
  blocked.box.install(app, dir / "data" / "inner");
  status = blocked.box.screen_cat_configure({true, true});
  ASSERT_FALSE(status.ok());
  // Only the start of the system error is matched, so its number may differ between platforms.
  EXPECT_NE(status.error().find("(os error "), std::string::npos) << status.error();
  EXPECT_TRUE(blocked.updates.all().empty());
  EXPECT_TRUE(blocked.box.screen_cat_status().enabled);
}

// Builds a list of valid tasks: items(2) holds the titles t0 and t1.
Json items(std::size_t count) {
  Json list = Json::array();
  for (std::size_t i = 0; i < count; ++i) list.push_back({{"kind", "task"}, {"title", "t" + std::to_string(i)}});
  return list;
}

// Builds the ids an undo names: ids(2) is "task:0" and "task:1".
Json ids(std::size_t count) {
  Json list = Json::array();
  for (std::size_t i = 0; i < count; ++i) list.push_back("task:" + std::to_string(i));
  return list;
}

TEST_F(ScreenCat, WritesAreRelayedWithinTheirLimitsAndRefusedOtherwise) {
  struct Case {
    const char* what;
    Json request;
    bool relayed;
  };
  const std::string id64(64, 'a');
  const std::string id65(65, 'a');
  // Each limit is tried at its last accepted value and one past it: 20 and 21 items, 64 and 65
  // bytes of id, 40 and 41 ids. The others leave out or swap a member that the action needs.
  const Case cases[] = {
      {"create with 20 items", {{"action", "create"}, {"id", "w"}, {"items", items(20)}}, true},
      {"create with 21 items", {{"action", "create"}, {"id", "w"}, {"items", items(21)}}, false},
      {"create with none", {{"action", "create"}, {"id", "w"}, {"items", Json::array()}}, false},
      {"create with items not a list", {{"action", "create"}, {"id", "w"}, {"items", {{"kind", "task"}}}}, false},
      {"create with an id of 64 bytes", {{"action", "create"}, {"id", id64}, {"items", items(1)}}, true},
      {"create with an id of 65 bytes", {{"action", "create"}, {"id", id65}, {"items", items(1)}}, false},
      {"create without an id", {{"action", "create"}, {"items", items(1)}}, false},
      {"undo with 40 ids", {{"action", "undo"}, {"id", "w"}, {"ids", ids(40)}}, true},
      {"undo with 41 ids", {{"action", "undo"}, {"id", "w"}, {"ids", ids(41)}}, false},
      {"undo with items in place of ids", {{"action", "undo"}, {"id", "w"}, {"items", ids(1)}}, false},
  };
  // Written once for the whole loop; with it, switching on "enabled" alone makes the assistant
  // active in each case.
  std::ofstream(dir / kScreenCatFile) << R"({"allowed":true})";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zarp::testing::FakeApp app;
    World world;
    world.box.install(app, dir);
    ASSERT_TRUE(world.box.screen_cat_configure({true, std::nullopt}).ok());
    // Drops the "enabled" update that configure has just sent, so the checks below see only what
    // the request caused.
    world.updates.clear();
    world.box.handle_request(c.request.dump());
    const auto emitted = app.emitted_copy();
    // A request without an id is still answered, with an empty id, and the id of 65 bytes comes
    // back uncut.
    const std::string id = c.request.value("id", "");
    if (c.relayed) {
      ASSERT_EQ(emitted.size(), 1u);
      EXPECT_EQ(emitted[0].label, "main");
      EXPECT_EQ(emitted[0].event, "screen-cat-action");
      const std::string action = c.request["action"];
      const char* member = action == "create" ? "items" : "ids";
      // The id is passed on as "requestId" and the list unchanged. Comparing the whole payload
      // also shows that nothing else is added.
      EXPECT_EQ(emitted[0].payload, (Json{{"requestId", id}, {"action", action}, {member, c.request[member]}}));
      // A relayed write is not reported yet: its "written" update follows from the main window's
      // acknowledgement.
      EXPECT_TRUE(world.updates.all().empty());
    } else {
      EXPECT_TRUE(emitted.empty());
      // A refusal has the same form as an acknowledged write, with an error and no ids, so the
      // float box gets one kind of answer.
      EXPECT_EQ(
          world.updates.all(),
          (std::vector<Json>{
              {{"type", "written"}, {"id", id}, {"error", "screen_cat_write_rejected"}, {"ids", Json::array()}}}));
    }
  }
}

// The same valid request fails for three reasons. Either switch being off gives the general
// refusal, while a missing main window has a code of its own.
TEST_F(ScreenCat, WritesNeedTheActiveAssistantAndTheMainWindow) {
  const std::string create = R"({"action":"create","id":"w","items":[{"kind":"task","title":"x"}]})";
  auto written = [](const char* error) {
    return std::vector<Json>{{{"type", "written"}, {"id", "w"}, {"error", error}, {"ids", Json::array()}}};
  };
  {
    SCOPED_TRACE("enabled but not allowed");
    zarp::testing::FakeApp app;
    World world;
    world.box.install(app, dir);
    ASSERT_TRUE(world.box.screen_cat_configure({true, std::nullopt}).ok());
    world.updates.clear();
    world.box.handle_request(create);
    EXPECT_EQ(world.updates.all(), written("screen_cat_write_rejected"));
  }
  // Placed between the blocks on purpose: the first needs the file to be absent, the other two
  // need it to allow the assistant.
  std::ofstream(dir / kScreenCatFile) << R"({"allowed":true})";
  {
    SCOPED_TRACE("allowed but not enabled");
    zarp::testing::FakeApp app;
    World world;
    world.box.install(app, dir);
    // No configure call comes first, so the assistant is allowed but off, and there is no earlier
    // update to clear.
    world.box.handle_request(create);
    EXPECT_EQ(world.updates.all(), written("screen_cat_write_rejected"));
  }
  {
    SCOPED_TRACE("active without the main window");
    zarp::testing::FakeApp app;
    app.windows.clear();
    World world;
    world.box.install(app, dir);
    ASSERT_TRUE(world.box.screen_cat_configure({true, std::nullopt}).ok());
    world.updates.clear();
    world.box.handle_request(create);
    EXPECT_EQ(world.updates.all(), written("screen_cat_window_missing"));
    EXPECT_TRUE(app.emitted_copy().empty());
  }
}

TEST_F(ScreenCat, AnAckIsPassedOnAsWritten) {
  World world;
  struct Case {
    const char* ack;
    Json written;
  };
  // The first acknowledgement leaves out "error" and "ids", and the update still carries both, as
  // null and an empty list.
  const Case cases[] = {
      {R"({"requestId":"r1"})", {{"type", "written"}, {"id", "r1"}, {"error", nullptr}, {"ids", Json::array()}}},
      {R"({"requestId":"r2","error":null,"ids":["block:a","task:b"]})",
       {{"type", "written"}, {"id", "r2"}, {"error", nullptr}, {"ids", {"block:a", "task:b"}}}},
      {R"({"requestId":"r3","error":"nope","ids":[]})",
       {{"type", "written"}, {"id", "r3"}, {"error", "nope"}, {"ids", Json::array()}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ack);
    world.updates.clear();
    Result<ScreenCatAck> ack = screen_cat_ack_from_json(Json::parse(c.ack));
    ASSERT_TRUE(ack.ok()) << ack.error();
    world.box.screen_cat_ack(*ack);
    EXPECT_EQ(world.updates.all(), (std::vector<Json>{c.written}));
  }
  // A missing or numeric request id, or a single id that is not a string, refuses the whole
  // acknowledgement.
  for (const char* bad : {R"({})", R"({"requestId":1})", R"({"requestId":"r","ids":[1]})"})
    EXPECT_FALSE(screen_cat_ack_from_json(Json::parse(bad)).ok()) << bad;
  // "enabled" must be there and be a boolean; an "allowed" of the wrong type is an error and is
  // not ignored.
  for (const char* bad : {R"({})", R"({"enabled":"yes"})", R"({"enabled":true,"allowed":1})"})
    EXPECT_FALSE(screen_cat_config_from_json(Json::parse(bad)).ok()) << bad;
}

}  // namespace
}  // namespace zarp::floatbox
