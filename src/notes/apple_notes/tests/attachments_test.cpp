/*
 * Tests how attachments turn into text: tables, inline tokens, drawings, embedded images and
 * labelled placeholders. Each test describes database rows and files as JSON, has make_with build
 * the folder and open it through NotesDatabase, then compares what render returns for an
 * attachment id and type. The Conversion tests add a HEIC file and replace the converter program
 * with small shell scripts, apart from one that runs real tools. The last test checks the image
 * type detection by itself.
 */
#include "zarp/apple_notes/attachments.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "notes_fixture.h"
#include "zarp/base/encoding.h"
#include "zarp/testing/peers.h"

namespace zarp::apple_notes {
namespace {

using testing::kAttachmentEntity;
using testing::kMediaEntity;

// The expected placeholders below contain these words, which shows that they come from the labels
// passed in.
const Labels kLabels{"表格", "绘图", "附件"};
// Only the leading signature is genuine. The rest is filler, so the images are recognised by their
// first bytes and not by being decoded.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "png body";
const std::string kJpeg = std::string("\xff\xd8\xff\xe0", 4) + "jpeg body";

// A table of `rows` by `columns` as the mergeable format stores it (entries referring to each other by index, with
// key names, type names and UUIDs), encoded through protoc; `cells` as tests/fixtures/encode_note_body.py reads them.
std::string table_blob(int rows, int columns, Json cells = Json::array(), Json stray = Json::array()) {
  return testing::encode_through_protoc(Json{
      {"table", Json{{"rows", rows}, {"columns", columns}, {"cells", std::move(cells)}, {"stray", std::move(stray)}}}});
}

// No "runs" here, so the cell is plain text without a paragraph style.
Json text_cell(int row, int column, const std::string& text) {
  return Json{{"row", row}, {"column", column}, {"note", Json{{"text", text}}}};
}

class Attachments : public testing::NotesFolder {
 protected:
  // One attachment row per entry of `rows` ({identifier, uti-independent columns}), each optionally with a media row.
  void make_with(Json objects, Json files = Json::object()) {
    make(Json{{"objects", std::move(objects)}, {"files", std::move(files)}});
    auto db = NotesDatabase::open(folder_, scratch_);
    // ASSERT_TRUE returns from the function it stands in, which therefore has to be void; the
    // opened database is handed over through database_.
    ASSERT_TRUE(db.ok()) << db.error();
    database_ = std::move(db).value();
  }
  // ZFILENAME and ZGENERATION1 may be null, which the file lookup has to cope with.
  static Json media(int pk, const std::string& media_id, const Json& file_name, const Json& generation = nullptr) {
    return Json{{"Z_PK", pk},
                {"Z_ENT", kMediaEntity},
                {"ZIDENTIFIER", media_id},
                {"ZFILENAME", file_name},
                {"ZGENERATION1", generation}};
  }
  // ZMEDIA holds the Z_PK of a media row, so media_pk must match the pk given to media().
  static Json attachment(int pk, const std::string& id, int media_pk) {
    return Json{{"Z_PK", pk}, {"Z_ENT", kAttachmentEntity}, {"ZIDENTIFIER", id}, {"ZMEDIA", media_pk}};
  }
  // Needs make_with first, as it dereferences database_. Leaving out the account means that no
  // account folder is known.
  std::string render(const std::string& id, const std::string& uti, std::optional<std::string> account = std::nullopt) {
    AttachmentContext context{*database_, std::move(account), kLabels, converter_};
    return attachment_text(render_attachment(context, id, uti));
  }
  std::unique_ptr<NotesDatabase> database_;
  // Tests change its program and time limit between calls of render.
  ImageConverter converter_;
};

TEST_F(Attachments, TablesBecomeMarkdownTables) {
  // table_blob encodes through protoc, so this has to be checked before the first table is built.
  const auto missing = testing::protoc_missing();
  ZARP_REQUIRE_PEER(missing.empty()) << missing;
  // The run's length of 5 covers "done" and its newline. Marked as done, the cell is expected to
  // come out with a ticked box and without the newline.
  const Json done_cell{
      {"row", 2},
      {"column", 0},
      {"note", Json{{"text", "done\n"},
                    {"runs", Json::array({Json{{"length", 5}, {"style", Json{{"type", 103}, {"done", true}}}}})}}}};
  const std::string table =
      table_blob(3, 2,
                 Json::array({text_cell(0, 0, "Name"), text_cell(0, 1, "Note"), text_cell(1, 0, "a|b"),
                              text_cell(1, 1, "first\nsecond"), done_cell}),
                 // A cell whose row UUID the table's rows do not know is dropped.
                 Json::array({Json{{"column", 1}, {"note", Json{{"text", "dropped"}}}}}));
  // This table has 101 * 100 = 10,100 cells and is expected to give the label instead of a table.
  const std::string big = table_blob(101, 100);
  make_with(Json::array(
      {Json{{"Z_PK", 1}, {"Z_ENT", kAttachmentEntity}, {"ZIDENTIFIER", "T1"}, {"ZMERGEABLEDATA1_hex", to_hex(table)}},
       Json{{"Z_PK", 2}, {"Z_ENT", kAttachmentEntity}, {"ZIDENTIFIER", "T2"}, {"ZMERGEABLEDATA1_hex", to_hex(big)}},
       Json{{"Z_PK", 3},
            {"Z_ENT", kAttachmentEntity},
            {"ZIDENTIFIER", "T3"},
            {"ZMERGEABLEDATA1_hex", to_hex(std::string("\x1f\x8b junk"))}}}));
  // The first row becomes the header, a pipe is escaped, and a newline within a cell turns into a
  // space. Row 2 has no cell in column 1, so that place stays empty.
  EXPECT_EQ(render("T1", "com.apple.notes.table"),
            "| Name | Note |\n| --- | --- |\n| a\\|b | first second |\n| \u2611 done |  |");
  EXPECT_EQ(render("T2", "com.apple.notes.table"), "[表格]");
  // The data begins like gzip but does not unpack, and the next id has no row at all. Both end in
  // the same label.
  EXPECT_EQ(render("T3", "com.apple.notes.table"), "[表格]");
  EXPECT_EQ(render("none", "com.apple.notes.table"), "[表格]");
}

TEST_F(Attachments, InlineTokensDrawingsAndFiles) {
  // The files sit in Media/<media id>/, with the generation as a further level if there is one,
  // and either at the root or below Accounts/<account>/. M-NONE gets a row but no file.
  make_with(
      Json::array({Json{{"Z_PK", 1}, {"Z_ENT", kAttachmentEntity}, {"ZIDENTIFIER", "TAG"}, {"ZALTTEXT", "#travel"}},
                   Json{{"Z_PK", 2}, {"Z_ENT", kAttachmentEntity}, {"ZIDENTIFIER", "BARE"}},
                   media(10, "M-PNG", "photo.png", "gen1"), attachment(11, "A-PNG", 10), media(12, "M-BIG", "big.png"),
                   attachment(13, "A-BIG", 12), media(14, "M-PDF", "doc.pdf"), attachment(15, "A-PDF", 14),
                   media(16, "M-HIDDEN", nullptr), attachment(17, "A-HIDDEN", 16), media(18, "M-NONE", "gone.png"),
                   attachment(19, "A-NONE", 18), media(20, "M-SEARCH", nullptr), attachment(21, "A-SEARCH", 20)}),
      Json{{"Accounts/ACC/Media/M-PNG/gen1/photo.png", to_hex(kPng)},
           {"Media/M-BIG/big.png", to_hex(kPng + std::string(11 << 20, 'x'))},
           {"Media/M-PDF/doc.pdf", to_hex("%PDF-1.4")},
           {"Media/M-HIDDEN/.DS_Store", to_hex("x")},
           {"Media/M-SEARCH/b/inner.jpg", to_hex(kJpeg)},
           {"Media/M-SEARCH/.hidden.png", to_hex(kPng)}});
  EXPECT_EQ(render("TAG", "com.apple.notes.inlinetextattachment.hashtag"), "#travel");
  EXPECT_EQ(render("BARE", "com.apple.notes.inlinetextattachment.mention"), "");
  // No row has the id X, so the type alone leads to the drawing label.
  EXPECT_EQ(render("X", "com.apple.drawing.2"), "[绘图]");
  EXPECT_EQ(render("A-PNG", "public.png", "ACC"), "![](data:image/png;base64," + base64_encode(kPng) + ")");
  // Without the account, only the root's Media folder is searched.
  EXPECT_EQ(render("A-PNG", "public.png"), "[附件]");
  // The file starts as a PNG but has over 11 << 20 = 11,534,336 bytes, and is expected to be named
  // instead of embedded.
  EXPECT_EQ(render("A-BIG", "public.png"), "[附件: big.png]");
  EXPECT_EQ(render("A-PDF", "com.adobe.pdf"), "[附件: doc.pdf]");
  // The media row has no file name and its folder holds just a dot file, which is not taken as the
  // attachment.
  EXPECT_EQ(render("A-HIDDEN", "public.data"), "[附件]");
  // The row names gone.png, but with no file found the name is not shown either.
  EXPECT_EQ(render("A-NONE", "public.png"), "[附件]");
  // With no name in the row, the search goes down into the subfolder b and passes over
  // .hidden.png.
  EXPECT_EQ(render("A-SEARCH", "public.jpeg"), "![](data:image/jpeg;base64," + base64_encode(kJpeg) + ")");
  EXPECT_EQ(render("missing", "public.png"), "[附件]");
}

// Puts ".." or a path into each part that comes from the database: the file name, the media id and
// the generation. The absolute name matters because joining a path with an absolute one discards
// the left side.
TEST_F(Attachments, NamesFromTheDatabaseNeverLeadOutsideTheFolder) {
  make_with(
      Json::array({media(10, "M1", ".."), attachment(11, "DOTDOT", 10), media(12, "M2", "../../../secret.png"),
                   attachment(13, "CLIMB", 12), media(14, "..", "secret.png"), attachment(15, "MEDIA-UP", 14),
                   media(16, "M3", "secret.png", ".."), attachment(17, "GEN-UP", 16), media(18, "M4", "/etc/hostname"),
                   attachment(19, "ABSOLUTE", 18), media(20, "M5", "link.png"), attachment(21, "LINK", 20)}),
      Json{{"Media/M5/placeholder.txt", to_hex("x")}});
  // Real images are placed where a climbing name could lead, so that a wrong lookup would show up
  // as an embedded picture. They are written after make_with, which creates the Media folders.
  std::ofstream(base_ / "secret.png", std::ios::binary) << kPng;
  std::ofstream(folder_ / "Media" / "secret.png", std::ios::binary) << kPng;
  std::filesystem::create_symlink(base_ / "secret.png", folder_ / "Media/M5/link.png");
  // A bare label is expected, without even the file name from the row.
  for (const char* id : {"DOTDOT", "CLIMB", "MEDIA-UP", "GEN-UP", "ABSOLUTE"})
    EXPECT_EQ(render(id, "public.png"), "[附件]") << id;
  // A link at the file's place is not followed; the folder's own file is taken instead.
  EXPECT_EQ(render("LINK", "public.png"), "[附件: placeholder.txt]");
}

class Conversion : public Attachments {
 protected:
  // A HEIC-named file (the converter never looks at the content here) and a stand-in converter.
  void make_heic(const std::string& bytes = "not really heic") {
    make_with(Json::array({media(10, "M", "IMG_0001.HEIC"), attachment(11, "A", 10)}),
              Json{{"Media/M/IMG_0001.HEIC", to_hex(bytes)}});
  }
  // Every call overwrites the same file, so a test has one script at a time. The stream is a
  // temporary and closes at the end of its statement, which matters because Linux refuses to
  // execute a file still open for writing.
  std::filesystem::path script(const std::string& body) {
    const auto path = base_ / "converter.sh";
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
  }
};

TEST_F(Conversion, TheConverterGetsItsArgumentsAndItsJpegIsEmbedded) {
  make_heic();
  // Known bytes for the script to copy, so the embedded result can be compared exactly.
  std::ofstream(base_ / "made.jpg", std::ios::binary) << kJpeg;
  // Checks the argument list exactly as libvips's thumbnail wants it, then writes a JPEG.
  converter_.program = script(
      "[ \"$1\" = thumbnail ] && [ \"$4\" = 2560 ] && [ \"$5\" = --height ] && [ \"$6\" = 2560 ] && "
      "[ \"$7\" = --size ] && [ \"$8\" = down ] && [ $# = 8 ] || exit 3\n"
      "case \"$2\" in */source.heic) ;; *) exit 4 ;; esac\n"
      "case \"$3\" in *'.jpg[Q=85]') ;; *) exit 5 ;; esac\n"
      "cp '" +
      (base_ / "made.jpg").string() + "' \"${3%\\[Q=85\\]}\"");
  EXPECT_EQ(render("A", "public.heic"), "![](data:image/jpeg;base64," + base64_encode(kJpeg) + ")");
  // Nothing of the conversion is left in the scratch folder but the database copy.
  for (const auto& e : std::filesystem::directory_iterator(database_->scratch()))
    EXPECT_TRUE(e.path().filename().string().starts_with("NoteStore.sqlite")) << e.path();
}

TEST_F(Conversion, AConverterThatFailsOrHangsLeavesAPlaceholder) {
  make_heic();
  converter_.program = script("exit 1");
  EXPECT_EQ(render("A", "public.heic"), "[附件: IMG_0001.HEIC]");
  // This script succeeds but writes something else, so the output's content must be checked as
  // well as the exit status.
  converter_.program = script("echo not a jpeg > \"${3%\\[Q=85\\]}\"");
  EXPECT_EQ(render("A", "public.heic"), "[附件: IMG_0001.HEIC]");
  // exec puts sleep in the place of the shell, so that stopping the process ends the sleep itself.
  converter_.program = script("exec sleep 30");
  converter_.limit = std::chrono::milliseconds(300);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(render("A", "public.heic"), "[附件: IMG_0001.HEIC]");
  // The bound lies far above the 300 ms limit to allow for a slow machine, yet below the 30
  // seconds of the sleep.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  // Here the program cannot even be started.
  converter_.program = base_ / "no-such-program";
  EXPECT_EQ(render("A", "public.heic"), "[附件: IMG_0001.HEIC]");
}

// The real converter on a real HEIC photo: Debian's libvips-tools (HEIC through libheif) and heif-enc.
TEST_F(Conversion, ARealHeicPhotoBecomesAJpeg) {
  ZARP_REQUIRE_PEER(std::system("test -x /usr/bin/vips") == 0)
      << "vips (Debian libvips-tools; scripts/bootstrap installs it)";
  ZARP_REQUIRE_PEER(std::system("command -v heif-enc >/dev/null 2>&1") == 0)
      << "heif-enc (Debian libheif-examples; scripts/bootstrap installs it)";
  const auto png = base_ / "photo.png";
  const auto heic = base_ / "photo.heic";
  // Makes a black picture of 64 by 48 pixels with three bands, which heif-enc then turns into the
  // HEIC input.
  ASSERT_EQ(std::system(("/usr/bin/vips black '" + png.string() + "' 64 48 --bands 3 >/dev/null 2>&1").c_str()), 0);
  ASSERT_EQ(std::system(("heif-enc -q 50 -o '" + heic.string() + "' '" + png.string() + "' >/dev/null 2>&1").c_str()),
            0);
  std::ifstream in(heic, std::ios::binary);
  make_heic(std::string(std::istreambuf_iterator<char>(in), {}));
  // converter_ is left at its defaults here, unlike in the tests with scripts.
  const std::string out = render("A", "public.heic");
  ASSERT_TRUE(out.starts_with("![](data:image/jpeg;base64,")) << out.substr(0, 80);
  // The prefix "![](data:image/jpeg;base64," has 27 characters, and the closing parenthesis makes
  // the 28 to take off the length.
  auto jpeg = base64_decode(out.substr(27, out.size() - 28));
  ASSERT_TRUE(jpeg.ok());
  EXPECT_EQ(sniff_image_type(*jpeg), std::optional<std::string>("image/jpeg"));
}

// Three bytes are enough for a JPEG. The WebP case needs more than the 4 + 4 + 4 = 12 bytes of
// RIFF, size and WEBP, hence the extra x.
TEST(Sniff, WebImagesByTheirFirstBytes) {
  EXPECT_EQ(sniff_image_type(kPng), "image/png");
  EXPECT_EQ(sniff_image_type("\xff\xd8\xff"), "image/jpeg");
  EXPECT_EQ(sniff_image_type("GIF87a..."), "image/gif");
  EXPECT_EQ(sniff_image_type("RIFF\x01\x02\x03\x04WEBPx"), "image/webp");
  EXPECT_EQ(sniff_image_type("RIFF\x01\x02\x03\x04WEBP"), std::nullopt);  // 12 bytes: too short
  EXPECT_EQ(sniff_image_type("GI"), std::nullopt);
  EXPECT_EQ(sniff_image_type("%PDF-1.4"), std::nullopt);
}

}  // namespace
}  // namespace zarp::apple_notes
