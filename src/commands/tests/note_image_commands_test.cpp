/*
 * Tests saving and reading note images and saving note videos through the dispatcher, and looks at
 * the files written on disk. Images travel as base64 inside JSON arguments, while a video is a raw
 * body whose ID and type come from headers. A new database belongs to the owner "local", so the
 * files are expected in that owner's folder. An ID can be saved only once, and several cases rely
 * on that.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "command_harness.h"
#include "zarp/base/encoding.h"
#include "zarp/base/json.h"
#include "zarp/note_images/note_image_store.h"
#include "zarp/testing/json.h"

namespace zarp::dispatch {
namespace {

using testing::CommandHarness;

using zarp::test_support::j;

// Starts with the GIF signature and goes on as plain text, which is enough for the save to accept
// it as `image/gif`.
const std::string kGif = "GIF89a journal";

// The active owner of a new database is "local": its folder under the harness's data folder.
std::filesystem::path local_folder() {
  return testing::data_folder() / "note-images" / note_images::owner_folder_name("local");
}

TEST(NoteImageCommands, SaveThenReadThroughTheDispatcherInTheLocalOwnersFolder) {
  CommandHarness h;
  const std::string id = "5b2d7e3a-1c4f-4a6b-9d8e-7f6a5b4c3d2e";
  const Json asset = Json{{"mime", "image/gif"}, {"data", base64_encode(kGif)}};
  auto saved = h.call("note_image_save", Json{{"id", id}, {"asset", asset}});
  ASSERT_TRUE(saved->resolved) << saved->value.dump();
  EXPECT_TRUE(saved->value.is_null());
  std::ifstream file(local_folder() / (id + ".gif"), std::ios::binary);
  // Reads the file to its end, so missing as well as extra bytes would show.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), kGif);

  // Saving again under a used ID fails even though the bytes are the same, so a stored image is
  // not replaced.
  auto again = h.call("note_image_save", Json{{"id", id}, {"asset", asset}});
  EXPECT_FALSE(again->resolved);
  EXPECT_EQ(again->value, "NOTE_IMAGE_STORAGE");

  auto read = h.call("note_image_read", Json{{"id", id}});
  ASSERT_TRUE(read->resolved) << read->value.dump();
  // Compared as text, which also fixes the order of the fields: `mime` before `data`.
  EXPECT_EQ(zarp::dump_json(read->value), R"({"mime":"image/gif","data":")" + base64_encode(kGif) + "\"}");
}

TEST(NoteImageCommands, ArgumentsAndAssetsAreCheckedBeforeAnyFile) {
  CommandHarness h;
  struct Case {
    const char* command;
    const char* args;
    const char* text;
  };
  // The first two cases and the `id` of 7 fail while the arguments are read. An asset given as a
  // two-element array gets past that stage, and its rejection is the store's own text.
  const Case cases[] = {
      {"note_image_save", R"({"id":"x"})",
       "invalid args `asset` for command `note_image_save`: command note_image_save missing required key asset"},
      {"note_image_save", R"({"id":"x","asset":{"mime":"image/png"}})",
       "invalid args `asset` for command `note_image_save`: missing field `data`"},
      {"note_image_save", R"({"id":"X","asset":["image/gif","R0lGODlh"]})", "NOTE_IMAGE_INVALID"},
      {"note_image_read", R"({"id":7})",
       "invalid args `id` for command `note_image_read`: invalid type: integer `7`, expected a string"},
      {"note_image_read", R"({"id":"aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee"})", "NOTE_IMAGE_MISSING"},
  };
  for (const auto& c : cases) {
    auto r = h.call(c.command, j(c.args));
    EXPECT_FALSE(r->resolved) << c.args;
    EXPECT_EQ(r->value, Json(c.text)) << c.args;
  }
}

TEST(NoteImageCommands, NoteVideoSaveTakesARawBodyNamedByItsHeaders) {
  CommandHarness h;
  const std::string id = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
  // The explicit length of 4 takes just the signature bytes, and the readable rest is appended to
  // them.
  const std::string webm = std::string("\x1a\x45\xdf\xa3", 4) + "webm body";
  // Header names in any letter case; the video lands in the active owner's folder.
  auto saved = h.call_raw("note_video_save", webm, {{"X-Video-Id", id}, {"x-VIDEO-mime", "video/webm"}});
  ASSERT_TRUE(saved->resolved) << saved->value.dump();
  EXPECT_TRUE(saved->value.is_null());
  std::ifstream file(local_folder() / (id + ".webm"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), webm);

  struct Case {
    const char* why;
    // An empty string is still a raw body. Only a missing value turns the case into a JSON call.
    std::optional<std::string> body;  // none: a JSON call
    std::vector<std::pair<std::string, std::string>> headers;
    const char* text;
  };
  // The first case reuses the ID saved above, so it depends on that save having succeeded. The
  // other raw cases use an ID that was never saved, which rules out a clash as the reason for
  // their rejection. The byte 7f is a control character and so not visible ASCII.
  const Case cases[] = {
      {"taken", webm, {{"x-video-id", id}, {"x-video-mime", "video/webm"}}, "NOTE_VIDEO_STORAGE"},
      {"JSON body", std::nullopt, {}, "NOTE_VIDEO_INVALID"},
      {"header not visible ASCII",
       webm,
       {{"x-video-id", "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeee\x7f"}, {"x-video-mime", "video/webm"}},
       "NOTE_VIDEO_INVALID"},
      {"no mime", webm, {{"x-video-id", "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee"}}, "NOTE_VIDEO_INVALID"},
      {"empty mp4",
       "",
       {{"x-video-id", "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee"}, {"x-video-mime", "video/mp4"}},
       "NOTE_VIDEO_INVALID"},
  };
  for (const auto& c : cases) {
    // Tests whether a body is present, not whether it has content, so the empty mp4 still goes out
    // as a raw call.
    auto r = c.body ? h.call_raw("note_video_save", *c.body, c.headers) : h.call("note_video_save", Json::object());
    EXPECT_FALSE(r->resolved) << c.why;
    EXPECT_EQ(r->value, Json(c.text)) << c.why;
  }
}

}  // namespace
}  // namespace zarp::dispatch
