/*
 * Runs saving and the scheme's replies against stores made in the fixture's data folder. Some
 * tests save through the service, while others put files straight into the store folder, which
 * lets them plant content a save would refuse. Expected bodies are cut from the same generated
 * bytes, so offsets and lengths are checked by content as well as by header.
 */
#include "zarp/note_videos/note_video_service.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>
#include <vector>

#include "note_image_fixture.h"
#include "zarp/note_videos/note_video_files.h"

namespace zarp::note_videos {
namespace {

using note_images::NoteImageStore;
using note_images::owner_folder_name;
using note_images::SchemeReply;
using Videos = note_images::testing::DataFolder;

constexpr const char* kId = "0f8fad5b-d9cb-469f-a165-70867728950e";
const std::string kOwner = "account:" + std::string(64, 'a');

// Builds bytes that pass the MP4 signature check; `size` must be at least 8.
std::string mp4(std::size_t size) {
  std::string bytes(size, '\0');
  // The length 8 is given because the text starts with NULs, which would otherwise end it at once.
  // The literal is split so that the "f" of "ftyp" is not read as a further hex digit of \x18.
  bytes.replace(0, 8,
                std::string("\0\0\0\x18"
                            "ftyp",
                            8));
  // The pattern repeats only every 251 bytes, so a slice taken from a slightly wrong offset does
  // not compare equal.
  for (std::size_t i = 8; i < size; ++i) bytes[i] = static_cast<char>(i * 7 % 251);
  return bytes;
}
std::string webm(std::size_t size) {
  std::string bytes(size, 'w');
  bytes.replace(0, 4, "\x1a\x45\xdf\xa3");
  return bytes;
}

std::string header(const SchemeReply& reply, const std::string& name) {
  for (const auto& [k, v] : reply.headers)
    if (k == name) return v;
  return "<none>";
}

TEST_F(Videos, SaveChecksTypeIdentifierSizeAndSignatureInOrder) {
  const NoteImageStore s = store("local");
  struct Case {
    const char* id;
    const char* mime;
    std::string body;
    const char* text;
  };
  // Every case but the last fails on type, identifier or signature. The last body has no valid
  // signature either, so kTooLarge shows that size is checked first; the empty body passes the
  // size check and fails on its signature.
  const Case cases[] = {
      {kId, "video/ogg", mp4(64), errors::kInvalid},
      {"0F8FAD5B-D9CB-469F-A165-70867728950E", "video/mp4", mp4(64), errors::kInvalid},
      {kId, "", mp4(64), errors::kInvalid},
      {kId, "video/mp4", "", errors::kInvalid},
      {kId, "video/mp4", webm(64), errors::kInvalid},
      {kId, "video/webm", mp4(64), errors::kInvalid},
      {kId, "video/mp4", std::string(kMaxVideoBytes + 1, 'x'), errors::kTooLarge},
  };
  for (const auto& c : cases) {
    auto r = save_note_video(s, c.id, c.mime, c.body);
    ASSERT_FALSE(r.ok()) << c.mime;
    EXPECT_EQ(r.error(), c.text) << c.mime << " " << c.body.size();
  }
  // A refused save leaves no trace: not even the owner folder is made.
  EXPECT_FALSE(std::filesystem::exists(s.dir));
}

TEST_F(Videos, ASavedVideoIsWrittenOnceAndItsIdentifierTakenAcrossTypesAndFolders) {
  // A WebM saved while signed out, in the "local" folder.
  ASSERT_TRUE(save_note_video(store("local"), kId, "video/webm", webm(100)).ok());
  EXPECT_EQ(slurp(data_ / "note-images" / owner_folder_name("local") / (std::string(kId) + ".webm")), webm(100));
  // Signed in as another owner, the same identifier is taken even for an MP4.
  auto again = save_note_video(store(kOwner), kId, "video/mp4", mp4(100));
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), errors::kStorage);
  // The refusal comes before the write, so the second owner's folder gets no file.
  EXPECT_FALSE(std::filesystem::exists(store(kOwner).dir / (std::string(kId) + ".mp4")));
  // A new identifier goes to the owner's own folder; exactly 200 MiB is accepted.
  const std::string other = "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee";
  // The size check refuses only what is greater than the limit. The MP4 bytes also serve for
  // QuickTime, since both are checked for "ftyp".
  auto big = mp4(kMaxVideoBytes);
  ASSERT_TRUE(save_note_video(store(kOwner), other, "video/quicktime", big).ok());
  struct stat st {};
  ASSERT_EQ(::stat((store(kOwner).dir / (other + ".mov")).c_str(), &st), 0);
  EXPECT_EQ(static_cast<std::uint64_t>(st.st_size), kMaxVideoBytes);
}

// The threads may all find the identifier free before one of them writes, so the write itself has
// to let exactly one through.
TEST_F(Videos, EightThreadsSavingOneIdentifierLeaveOneWholeInput) {
  const NoteImageStore s = store("local");
  std::vector<std::string> inputs;
  for (int i = 0; i < 8; ++i) {
    std::string bytes = mp4(1 << 20);
    // The 8 signature bytes stay, and the rest is one letter per input, "a" to "h"; a file mixed
    // from two inputs would equal none of them.
    std::fill(bytes.begin() + 8, bytes.end(), static_cast<char>('a' + i));
    inputs.push_back(std::move(bytes));
  }
  // Ints, not bools: vector<bool> packs its elements into shared bits, and threads writing
  // neighbouring ones would race. The -1 start makes a slot that was not filled pull the sum below
  // 1.
  std::vector<int> outcome(8, -1);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] { outcome[i] = save_note_video(s, kId, "video/mp4", inputs[i]).ok() ? 1 : 0; });
  for (auto& t : threads) t.join();
  int winners = 0;
  for (int o : outcome) winners += o;
  EXPECT_EQ(winners, 1);
  const std::string stored = slurp(s.dir / (std::string(kId) + ".mp4"));
  EXPECT_NE(std::find(inputs.begin(), inputs.end(), stored), inputs.end());
  // No temporary is left behind.
  std::size_t entries = 0;
  for (auto& e : std::filesystem::directory_iterator(s.dir)) entries += e.is_regular_file();
  EXPECT_EQ(entries, 1u);
}

