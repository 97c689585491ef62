/*
 * Reads notes out of a store that the NotesFolder fixture generates afresh for a test, and checks
 * folder lists, note contents, error codes and the picking of a folder. make_store() describes the
 * rows as JSON and make() turns them into a database; the tests then open folder_ with scratch_ as
 * the place for the private copy, and list or read through that handle. The picked folder outlives
 * a single call, so the pick test clears it before and after. Dates and labels are tested without
 * a store.
 */
#include "zarp/apple_notes/notes_reader.h"

#include <gtest/gtest.h>

#include "notes_fixture.h"
#include "zarp/apple_notes/notes_pick.h"
#include "zarp/testing/peers.h"

namespace zarp::apple_notes {
namespace {

using testing::kAccountEntity;
using testing::kFolderEntity;
using testing::kNoteEntity;

// No note in these stores has an attachment, so none of these words shows up in an expected text.
const Labels kReaderLabels{"表格", "绘图", "附件"};

// The key also forms the identifier, so note 20 comes back with the sourceId "NOTE-20". Special
// cases are made by adding or erasing keys of the returned row.
Json note_row(int pk, const char* title, int folder, double modified) {
  return Json{{"Z_PK", pk},           {"Z_ENT", kNoteEntity}, {"ZIDENTIFIER", "NOTE-" + std::to_string(pk)},
              {"ZTITLE1", title},     {"ZFOLDER", folder},    {"ZMODIFICATIONDATE1", modified},
              {"ZCREATIONDATE1", 1.0}};
}
// Bodies are arbitrary bytes, which a JSON string cannot carry, so they travel as hex. Rows with a
// null body use the key "ZDATA" instead.
Json body_row(int note, const std::string& body) { return Json{{"ZNOTE", note}, {"ZDATA_hex", to_hex(body)}}; }
// A stored body encoded through protoc from the test-only schema.
std::string note_body(const std::string& text, Json runs = Json::array()) {
  // Each call starts the Python encoder and throws when it fails, so tests that use this need
  // protoc and python3-protobuf.
  return testing::encode_through_protoc(Json{{"text", text}, {"runs", std::move(runs)}});
}

class Reader : public testing::NotesFolder {
 protected:
  void SetUp() override {
    // Asked for before the base class creates its temporary folder, since the bodies in these
    // stores cannot be encoded without it.
    const auto missing = testing::protoc_missing();
    ZARP_REQUIRE_PEER(missing.empty()) << missing;
    NotesFolder::SetUp();
  }
  // An account, five folders, notes of every kind; the newest note only in the write-ahead log.
  void make_store() {
    Json objects = Json::array({
        Json{{"Z_PK", 1}, {"Z_ENT", kAccountEntity}, {"ZIDENTIFIER", "ACCOUNT-1"}, {"ZNAME", "iCloud"}},
        Json{{"Z_PK", 10}, {"Z_ENT", kFolderEntity}, {"ZTITLE2", "Notes"}, {"ZOWNER", 1}},
        Json{
            {"Z_PK", 11}, {"Z_ENT", kFolderEntity}, {"ZTITLE2", "Recently Deleted"}, {"ZOWNER", 1}, {"ZFOLDERTYPE", 1}},
        Json{{"Z_PK", 12}, {"Z_ENT", kFolderEntity}, {"ZTITLE2", "Empty"}, {"ZOWNER", 1}},
        Json{{"Z_PK", 13}, {"Z_ENT", kFolderEntity}, {"ZTITLE2", "On My Mac"}},
        Json{{"Z_PK", 14}, {"Z_ENT", kFolderEntity}, {"ZTITLE2", "Smart"}, {"ZFOLDERTYPE", 3}},
        Json{{"Z_PK", 15}, {"Z_ENT", kFolderEntity}, {"ZTITLE2", "Gone"}, {"ZMARKEDFORDELETION", 1}},
    });
    // note_row sets ZCREATIONDATE1 to 1.0. Had that column won, createdAt would end in
    // 00:00:01.000Z instead of the expected 00:00:00.001Z.
    Json old = note_row(20, "Old", 10, 100.0);
    old["ZCREATIONDATE3"] = 0.0012;  // the newest creation column wins
    objects.push_back(old);
    // This note also has a null body below, but must be counted as locked and not as failed.
    Json locked = note_row(21, "Locked", 10, 90.0);
    locked["ZISPASSWORDPROTECTED"] = 1;
    objects.push_back(locked);
    objects.push_back(note_row(22, "Broken", 10, 80.0));
    objects.push_back(note_row(23, "Null body", 10, 70.0));
    Json deleted = note_row(24, "Deleted", 10, 60.0);
    deleted["ZMARKEDFORDELETION"] = 1;
    objects.push_back(deleted);
    // Without a title the note is left out altogether: it is neither returned nor counted as
    // failed, nor included in its folder's count.
    Json untitled = note_row(25, "x", 10, 50.0);
    untitled.erase("ZTITLE1");
    objects.push_back(untitled);
    Json undated = note_row(26, "Undated", 13, 40.0);
    undated.erase("ZMODIFICATIONDATE1");
    undated.erase("ZCREATIONDATE1");
    objects.push_back(undated);
    // Has a readable body, but sits in a folder of type 3, which the folder list leaves out.
    objects.push_back(note_row(27, "In smart", 14, 30.0));

    // The 4-unit heading run on note 20 covers "Old\n", which repeats the title, so only "old
    // text" remains. Note 22 starts with the gzip signature and then breaks off into garbage.
    Json notedata = Json::array(
        {body_row(20, note_body("Old\nold text", Json::array({Json{{"length", 4}, {"style", Json{{"type", 0}}}}}))),
         Json{{"ZNOTE", 21}, {"ZDATA", nullptr}}, body_row(22, std::string("\x1f\x8b\x08\x00broken", 10)),
         Json{{"ZNOTE", 23}, {"ZDATA", nullptr}}, body_row(24, note_body("deleted")),
         body_row(25, note_body("untitled")), body_row(26, note_body("undated")), body_row(27, note_body("smart"))});
    // Note 30 and its body are handed over apart from the other rows, for the log. A reader that
    // opened the main file alone would miss both.
    Json spec{{"objects", objects},
              {"notedata", notedata},
              {"wal_objects", Json::array({note_row(30, "Newest", 10, 500.0)})},
              {"wal_notedata", Json::array({body_row(30, note_body("only in the log"))})}};
    make(spec);
  }
};

TEST_F(Reader, FoldersWithCountsByAccountThenTitle) {
  make_store();
  auto db = NotesDatabase::open(folder_, scratch_);
  ASSERT_TRUE(db.ok()) << db.error();
  // The 5 in "Notes" are Old, Locked, Broken, Null body and Newest: locked and unreadable notes
  // count, deleted and untitled ones do not. "Empty" precedes "Notes" although its id is higher,
  // because the order within an account is by title.
  auto folders = list_notes_folders(**db);
  ASSERT_TRUE(folders.ok()) << folders.error();
  // Folders without an account sort first; types 1 and 3 and deleted folders are left out.
  EXPECT_EQ(*folders, Json::parse(R"([
    {"id":13,"name":"On My Mac","account":"","count":1},
    {"id":12,"name":"Empty","account":"iCloud","count":0},
    {"id":10,"name":"Notes","account":"iCloud","count":5}])"));
}

TEST_F(Reader, NotesNewestFirstWithLockedAndFailedCountedAndTheLogRead) {
  make_store();
  auto db = NotesDatabase::open(folder_, scratch_);
  ASSERT_TRUE(db.ok()) << db.error();
  // Folder 10 is asked for twice, and its notes must still come back once.
  auto read = read_notes(**db, {10, 13, 10}, kReaderLabels, ImageConverter{});
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ((*read)["locked"], 1);
  EXPECT_EQ((*read)["failed"], 2);  // the corrupt body and the null body
  const Json& notes = (*read)["notes"];
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(notes[0]["title"], "Newest");
  EXPECT_EQ(notes[0]["markdown"], "only in the log");
  // 500 seconds after the start of 2001 is 8 minutes 20 seconds.
  EXPECT_EQ(notes[0]["modifiedAt"], "2001-01-01T00:08:20.000Z");
  // Comparing the dumped text pins the order of the members as well as their values.
  EXPECT_EQ(dump_json(notes[1]), R"({"sourceId":"NOTE-20","title":"Old","folder":"Notes",)"
                                 R"("createdAt":"2001-01-01T00:00:00.001Z","modifiedAt":"2001-01-01T00:01:40.000Z",)"
                                 R"("markdown":"old text"})");
  // A note without a modification date sorts last. Its missing dates differ in form: null for the
  // creation, an empty string for the modification.
  EXPECT_EQ(notes[2]["title"], "Undated");
  EXPECT_EQ(notes[2]["createdAt"], nullptr);
  EXPECT_EQ(notes[2]["modifiedAt"], "");
  // An empty list of folders means no notes, not all of them.
  auto none = read_notes(**db, {}, kReaderLabels, ImageConverter{});
  EXPECT_EQ(*none, Json::parse(R"({"notes":[],"locked":0,"failed":0})"));
}

TEST_F(Reader, AReadChangesNothingInThePickedFolder) {
  make_store();
  // Makes sure there is a log that a careless open could fold into the database or delete;
  // otherwise the comparison below would prove less.
  ASSERT_TRUE(std::filesystem::exists(folder_ / "NoteStore.sqlite-wal"));
  const auto before = snapshot();
  {
    // The inner scope closes the database before the second snapshot, so changes made on closing
    // would show too, and the private copy has been removed by then.
    auto db = NotesDatabase::open(folder_, scratch_);
    ASSERT_TRUE(db.ok()) << db.error();
    ASSERT_TRUE(read_notes(**db, {10}, kReaderLabels, ImageConverter{}).ok());
  }
  EXPECT_EQ(snapshot(), before);
  // The private copy is gone with the database.
  EXPECT_TRUE(std::filesystem::is_empty(scratch_));
}

TEST_F(Reader, MissingOptionalColumnsCountAsNull) {
  // These columns are left out of the table itself. The note must then count as neither deleted
  // nor locked, and the folder as having no account and no special type.
  Json spec{{"omit",
             {"ZMARKEDFORDELETION", "ZISPASSWORDPROTECTED", "ZCREATIONDATE3", "ZCREATIONDATE2", "ZOWNER", "ZFOLDERTYPE",
              "ZGENERATION1", "ZMERGEABLEDATA1", "ZALTTEXT"}},
            {"objects", Json::array({Json{{"Z_PK", 10}, {"Z_ENT", kFolderEntity}, {"ZTITLE2", "Notes"}},
                                     note_row(20, "Kept", 10, 1.0)})},
            {"notedata", Json::array({body_row(20, note_body("kept"))})}};
  make(spec);
  auto db = NotesDatabase::open(folder_, scratch_);
  ASSERT_TRUE(db.ok()) << db.error();
  EXPECT_EQ(*list_notes_folders(**db), Json::parse(R"([{"id":10,"name":"Notes","account":"","count":1}])"));
  auto read = read_notes(**db, {10}, kReaderLabels, ImageConverter{});
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ((*read)["notes"][0]["markdown"], "kept");
  EXPECT_EQ((*read)["locked"], 0);
}

TEST_F(Reader, DatabasesThatCannotBeUsed) {
  // SetUp only names folder_ without creating it, so there is nothing to open yet.
  auto missing = NotesDatabase::open(folder_, scratch_);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), errors::kOpenFailed);
  // Giving "entities" here keeps make() from filling in the full set, so the store lacks folders,
  // accounts and the rest.
  make(Json{{"entities", Json{{"ICNote", 9}}}});
  auto old = NotesDatabase::open(folder_, scratch_);
  ASSERT_FALSE(old.ok());
  EXPECT_EQ(old.error(), errors::kUnknownVersion);
  // A link in place of the database is not followed.
  std::filesystem::rename(folder_ / "NoteStore.sqlite", base_ / "elsewhere.sqlite");
  // The link leads to the store that just gave kUnknownVersion. Getting kOpenFailed instead shows
  // that the link is refused before the contents are looked at.
  std::filesystem::create_symlink(base_ / "elsewhere.sqlite", folder_ / "NoteStore.sqlite");
  auto linked = NotesDatabase::open(folder_, scratch_);
  ASSERT_FALSE(linked.ok());
  EXPECT_EQ(linked.error(), errors::kOpenFailed);
}

