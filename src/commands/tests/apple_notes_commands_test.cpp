/*
 * Takes the two Apple Notes commands through a pick and a read against a small SQLite store built
 * on the spot. A scripted panel stands in for the folder dialog and hands out its answers in
 * order. The pick remembers an accepted folder for the whole process, and the read works only once
 * there is one, so the order of the calls matters and the test forgets the folder at both ends.
 * Each read copies the database into a scratch folder, which must be empty again afterwards.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include "command_harness.h"
#include "zarp/apple_notes/notes_pick.h"
#include "zarp/base/json.h"
#include "zarp/commands/apple_notes_commands.h"
#include "zarp/db/sqlite/connection.h"
#include "zarp/folder_chooser/folder_chooser.h"
#include "zarp/testing/json.h"

namespace zarp::dispatch {
namespace {

using testing::CommandHarness;

using zarp::test_support::j;

// A one-note store: folder 10 "Notes" holding "Hello" whose body (not gzipped) reads "hello there".
std::filesystem::path make_store() {
  const auto folder = std::filesystem::canonical(testing::data_folder()) / "copied" / "group.com.apple.notes";
  std::filesystem::create_directories(folder);
  auto db = db::sqlite::Connection::open(folder / "NoteStore.sqlite").value();
  // The numbers 9 and 14 tie each object row to its kind through Z_PRIMARYKEY. The note, row 20,
  // points to folder 10 and has the modification date 0.
  EXPECT_TRUE(db.execute_batch(
                    "CREATE TABLE Z_PRIMARYKEY (Z_ENT INTEGER PRIMARY KEY, Z_NAME VARCHAR);"
                    "INSERT INTO Z_PRIMARYKEY VALUES (9, 'ICNote'), (14, 'ICFolder');"
                    "CREATE TABLE ZICCLOUDSYNCINGOBJECT (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, ZIDENTIFIER VARCHAR,"
                    " ZTITLE1 VARCHAR, ZTITLE2 VARCHAR, ZFOLDER INTEGER, ZNAME VARCHAR, ZMODIFICATIONDATE1 TIMESTAMP);"
                    "INSERT INTO ZICCLOUDSYNCINGOBJECT VALUES (10, 14, 'F', NULL, 'Notes', NULL, NULL, NULL),"
                    " (20, 9, 'N', 'Hello', NULL, 10, NULL, 0);"
                    "CREATE TABLE ZICNOTEDATA (Z_PK INTEGER PRIMARY KEY, ZNOTE INTEGER, ZDATA BLOB);")
                  .ok());
  // {2: {3: {2: "hello there"}}}
  const std::string body = std::string("\x12\x0f\x1a\x0d\x12\x0bhello there", 17);
  // The body is three nested fields, each with two bytes of tag and length: 11 characters of text,
  // then 13, then 15, which makes 17 bytes in all. Other text needs all three lengths and the
  // total changed, and must not begin with a hex digit, which the \x0b escape before it would
  // swallow.
  EXPECT_TRUE(
      db.execute("INSERT INTO ZICNOTEDATA (ZNOTE, ZDATA) VALUES (20, ?1)", {db::sqlite::Blob(body.begin(), body.end())})
          .ok());
  return folder;
}

TEST(AppleNotesCommands, PickOnTheMainThreadThenReadTheChosenFolders) {
  CommandHarness h;
  apple_notes::notes_testing::forget_picked_folder();
  folder_chooser::ScriptedFolderChooser panel;
  // The application registers both, and the vault's and note videos' raw-body and byte-reply commands.
  for (const char* name : {"apple_notes_pick", "apple_notes_read", "note_video_save", "obsidian_vault_media",
                           "obsidian_vault_read_image", "obsidian_vault_save_media"})
    EXPECT_NE(h.registry.find(name), nullptr) << name;
  // The lookups above needed the application's own registry. An empty one replaces it so that the
  // commands can be registered again with the scripted panel and a scratch folder the test can
  // inspect.
  h.registry = CommandRegistry{};
  const auto scratch = std::filesystem::canonical(testing::data_folder()) / "apple-notes-scratch";
  std::filesystem::create_directories(scratch);
  commands::register_apple_notes_commands(h.registry, panel,
                                          [scratch] { return Result<std::filesystem::path>(scratch); });
  const auto folder = make_store();
  const auto other = std::filesystem::canonical(testing::data_folder());
  // One answer for each pick below: the dialog closed without a choice, a folder that holds no
  // store directly, and the store itself.
  panel.answers = {std::nullopt, other.string(), folder.string()};
  const Json labels = Json{{"table", "Table"}, {"drawing", "Drawing"}, {"attachment", "Attachment"}};

  // Nothing has been picked yet, so even well-formed arguments are refused.
  auto early = h.call("apple_notes_read", Json{{"folderIds", {10}}, {"labels", labels}});
  EXPECT_EQ(early->value, "请先选择 Apple 备忘录资料库");
  auto closed = h.call("apple_notes_pick", j(R"({"text":{"message":"Choose","prompt":"Import"}})"));
  ASSERT_TRUE(closed->resolved) << closed->value.dump();
  EXPECT_TRUE(closed->value.is_null());
  auto refused = h.call("apple_notes_pick", j(R"({"text":{"message":"Choose","prompt":"Import"}})"));
  EXPECT_FALSE(refused->resolved);
  EXPECT_EQ(refused->value, "所选文件夹不是 Apple 备忘录资料库");
  auto picked = h.call("apple_notes_pick", j(R"({"text":{"message":"Choose","prompt":"Import"}})"));
  ASSERT_TRUE(picked->resolved) << picked->value.dump();
  EXPECT_EQ(dump_json(picked->value), R"([{"id":10,"name":"Notes","account":"","count":1}])");
  // Three picks, three questions: the early read did not open the panel.
  ASSERT_EQ(panel.asked.size(), 3u);
  EXPECT_EQ(panel.asked[0].message, "Choose");
  EXPECT_EQ(panel.asked[0].prompt, "Import");

  auto read = h.call("apple_notes_read", Json{{"folderIds", {10}}, {"labels", labels}});
  ASSERT_TRUE(read->resolved) << read->value.dump();
  // A stored date of 0 reads as the start of 2001, from which Apple's timestamps count. The table
  // has no column for a creation date, hence the null.
  EXPECT_EQ(dump_json(read->value),
            R"({"notes":[{"sourceId":"N","title":"Hello","folder":"Notes","createdAt":null,)"
            R"("modifiedAt":"2001-01-01T00:00:00.000Z","markdown":"hello there"}],"locked":0,"failed":0})");

  struct Case {
    const char* args;
    const char* text;
  };
  // A null text means that only the start of the refusal is checked, as for the folder id 1.5,
  // which is not a whole number.
  const Case cases[] = {
      {R"({"folderIds":[1.5],"labels":{"table":"t","drawing":"d","attachment":"a"}})", nullptr},
      {R"({"folderIds":[10],"labels":{"table":"t","drawing":"d"}})",
       "invalid args `labels` for command `apple_notes_read`: missing field `attachment`"},
  };
  for (const auto& c : cases) {
    auto r = h.call("apple_notes_read", j(c.args));
    EXPECT_FALSE(r->resolved) << c.args;
    if (c.text) EXPECT_EQ(r->value, Json(c.text)) << c.args;
    else
      EXPECT_TRUE(r->value.get<std::string>().starts_with("invalid args `folderIds` for command `apple_notes_read`"))
          << r->value.dump();
  }
  // The ids are valid integers and the folder is picked, so the 1,001 entries get past the
  // argument check and fail with the command's general text.
  Json many = Json{{"folderIds", Json(std::vector<int>(1001, 10))}, {"labels", labels}};
  EXPECT_EQ(h.call("apple_notes_read", many)->value, "读取 Apple 备忘录失败");
  // Each call's private copy of the database is gone once it answered.
  EXPECT_TRUE(std::filesystem::is_empty(scratch));
  apple_notes::notes_testing::forget_picked_folder();
}

}  // namespace
}  // namespace zarp::dispatch
