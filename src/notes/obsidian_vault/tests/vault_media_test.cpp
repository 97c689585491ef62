/*
 * Checks media files in a vault by three routes: listing and reading by relative path, saving new
 * files, and the scheme reply that serves a file by URL path with byte ranges. The fixture grants
 * the vault, and its helpers build the doubly encoded URL and pick out reply headers. Much of it
 * guards two rules: nothing outside the vault is served or written, and a save never replaces what
 * already has the name.
 */
#include "zarp/obsidian_vault/vault_media.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "vault_fixture.h"
#include "zarp/base/encoding.h"
#include "zarp/obsidian_vault/vault_errors.h"
#include "zarp/obsidian_vault/vault_paths.h"
#include "zarp/obsidian_vault/vault_resolve.h"

namespace zarp::obsidian_vault {
namespace {

namespace stdfs = std::filesystem;

class Media : public testing::TempFolder {
 protected:
  void SetUp() override {
    TempFolder::SetUp();
    grants_ = std::make_unique<VaultGrantStore>(base_ / kGrantsFileName);
    ASSERT_TRUE(grants_->add_vault_grant(vault_).ok());
    root_ = vault_.string();
  }
  // The URL path the front end builds: the root encoded twice, the relative path once.
  std::string url_path(const std::string& relative) const {
    // For a root "/t/V" and "a.png" the inner step gives "%2Ft%2FV/a.png" and the outer one
    // "%252Ft%252FV%2Fa.png". After one decoding the first "/" therefore ends the root, whatever
    // slashes the root itself holds.
    return percent_encode_unreserved(percent_encode_unreserved(root_) + "/" + relative);
  }
  note_images::SchemeReply get(const std::string& relative, std::optional<std::string> range = std::nullopt) {
    // The `true` is the flag that answers 405 when false, as SchemeRefusals shows; no range asks
    // for the file from its start.
    return vault_file_reply(grants_.get(), true, url_path(relative), range);
  }
  static std::string header(const note_images::SchemeReply& r, const std::string& name) {
    for (const auto& [k, v] : r.headers)
      if (k == name) return v;
    // A marker rather than an empty text, so that an absent header differs from an empty one.
    return "<none>";
  }
  static std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    // The bytes repeat only after 253, which does not divide 4 MiB: 4194304 % 253 is 70, so the
    // second piece starts elsewhere in the cycle than the first, and a piece cut at the wrong
    // offset shows up.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 31 % 253);
    return bytes;
  }
  std::unique_ptr<VaultGrantStore> grants_;
  std::string root_;
};

TEST(MediaTypes, ByExtensionWithoutRegardToCase) {
  struct Case {
    const char* name;
    const char* type;  // null: no media file
  };
  const Case cases[] = {{"Clip.MOV", "video/quicktime"},
                        {"a.JPEG", "image/jpeg"},
                        {"x.m4v", "video/mp4"},
                        {"song.FLAC", "audio/flac"},
                        {"doc.pdf", "application/pdf"},
                        {"archive.tar.gz", nullptr},
                        {"README", nullptr},
                        {"a.md", nullptr},
                        {"png", nullptr}};
  for (const auto& c : cases) {
    auto type = media_type_for(c.name);
    if (c.type) {
      ASSERT_TRUE(type) << c.name;
      EXPECT_EQ(*type, c.type) << c.name;
    } else {
      EXPECT_FALSE(type) << c.name;
    }
  }
  EXPECT_TRUE(is_image_name("Photo.HEIC"));
  // A leading dot begins a hidden name, not an extension.
  EXPECT_FALSE(is_image_name(".png"));
  EXPECT_FALSE(is_image_name("clip.mp4"));
}

TEST_F(Media, ListHoldsMediaFilesOnlyOutsideHiddenFolders) {
  put(vault_ / "a.png", "p");
  put(vault_ / "sub/b.mp3", "m");
  put(vault_ / "c.md", "# c");
  put(vault_ / ".trash/d.png", "d");
  auto listed = vault_media(*grants_, root_);
  ASSERT_TRUE(listed.ok()) << listed.error();
  // Two plain texts in braces make a JSON array, while the nested braces used for a status below
  // make an object.
  EXPECT_EQ(*listed, (Json{"a.png", "sub/b.mp3"}));
  auto refused = vault_media(*grants_, (base_ / "elsewhere").string());
  ASSERT_FALSE(refused.ok());
}

TEST_F(Media, ReadImageReturnsRawBytesUpTo32MiB) {
  // Exactly the largest size that may be read; "over.png" below is one byte longer.
  const std::string png = pattern(kMaxImageReadBytes);
  put(vault_ / "img/full.png", png);
  auto read = vault_read_image(*grants_, root_, "img/full.png");
  ASSERT_TRUE(read.ok()) << read.error();
  ASSERT_TRUE(read->is_binary());
  EXPECT_EQ(std::string(read->get_binary().begin(), read->get_binary().end()), png);

  put(vault_ / "img/over.png", pattern(kMaxImageReadBytes + 1));
  put(vault_ / "clip.mp4", "v");
  put(base_ / "outside.png", "secret");
  stdfs::create_symlink(base_ / "outside.png", vault_ / "img/escape.png");
  stdfs::create_symlink(vault_ / "img/full.png", vault_ / "inner.png");
  struct Case {
    const char* path;
    const char* text;
  };
  // A clip is media but no image, so its name is refused as a path, like one that climbs out of
  // the vault. A file over the limit, a missing one and a link leading outside share one error.
  const Case cases[] = {
      {"img/over.png", errors::kImageUnreadable},    {"clip.mp4", errors::kInvalidPath},
      {"img/missing.png", errors::kImageUnreadable}, {"nowhere/missing.png", errors::kImageUnreadable},
      {"img/escape.png", errors::kImageUnreadable},  {"../outside.png", errors::kInvalidPath}};
  for (const auto& c : cases) {
    auto r = vault_read_image(*grants_, root_, c.path);
    ASSERT_FALSE(r.ok()) << c.path;
    EXPECT_EQ(r.error(), c.text) << c.path;
  }
  // A link at the last segment that stays inside the vault is followed.
  EXPECT_TRUE(vault_read_image(*grants_, root_, "inner.png").ok());
}

TEST_F(Media, SaveWritesOnceAndNeverReplaces) {
  auto first = vault_save_media(*grants_, root_, "attachments/a.png", "first");
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ((*first)["status"], "written");
  EXPECT_EQ((*first)["hash"], content_hash("first"));
  EXPECT_EQ((*first)["size"], 5);
  struct stat st {};
  ASSERT_EQ(::stat((vault_ / "attachments/a.png").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  // The reported time must be that of the stored file, since a caller may compare it with later
  // listings.
  EXPECT_EQ((*first)["modifiedMs"], modified_ms(st.st_mtim));

  auto second = vault_save_media(*grants_, root_, "attachments/a.png", "second");
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(*second, (Json{{"status", "exists"}}));
  EXPECT_EQ(slurp(vault_ / "attachments/a.png"), "first");
  // A folder or a link of that name counts as taken too.
  stdfs::create_directory(vault_ / "attachments/dir.png");
  // The link's target does not exist, so a check that followed it would find the name free, and a
  // write through it would create the file outside the vault.
  stdfs::create_symlink(base_ / "nowhere", vault_ / "attachments/link.png");
  EXPECT_EQ(*vault_save_media(*grants_, root_, "attachments/dir.png", "x"), (Json{{"status", "exists"}}));
  EXPECT_EQ(*vault_save_media(*grants_, root_, "attachments/link.png", "x"), (Json{{"status", "exists"}}));
  EXPECT_FALSE(stdfs::exists(base_ / "nowhere"));

  // In order: a type that is not media, no extension, a hidden folder, and a way out of the vault.
  for (const char* bad : {"notes/a.md", "a", ".hidden/a.png", "../a.png"}) {
    auto r = vault_save_media(*grants_, root_, bad, "x");
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error(), errors::kInvalidPath) << bad;
  }
  // No temporary was left anywhere.
  for (const auto& e : stdfs::recursive_directory_iterator(vault_))
    EXPECT_EQ(e.path().filename().string().find(".zarp-"), std::string::npos) << e.path();
}

TEST_F(Media, SaveTakesExactly200MiBAndRefusesOneByteMore) {
  // Built one byte too long and shortened below, so that the two saves differ by that byte alone.
  std::string body(kMaxMediaSaveBytes + 1, 'v');
  auto over = vault_save_media(*grants_, root_, "big/clip.webm", body);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error(), errors::kTooLarge);
  // The refusal comes before the parent folder is made.
  EXPECT_FALSE(stdfs::exists(vault_ / "big"));
  body.pop_back();
  auto written = vault_save_media(*grants_, root_, "big/clip.webm", body);
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ((*written)["size"], kMaxMediaSaveBytes);
}

TEST_F(Media, EightSavesOfOneNameLeaveOneWrittenWhole) {
  std::vector<std::string> bodies;
  // Each body is 1 MiB of one letter of its own, so a file mixed from two saves would equal none
  // of them.
  for (int i = 0; i < 8; ++i) bodies.push_back(std::string(1 << 20, static_cast<char>('a' + i)));
  std::vector<std::string> statuses(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      // Each thread reads its own body and writes its own element of `statuses`, which is read
      // only after the joins, so no lock is needed.
      auto r = vault_save_media(*grants_, root_, "race.png", bodies[i]);
      statuses[i] = r.ok() ? (*r)["status"].get<std::string>() : r.error();
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "written"), 1);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "exists"), 7);
  // Which save wins is open; the stored file must only be one body, whole.
  const std::string stored = slurp(vault_ / "race.png");
  EXPECT_NE(std::find(bodies.begin(), bodies.end(), stored), bodies.end());
}