TEST_F(Reader, PickChecksTheFolderAndTheReadUsesIt) {
  const ScratchParent scratch = [this] { return Result<std::filesystem::path>(scratch_); };
  // The picked folder is shared by the whole process, so it is cleared first to keep the result
  // independent of which tests ran before.
  notes_testing::forget_picked_folder();
  auto early = read_picked_notes({}, kReaderLabels, scratch, ImageConverter{});
  ASSERT_FALSE(early.ok());
  EXPECT_EQ(early.error(), errors::kPickFirst);
  make_store();
  // A folder without a database is refused; a closed panel answers null.
  std::filesystem::create_directory(base_ / "other");
  auto refused = finish_notes_pick((base_ / "other").string(), scratch);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), errors::kNotNotesFolder);
  EXPECT_EQ(*finish_notes_pick(std::nullopt, scratch), Json(nullptr));
  // The trailing slash must not matter. A successful pick answers with the folder list, here the
  // three folders of make_store().
  auto picked = finish_notes_pick(folder_.string() + "/", scratch);
  ASSERT_TRUE(picked.ok()) << picked.error();
  EXPECT_EQ(picked->size(), 3u);
  // Cancelling later keeps the folder.
  EXPECT_EQ(*finish_notes_pick(std::nullopt, scratch), Json(nullptr));
  auto read = read_picked_notes({13}, kReaderLabels, scratch, ImageConverter{});
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ((*read)["notes"].size(), 1u);
  // The limit of 1000 applies to the list as given: all 1001 entries name the same folder and are
  // refused, while 1000 of them pass.
  auto too_many = read_picked_notes(std::vector<std::int64_t>(1001, 10), kReaderLabels, scratch, ImageConverter{});
  ASSERT_FALSE(too_many.ok());
  EXPECT_EQ(too_many.error(), errors::kReadFailed);
  EXPECT_TRUE(read_picked_notes(std::vector<std::int64_t>(1000, 10), kReaderLabels, scratch, ImageConverter{}).ok());
  notes_testing::forget_picked_folder();
}

