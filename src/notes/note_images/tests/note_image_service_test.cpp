/*
 * Tests the commands and the scheme answers against a store in a temporary folder. Besides the
 * returned values it checks the folder itself, since a refused save must not create anything and a
 * save that meets an older file changes that file's form. One test runs saves in parallel to show
 * that a single image wins.
 */
#include <gtest/gtest.h>

#include <thread>

#include "note_image_fixture.h"
#include "zarp/base/encoding.h"
#include "zarp/note_images/note_image_service.h"

namespace zarp::note_images {
namespace {

namespace stdfs = std::filesystem;
using testing::kGif;
using testing::kId;
using testing::kJpeg;
using testing::kPng;

using Service = testing::DataFolder;

// Encodes without checking, so a test can pair a type with bytes that do not belong to it.
ImageAsset asset(const char* mime, const std::string& bytes) { return {mime, base64_encode(bytes)}; }

TEST_F(Service, SavesOnceAndReadsBackAsTheCommandAnswers) {
  const auto local = store("local");
  auto saved = save_note_image(local, kId, asset("image/png", kPng));
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_TRUE(saved->is_null());
  // A GIF would get another file name than the stored PNG, so the refusal comes from the read
  // before the write and not from the write-once rule.
  EXPECT_EQ(save_note_image(local, kId, asset("image/gif", kGif)).error(), "NOTE_IMAGE_STORAGE");
  auto loaded = load_note_image(local, kId);
  ASSERT_TRUE(loaded.ok());
  // Compares the text, so the order of the members, mime before data, is fixed too.
  EXPECT_EQ(dump_json(*loaded), R"({"mime":"image/png","data":")" + base64_encode(kPng) + "\"}");
}

TEST_F(Service, RefusesBadInputBeforeWriting) {
  const auto local = store("local");
  struct Case {
    const char* name;
    std::string id;
    ImageAsset asset;
  };
  const Case cases[] = {
      {"upper-case id", "0F8FAD5B-D9CB-469F-A165-70867728950E", asset("image/png", kPng)},
      {"png called jpeg", kId, asset("image/jpeg", kPng)},
      {"empty data", kId, {"image/png", ""}},
      {"one byte too many", kId, asset("image/png", kPng + std::string(kMaxImageBytes, 'x'))},
  };
  for (const auto& c : cases) EXPECT_EQ(save_note_image(local, c.id, c.asset).error(), "NOTE_IMAGE_INVALID") << c.name;
  // The owner folder is created by the first write, so its absence shows that no refused save got
  // that far.
  EXPECT_FALSE(stdfs::exists(local.dir));
  EXPECT_EQ(load_note_image(local, "nope").error(), "NOTE_IMAGE_INVALID");
  EXPECT_EQ(load_note_image(local, kId).error(), "NOTE_IMAGE_MISSING");
}

TEST_F(Service, AnOlderJsonImageInTheOwnerFolderCountsAsTaken) {
  const auto local = store("local");
  put(local.dir / (std::string(kId) + ".json"), R"({"mime":"image/jpeg","data":")" + base64_encode(kJpeg) + "\"}");
  EXPECT_EQ(save_note_image(local, kId, asset("image/png", kPng)).error(), "NOTE_IMAGE_STORAGE");
  // The refused save still had an effect: its read turned the JSON file into a .jpg with the old
  // image.
  EXPECT_EQ(slurp(local.dir / (std::string(kId) + ".jpg")), kJpeg);
}