TEST_F(Media, SchemeRefusals) {
  put(vault_ / "a.png", "png");
  put(vault_ / "a.txt", "text");
  put(base_ / "secret.png", "secret");
  stdfs::create_symlink(base_ / "secret.png", vault_ / "escape.png");
  stdfs::create_symlink(base_, vault_ / "linked");
  EXPECT_EQ(vault_file_reply(grants_.get(), false, url_path("a.png"), std::nullopt).status, 405);
  struct Case {
    std::string path;
    int status;
  };
  // This folder does not exist, yet through the scheme it answers 403, the same as a root without
  // a grant.
  const std::string other = percent_encode_unreserved(percent_encode_unreserved((base_ / "other").string()) + "/a.png");
  // A file that is no media gives 415. Missing files and paths through a link leading outside give
  // 404, although "secret.png" exists behind both links. Hidden or climbing paths, a root with no
  // file after it and bytes that are not UTF-8 give 400.
  const Case cases[] = {
      {other, 403},
      {url_path("a.txt"), 415},
      {url_path("missing.png"), 404},
      {url_path("no/such.png"), 404},
      {url_path("escape.png"), 404},
      {url_path("linked/secret.png"), 404},
      {url_path(".obsidian/a.png"), 400},
      {url_path("../secret.png"), 400},
      {percent_encode_unreserved(percent_encode_unreserved(root_)), 400},
      {"%FF%FE", 400},
  };
  for (const auto& c : cases) {
    auto r = vault_file_reply(grants_.get(), true, c.path, std::nullopt);
    EXPECT_EQ(r.status, c.status) << c.path;
    EXPECT_TRUE(r.headers.empty()) << c.path;
    EXPECT_TRUE(r.body.empty()) << c.path;
  }
  // The first argument may be an error in place of a store; with no grants to consult, the reply
  // is 403 even for a file that exists.
  EXPECT_EQ(vault_file_reply(fail(errors::kGrantNotSaved), true, url_path("a.png"), std::nullopt).status, 403);
}