TEST_F(Videos, SchemeAnswersRangesOfAtMostFourMebibytes) {
  const NoteImageStore s = store("local");
  const std::string big = mp4(10'000'000);
  put(s.dir / (std::string(kId) + ".mp4"), big);
  // An open-ended range on a larger file gets the first piece only; Content-Range carries the full
  // size, so the client can ask for the next one.
  auto r = note_video_reply(s, "GET", kId, "bytes=0-");
  EXPECT_EQ(r.status, 206);
  EXPECT_EQ(header(r, "Content-Range"), "bytes 0-4194303/10000000");
  EXPECT_EQ(header(r, "Content-Length"), "4194304");
  EXPECT_EQ(r.body, big.substr(0, 4'194'304));
  std::vector<std::string> names;
  for (const auto& h : r.headers) names.push_back(h.first);
  // The order is compared too: four common headers first, then the two the range branch appends.
  EXPECT_EQ(names, (std::vector<std::string>{"Content-Type", "Accept-Ranges", "Cache-Control", "X-Content-Type-Options",
                                             "Content-Length", "Content-Range"}));
  // The 1,000,000 bytes left are under the 4 MiB cap, so this piece runs to the end of the file.
  auto past = note_video_reply(s, "GET", kId, "bytes=9000000-");
  EXPECT_EQ(past.body, big.substr(9'000'000));
  EXPECT_EQ(header(past, "Content-Range"), "bytes 9000000-9999999/10000000");
  // Without a range the cap does not apply, and all 10,000,000 bytes come back.
  auto whole = note_video_reply(s, "GET", kId, std::nullopt);
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.body, big);
  EXPECT_EQ(header(whole, "Content-Range"), "<none>");
}

TEST_F(Videos, SchemeRefusalsOnAThousandByteVideo) {
  const NoteImageStore s = store("local");
  const std::string small = webm(1000);
  put(s.dir / (std::string(kId) + ".webm"), small);
  for (const char* range : {"bytes=5-2", "bytes=1000-", "bytes=-0", "bytes=abc", "Bytes=0-1"}) {
    auto r = note_video_reply(s, "GET", kId, std::string(range));
    EXPECT_EQ(r.status, 416) << range;
    // The whole list is compared, so a 416 must not carry Content-Type or the other common
    // headers.
    EXPECT_EQ(r.headers, (std::vector<std::pair<std::string, std::string>>{{"Content-Range", "bytes */1000"}}));
    EXPECT_TRUE(r.body.empty());
  }
  auto suffix = note_video_reply(s, "GET", kId, "bytes=-500");
  EXPECT_EQ(suffix.body, small.substr(500));
  EXPECT_EQ(note_video_reply(s, "GET", kId, "bytes=0-0,5-9").body, small.substr(0, 1));
  EXPECT_EQ(note_video_reply(s, "POST", kId, std::nullopt).status, 405);
  EXPECT_EQ(note_video_reply(s, "GET", "0F8FAD5B-D9CB-469F-A165-70867728950E", std::nullopt).status, 400);
  EXPECT_EQ(note_video_reply(s, "GET", "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee", std::nullopt).status, 404);
  // POST alone would give 405; the 500 shows that the store is checked before the method.
  EXPECT_EQ(note_video_reply(Result<NoteImageStore>(fail("NOTE_IMAGE_STORAGE")), "POST", kId, std::nullopt).status,
            500);
  // A stored MP4 whose bytes 4-7 are not "ftyp", and one shorter than the 12 signature bytes: 422 always.
  const std::string bad = "bbbbbbbb-bbbb-cccc-dddd-eeeeeeeeeeee";
  put(s.dir / (bad + ".mp4"), std::string(100, 'x'));
  EXPECT_EQ(note_video_reply(s, "GET", bad, std::nullopt).status, 422);
  EXPECT_EQ(note_video_reply(s, "GET", bad, "bytes=0-1").status, 422);
  const std::string tiny = "cccccccc-bbbb-cccc-dddd-eeeeeeeeeeee";
  // These 8 bytes hold a valid WebM signature; the refusal comes from the 12-byte read at the
  // start falling short.
  put(s.dir / (tiny + ".webm"), webm(8));
  EXPECT_EQ(note_video_reply(s, "GET", tiny, std::nullopt).status, 422);
}

TEST_F(Videos, ALinkInPlaceOfAVideoIsNotServed) {
  const NoteImageStore s = store("local");
  // The link's target is a valid MP4, so the 404 can only come from the link itself: the search
  // does not count it as a regular file.
  put(data_ / "elsewhere.mp4", mp4(100));
  std::filesystem::create_directories(s.dir);
  std::filesystem::create_symlink(data_ / "elsewhere.mp4", s.dir / (std::string(kId) + ".mp4"));
  EXPECT_EQ(note_video_reply(s, "GET", kId, std::nullopt).status, 404);
}

}  // namespace
}  // namespace zarp::note_videos