TEST_F(Service, OfEightSavesOfOneIdOneWinsAndItsImageIsWhole) {
  const auto local = store("local");
  std::vector<std::string> inputs;
  // Each input is over 2 MiB and filled with its own letter, so a file mixed from two savers would
  // equal none of them.
  for (char c = 'a'; c < 'a' + 8; ++c) inputs.push_back(kPng + std::string(2 << 20, c));
  // The slots start out as successes, and each thread writes only its own one, so no lock is
  // needed.
  std::vector<Result<Json>> results(8, Json(nullptr));
  std::vector<std::thread> savers;
  for (size_t i = 0; i < 8; ++i)
    savers.emplace_back([&, i] { results[i] = save_note_image(local, kId, asset("image/png", inputs[i])); });
  for (auto& t : savers) t.join();
  std::string winner;
  size_t wins = 0;
  for (size_t i = 0; i < 8; ++i) {
    if (results[i].ok()) {
      ++wins;
      winner = inputs[i];
    } else {
      EXPECT_EQ(results[i].error(), "NOTE_IMAGE_STORAGE");
    }
  }
  EXPECT_EQ(wins, 1u);
  // A plain comparison in EXPECT_TRUE keeps a failure from printing megabytes of image.
  EXPECT_TRUE(slurp(local.dir / (std::string(kId) + ".png")) == winner);
  // The seven losers must leave no partial or temporary file in the folder.
  EXPECT_EQ(std::distance(stdfs::directory_iterator(local.dir), stdfs::directory_iterator()), 1);
}

TEST(SchemePath, TakesThePathVerbatimWithoutQueryOrLeadingSlashes) {
  // "a%2Fb" stays as it is, so an encoded slash does not become a path separator. A URL with only
  // a host, with or without a query, gives an empty path.
  const std::pair<const char*, const char*> cases[] = {
      {"note-image://localhost/abc", "abc"},     {"note-image://localhost///abc?v=123", "abc"},
      {"note-image://localhost/a%2Fb", "a%2Fb"}, {"note-image://localhost", ""},
      {"note-image://localhost?x", ""},
  };
  for (const auto& [uri, path] : cases) EXPECT_EQ(scheme_path(uri), path) << uri;
  EXPECT_TRUE(note_schemes_refused("plugin-dev-weather"));
  EXPECT_FALSE(note_schemes_refused("main"));
}

TEST_F(Service, TheSchemeAnswersEachOutcomeWithItsStatus) {
  const auto local = store("local");
  ASSERT_TRUE(save_note_image(local, kId, asset("image/gif", kGif)).ok());
  const std::string damaged = "11111111-2222-3333-4444-555555555555";
  put(local.dir / (damaged + ".png"), "damaged");
  // Stands for a data folder that could not be resolved.
  const Result<NoteImageStore> unresolved = fail(errors::kStorage);
  struct Case {
    const char* name;
    const Result<NoteImageStore>* store;
    const char* method;
    std::string id;
    int status;
  };
  const Result<NoteImageStore> resolved = local;
  // The last row has a wrong method and a bad identifier as well, and must still give 500, because
  // the store is checked first.
  const Case cases[] = {
      {"found", &resolved, "GET", kId, 200},
      {"posted", &resolved, "POST", kId, 405},
      {"bad id", &resolved, "GET", "x", 400},
      {"missing", &resolved, "GET", "99999999-2222-3333-4444-555555555555", 404},
      {"damaged", &resolved, "GET", damaged, 422},
      {"no data folder", &unresolved, "GET", kId, 500},
      {"no data folder, posted", &unresolved, "POST", "x", 500},
  };
  for (const auto& c : cases) {
    auto reply = note_image_reply(*c.store, c.method, c.id);
    EXPECT_EQ(reply.status, c.status) << c.name;
    if (c.status != 200) {
      EXPECT_TRUE(reply.headers.empty() && reply.body.empty()) << c.name;
    }
  }
  // Joins both steps as for a real request: the extra slash and the query have to be gone before
  // the identifier is checked.
  auto reply = note_image_reply(resolved, "GET", scheme_path("note-image://localhost//" + std::string(kId) + "?v=9"));
  EXPECT_EQ(reply.body, kGif);
  const std::vector<std::pair<std::string, std::string>> headers{
      {"Content-Type", "image/gif"},
      {"Content-Length", std::to_string(kGif.size())},
      {"Cache-Control", "private, max-age=31536000, immutable"},
      {"X-Content-Type-Options", "nosniff"}};
  EXPECT_EQ(reply.headers, headers);
}

}  // namespace
}  // namespace zarp::note_images