TEST_F(Media, SchemeSendsLargeFilesInFourMiBPieces) {
  // 40 MiB, which is ten pieces of 4194304 bytes.
  const std::string video = pattern(41'943'040);
  put(vault_ / "clips/long video.mp4", video);
  auto whole = get("clips/long video.mp4");
  // Even without a range a file this large is answered in part: the first piece, with the full
  // size in Content-Range so that the reader can ask for the next.
  EXPECT_EQ(whole.status, 206);
  EXPECT_EQ(header(whole, "Content-Range"), "bytes 0-4194303/41943040");
  EXPECT_EQ(whole.body, video.substr(0, 4'194'304));
  // An open end is cut to one piece: 4194304 + 4194304 - 1 = 8388607 is the last byte sent.
  auto next = get("clips/long video.mp4", "bytes=4194304-");
  EXPECT_EQ(next.status, 206);
  EXPECT_EQ(header(next, "Content-Range"), "bytes 4194304-8388607/41943040");
  EXPECT_EQ(next.body, video.substr(4'194'304, 4'194'304));
  std::vector<std::string> names;
  for (const auto& h : next.headers) names.push_back(h.first);
  // The order of the headers is checked as well as their names.
  EXPECT_EQ(names, (std::vector<std::string>{"Content-Type", "Accept-Ranges", "Cache-Control", "X-Content-Type-Options",
                                             "Content-Length", "Content-Range"}));
  EXPECT_EQ(header(next, "Cache-Control"), "no-cache");
}

