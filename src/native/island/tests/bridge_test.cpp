// Snapshots from the front end to the island: the revision rule, the size
// limit that counts the added note-image folders, and the stored revision.
#include <gtest/gtest.h>

#include "fake_app.h"
#include "zarp/island/bridge.h"
#include "zarp/island/errors.h"
#include "zarp/island/fake_native.h"

namespace zarp::island {
namespace {

using testing::FakeApp;

// Clears the fake module before each test and supplies the app. The tests look for updates right
// after accept_snapshot returns, which relies on the fake app having run the posted work by then.
struct SnapshotFixture : ::testing::Test {
  void SetUp() override { native_fake::reset(); }
  FakeApp app;
};

// Takes the same mutex under which accept_snapshot writes the revision.
std::uint64_t stored_revision(IslandBridge& bridge) {
  std::lock_guard lock(bridge.state().revision_mutex);
  return bridge.state().revision;
}

TEST_F(SnapshotFixture, TheRevisionMustBeAnUnsignedJsonInteger) {
  struct Case {
    const char* snapshot;
    const char* failure;  // nullptr: accepted
  };
  // 18446744073709551615 is 2^64 - 1, the largest value that fits. 3.0 is refused although it is a
  // whole number, because the JSON type counts and not the value. The last two rows have a good
  // revision and fail only on their tasks.
  const Case cases[] = {
      {R"({"revision":0,"tasks":[]})", nullptr},
      {R"({"revision":18446744073709551615,"tasks":[]})", nullptr},
      {R"({"revision":-1,"tasks":[]})", errors::kInvalidRevision},
      {R"({"revision":1.5,"tasks":[]})", errors::kInvalidRevision},
      {R"({"revision":3.0,"tasks":[]})", errors::kInvalidRevision},
      {R"({"revision":"7","tasks":[]})", errors::kInvalidRevision},
      {R"({"tasks":[]})", errors::kInvalidRevision},
      {R"([{"revision":1,"tasks":[]}])", errors::kInvalidRevision},
      {R"({"revision":2,"tasks":{}})", errors::kInvalidSnapshot},
      {R"({"revision":2})", errors::kInvalidSnapshot},
  };
  for (const auto& c : cases) {
    // A new bridge starts at revision 0, so a 0 after a refusal shows that the refused snapshot
    // stored nothing.
    IslandBridge bridge;
    // Cleared for each case as well, so the counts below belong to this snapshot alone.
    native_fake::reset();
    Status result = bridge.accept_snapshot(app, parse_json(c.snapshot).value());
    if (c.failure == nullptr) {
      EXPECT_TRUE(result.ok()) << c.snapshot;
      EXPECT_EQ(native_fake::texts_of("zarp_island_update").size(), 1u) << c.snapshot;
    } else {
      ASSERT_FALSE(result.ok()) << c.snapshot;
      EXPECT_EQ(result.error(), c.failure) << c.snapshot;
      EXPECT_TRUE(native_fake::texts_of("zarp_island_update").empty()) << c.snapshot;
      EXPECT_EQ(stored_revision(bridge), 0u) << c.snapshot;
    }
  }
}

TEST_F(SnapshotFixture, ARefusedSnapshotLeavesTheStoredRevisionAndALowerOneReplacesAHigher) {
  IslandBridge bridge;
  ASSERT_TRUE(bridge.accept_snapshot(app, parse_json(R"({"revision":9,"tasks":[]})").value()).ok());
  // Revision 12 is valid and is read first, but the null tasks are refused before it is stored, so
  // 9 stays.
  EXPECT_FALSE(bridge.accept_snapshot(app, parse_json(R"({"revision":12,"tasks":null})").value()).ok());
  EXPECT_EQ(stored_revision(bridge), 9u);
  // A reloaded page starts counting again: its snapshot still replaces the older one.
  ASSERT_TRUE(bridge.accept_snapshot(app, parse_json(R"({"revision":5,"tasks":[]})").value()).ok());
  EXPECT_EQ(stored_revision(bridge), 5u);
  // Three snapshots were sent and the refused one never reached the island.
  EXPECT_EQ(native_fake::texts_of("zarp_island_update").size(), 2u);
}

TEST_F(SnapshotFixture, NoteImageFoldersReplaceTheFrontEndsAndAFailureSendsTheSnapshotAsItIs) {
  IslandServices services;
  bool folders_known = true;
  // Captures by reference, so changing folders_known later switches the same bridge from known
  // folders to a failure.
  services.note_image_dirs = [&]() -> Result<std::vector<std::string>> {
    if (!folders_known) return fail("NOTE_IMAGE_STORAGE");
    return std::vector<std::string>{"/data/note-images/abc", "/data/note-images"};
  };
  IslandBridge bridge(services);
  const char* sent = R"({"revision":1,"tasks":[],"imageDirs":["/elsewhere"],"theme":null})";
  ASSERT_TRUE(bridge.accept_snapshot(app, parse_json(sent).value()).ok());
  folders_known = false;
  ASSERT_TRUE(bridge.accept_snapshot(app, parse_json(sent).value()).ok());
  const auto updates = native_fake::texts_of("zarp_island_update");
  ASSERT_EQ(updates.size(), 2u);
  // The new list takes the place of "/elsewhere" where that member stood, and the other members,
  // the null theme included, come through unchanged.
  EXPECT_EQ(updates[0],
            R"({"revision":1,"tasks":[],"imageDirs":["/data/note-images/abc","/data/note-images"],"theme":null})");
  EXPECT_EQ(updates[1], sent);
}

// The limit applies to the text that reaches the island, folders included.
TEST_F(SnapshotFixture, TheSizeLimitCountsTheAddedFolders) {
  IslandServices services;
  services.note_image_dirs = []() -> Result<std::vector<std::string>> {
    return std::vector<std::string>{std::string(1000, 'd')};
  };
  // Makes a snapshot that reaches exactly total bytes once the bridge has added its folder. With
  // an empty pad and the folder the text has 1051 bytes, and each 'x' adds one more.
  auto snapshot_of_size = [&](std::size_t total) {
    Json snapshot = Json{{"revision", 4}, {"tasks", Json::array()}, {"pad", ""}};
    Json with_dirs = snapshot;
    with_dirs["imageDirs"] = Json::array({std::string(1000, 'd')});
    const std::size_t base = dump_json(with_dirs).size();
    // total must be at least base, or the unsigned subtraction wraps round to a huge length.
    snapshot["pad"] = std::string(total - base, 'x');
    return snapshot;
  };
  IslandBridge bridge(services);
  EXPECT_TRUE(bridge.accept_snapshot(app, snapshot_of_size(kMaxSnapshotBytes)).ok());
  ASSERT_EQ(native_fake::texts_of("zarp_island_update").at(0).size(), kMaxSnapshotBytes);
  // Without its folder this snapshot is 1017 bytes shorter and would fit, so the refusal shows
  // that the folders are counted.
  Status over = bridge.accept_snapshot(app, snapshot_of_size(kMaxSnapshotBytes + 1));
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error(), errors::kInvalidSnapshot);
  EXPECT_EQ(native_fake::texts_of("zarp_island_update").size(), 1u);
}

TEST_F(SnapshotFixture, OpenAgentWaitsForSetUpAndThenReachesTheIsland) {
  IslandBridge bridge;
  // Dropped and not queued: after set-up the island gets a single "s-1", from the second call.
  bridge.open_agent("s-1");
  EXPECT_TRUE(native_fake::texts_of("zarp_island_open_agent").empty());
  bridge.install(app);
  // Set-up alone does not start the island; the first step handed to it does, once.
  EXPECT_TRUE(native_fake::texts_of("zarp_island_install").empty());
  bridge.open_agent("s-1");
  EXPECT_EQ(native_fake::texts_of("zarp_island_open_agent"), std::vector<std::string>{R"({"session":"s-1"})"});
  EXPECT_EQ(native_fake::texts_of("zarp_island_install").size(), 1u);
  bridge.open_agent("s-2");
  // Starting again is harmless to the count: the island was already started by the first
  // open_agent after set-up.
  bridge.start_island();
  EXPECT_EQ(native_fake::texts_of("zarp_island_install").size(), 1u);
  FakeApp other;
  bridge.install(other);  // the handle is set once
  EXPECT_EQ(bridge.app(), &app);
}

}  // namespace
}  // namespace zarp::island