// Fractions of a millisecond are cut towards zero: -0.0012 s becomes -1 ms and so 59.999, where
// rounding down would give 59.998. NaN and values far out of range fall back to the Unix epoch,
// which itself lies at -978307200. The last value is 730485 days back, exactly 2000 years, and is
// still printed as a date.
TEST(AppleDates, SecondsSince2001AsUtcMilliseconds) {
  EXPECT_EQ(apple_date_to_iso(0), "2001-01-01T00:00:00.000Z");
  EXPECT_EQ(apple_date_to_iso(0.0012), "2001-01-01T00:00:00.001Z");
  EXPECT_EQ(apple_date_to_iso(-0.0012), "2000-12-31T23:59:59.999Z");
  EXPECT_EQ(apple_date_to_iso(1.25), "2001-01-01T00:00:01.250Z");
  EXPECT_EQ(apple_date_to_iso(-978307200.0), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(apple_date_to_iso(1e300), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(apple_date_to_iso(std::nan("")), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(apple_date_to_iso(-63113904000.0), "0001-01-01T00:00:00.000Z");
}

TEST(AppleLabels, EveryKeyIsARequiredText) {
  // All three keys have to be present, and the error names the one that is absent.
  EXPECT_TRUE(read_labels(Json{{"table", "t"}, {"drawing", "d"}, {"attachment", "a"}}).ok());
  auto missing = read_labels(Json{{"table", "t"}, {"drawing", "d"}});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "missing field `attachment`");
}

}  // namespace
}  // namespace zarp::apple_notes