TEST_F(Media, SchemeRangesOnAThousandBytes) {
  const std::string audio = pattern(1000);
  put(vault_ / "a.mp3", audio);
  auto plain = get("a.mp3");
  EXPECT_EQ(plain.status, 200);
  EXPECT_EQ(plain.body, audio);
  EXPECT_EQ(header(plain, "Content-Length"), "1000");
  EXPECT_EQ(header(plain, "Content-Range"), "<none>");
  struct Case {
    const char* range;
    std::size_t first, last;
  };
  // The last 500 of 1000 bytes start at 500; a suffix longer than the file is cut to the whole of
  // it, still as 206; of several ranges only the first is served, here one byte.
  for (const Case& c : {Case{"bytes=-500", 500, 999}, Case{"bytes=-2000", 0, 999}, Case{"bytes=0-0,5-9", 0, 0},
                        Case{"bytes=10-19", 10, 19}}) {
    auto r = get("a.mp3", std::string(c.range));
    EXPECT_EQ(r.status, 206) << c.range;
    EXPECT_EQ(r.body, audio.substr(c.first, c.last - c.first + 1)) << c.range;
  }
  // A start after the end, a start just past the last byte 999, an empty suffix, no number, and a
  // unit in the wrong case. The 416 reply tells the real size and has no other header.
  for (const char* bad : {"bytes=5-2", "bytes=1000-", "bytes=-0", "bytes=abc", "Bytes=0-1"}) {
    auto r = get("a.mp3", std::string(bad));
    EXPECT_EQ(r.status, 416) << bad;
    EXPECT_EQ(r.headers, (std::vector<std::pair<std::string, std::string>>{{"Content-Range", "bytes */1000"}}));
  }
  // An empty file has no byte a range could name, so it is a plain 200, without Content-Length.
  put(vault_ / "empty.wav", "");
  auto empty = get("empty.wav");
  EXPECT_EQ(empty.status, 200);
  EXPECT_TRUE(empty.body.empty());
  EXPECT_EQ(header(empty, "Content-Length"), "<none>");
  EXPECT_EQ(header(empty, "Content-Type"), "audio/wav");
}

TEST_F(Media, AFolderSwappedForALinkBeforeItIsOpenedServesNothingOutside) {
  put(vault_ / "sub/a.png", "inside");
  put(base_ / "out/a.png", "outside");
  // The hook runs after a place was checked and before it is opened. At "sub" it moves the real
  // folder out of the vault and puts a link to "out" in its place, where a file of the same name
  // waits.
  vault_testing::set_between_check_and_open([this](const stdfs::path& place) {
    if (place.filename() != "sub") return;
    stdfs::rename(vault_ / "sub", base_ / "moved");
    stdfs::create_directory_symlink(base_ / "out", vault_ / "sub");
  });
  auto r = get("sub/a.png");
  EXPECT_EQ(r.status, 404);
  EXPECT_TRUE(r.body.empty());
  // The same swap before a save: nothing is written outside the vault.
  stdfs::remove(vault_ / "sub");
  stdfs::rename(base_ / "moved", vault_ / "sub");
  auto saved = vault_save_media(*grants_, root_, "sub/new.png", "bytes");
  // The hook holds `this`, so it must be cleared before the test object goes.
  vault_testing::set_between_check_and_open(nullptr);
  // Either an error or another status will do; what counts is that neither the link's target nor
  // the moved folder, now outside the vault, received the file.
  EXPECT_FALSE(saved.ok() && (*saved)["status"] == "written");
  EXPECT_FALSE(stdfs::exists(base_ / "out/new.png"));
  EXPECT_FALSE(stdfs::exists(base_ / "moved/new.png"));
}

}  // namespace
}  // namespace zarp::obsidian_vault
