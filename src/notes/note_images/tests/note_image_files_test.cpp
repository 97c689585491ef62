/*
 * Tests the identifier and signature checks, the base64 form, and reading and writing in folders.
 * The folder tests plant files directly with put(), which goes around the write-once rule and so
 * can create damaged, oversized or older files. They then check both the answer and what is left
 * on disk.
 */
#include <gtest/gtest.h>

#include "note_image_fixture.h"
#include "zarp/base/encoding.h"
#include "zarp/note_images/note_image_files.h"

namespace zarp::note_images {
namespace {

namespace stdfs = std::filesystem;
using testing::kGif;
using testing::kId;
using testing::kJpeg;
using testing::kPng;
using testing::kWebp;

TEST(Identifier, OnlyTheLowerCaseLayoutIsAccepted) {
  struct Case {
    const char* text;
    bool ok;
  };
  // The refused rows each break one rule: upper case throughout or in the last digit alone,
  // braces, one character too few or too many, a first dash one place late with the length still
  // 36, a path, and "g" as a digit.
  const Case cases[] = {
      {kId, true},
      {"00000000-0000-0000-0000-000000000000", true},
      {"0F8FAD5B-D9CB-469F-A165-70867728950E", false},
      {"0f8fad5b-d9cb-469f-a165-70867728950E", false},
      {"{0f8fad5b-d9cb-469f-a165-70867728950e}", false},
      {"0f8fad5b-d9cb-469f-a165-70867728950", false},
      {"0f8fad5b-d9cb-469f-a165-70867728950ee", false},
      {"0f8fad5bd-9cb-469f-a165-70867728950e", false},
      {"../../../../../../../../../etc/passwd", false},
      {"0f8fad5b-d9cb-469f-a165-70867728950g", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_lowercase_uuid(c.text), c.ok) << c.text;
}

TEST(ImageBytes, TypeSignatureAndSizeMustAgree) {
  struct Case {
    const char* mime;
    std::string bytes;
    bool ok;
  };
  // Exactly kMaxImageBytes long, so it must pass, while the same text with one more byte must
  // fail.
  const std::string largest = kPng + std::string(kMaxImageBytes - kPng.size(), 'x');
  // The WebP rows give explicit lengths because their size field holds zero bytes, which would end
  // a plain C string early. "WEBX" has the right length but the wrong tail, and the 11-byte row
  // falls one short of the minimum. The six bytes of "GIF87a" are just enough.
  const Case cases[] = {
      {"image/png", kPng, true},
      {"image/jpeg", kJpeg, true},
      {"image/webp", kWebp, true},
      {"image/gif", kGif, true},
      {"image/gif", "GIF87a", true},
      {"image/jpeg", kPng, false},
      {"image/png", kPng.substr(0, 7), false},
      {"image/webp", std::string("RIFF\x04\x00\x00\x00WEBX", 12), false},
      {"image/webp", std::string("RIFF\x04\x00\x00\x00WEB", 11), false},
      {"image/gif", "GIF88a", false},
      {"image/svg+xml", "<svg/>", false},
      {"IMAGE/PNG", kPng, false},
      {"image/png", "", false},
      {"image/png", largest, true},
      {"image/png", largest + "x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(image_bytes_valid(c.mime, c.bytes), c.ok) << c.mime << " " << c.bytes.size();
}

TEST(ImageAssetForm, ReadsObjectOrArrayAndDecodesOnlyCanonicalBase64) {
  // Members may come in any order and an unknown one is ignored. "AA==" is no PNG, yet this step
  // succeeds, because the bytes are checked only on decoding.
  auto object = read_image_asset(*parse_json(R"({"data":"AA==","extra":1,"mime":"image/png"})"));
  ASSERT_TRUE(object.ok()) << object.error();
  EXPECT_EQ(object->mime, "image/png");
  auto array = read_image_asset(*parse_json(R"(["image/gif","R0lGODlh"])"));
  ASSERT_TRUE(array.ok());
  EXPECT_EQ(decode_image_asset(*array), std::optional<std::string>("GIF89a"));
  EXPECT_FALSE(read_image_asset(*parse_json(R"({"mime":"image/png"})")).ok());
  EXPECT_FALSE(read_image_asset(*parse_json(R"({"mime":1,"data":""})")).ok());

  // 16 bytes encode to 24 characters ending in "==", so cutting at the first "=" below gives the
  // same data without its padding, which is refused. So is a line break inside the text.
  const std::string good = base64_encode(kPng);
  struct Case {
    std::string data;
    bool ok;
  };
  const Case cases[] = {
      {good, true},
      {good.substr(0, good.find('=')), false},
      {good.substr(0, 8) + "\n" + good.substr(8), false},
      {"", false},
      {std::string(kMaxAssetDataBytes + 4, 'A'), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(decode_image_asset({"image/png", c.data}).has_value(), c.ok) << c.data.substr(0, 20);
}

using Folder = testing::DataFolder;

TEST_F(Folder, TheFirstTypeWhoseFileExistsDecides) {
  // The GIF is written first, which shows that the order of the type table decides and not the
  // order of creation.
  put(data_ / (std::string(kId) + ".gif"), kGif);
  put(data_ / (std::string(kId) + ".png"), kPng);
  auto image = read_note_image_in(data_, kId);
  ASSERT_TRUE(image.ok());
  EXPECT_EQ(image->mime, "image/png");
  EXPECT_EQ(image->bytes, kPng);

  // The good GIF is still there, but the damaged PNG comes first and ends the search.
  put(data_ / (std::string(kId) + ".png"), "not a png");
  EXPECT_EQ(read_note_image_in(data_, kId).error(), "NOTE_IMAGE_INVALID");
  EXPECT_EQ(read_note_image_in(data_, "0f8fad5b-d9cb-469f-a165-000000000000").error(), "NOTE_IMAGE_MISSING");
  EXPECT_EQ(read_note_image_in(data_, "../x").error(), "NOTE_IMAGE_INVALID");
}

TEST_F(Folder, AFileOverTheLimitIsRefusedBeforeItIsRead) {
  // The start is a proper JPEG signature, so only the size can be the reason for the refusal.
  put(data_ / (std::string(kId) + ".jpg"), kJpeg + std::string(kMaxImageBytes, 'x'));
  EXPECT_EQ(read_note_image_in(data_, kId).error(), "NOTE_IMAGE_INVALID");
}

TEST_F(Folder, AnOlderJsonFileIsAnsweredRewrittenAndRemoved) {
  const auto json = data_ / (std::string(kId) + ".json");
  // Blanks before the object and a newline after it are accepted, unlike the trailing "x" in the
  // bad texts below.
  put(json, R"(  {"mime":"image/jpeg","data":")" + base64_encode(kJpeg) + "\"}\n");
  auto image = read_note_image_in(data_, kId);
  ASSERT_TRUE(image.ok()) << image.error();
  EXPECT_EQ(image->bytes, kJpeg);
  EXPECT_FALSE(stdfs::exists(json));
  EXPECT_EQ(slurp(data_ / (std::string(kId) + ".jpg")), kJpeg);

  // Text after the object, a repeated member and text that is not JSON must be reported as
  // invalid, not as missing.
  const char* bad[] = {R"({"mime":"image/jpeg","data":"AA=="} x)",
                       R"({"mime":"image/jpeg","mime":"image/png","data":""})", "not json"};
  const std::string other = "11111111-2222-3333-4444-555555555555";
  for (const char* text : bad) {
    put(data_ / (other + ".json"), text);
    EXPECT_EQ(read_note_image_in(data_, other).error(), "NOTE_IMAGE_INVALID") << text;
  }
}

TEST_F(Folder, WritesOnceAndRefusesTheSameNameAgain) {
  const auto dir = data_ / "note-images" / "owner";
  ASSERT_TRUE(write_note_image(dir, kId, "image/webp", kWebp).ok());
  EXPECT_EQ(slurp(dir / (std::string(kId) + ".webp")), kWebp);
  // Different bytes under the same name: the comparison further down shows that the first ones
  // stayed.
  EXPECT_EQ(write_note_image(dir, kId, "image/webp", kWebp + "2").error(), "NOTE_IMAGE_STORAGE");
  EXPECT_EQ(write_note_image(dir, kId, "image/bmp", "BM").error(), "NOTE_IMAGE_INVALID");
  EXPECT_EQ(slurp(dir / (std::string(kId) + ".webp")), kWebp);
  // A single entry means that neither the refused writes nor the successful one left a temporary
  // file behind.
  EXPECT_EQ(std::distance(stdfs::directory_iterator(dir), stdfs::directory_iterator()), 1);
}

TEST_F(Folder, ASignedInOwnerReadsLocalImagesAndKeepsACopyButNotTheReverse) {
  const auto local = store("local");
  const auto account = store("account:" + std::string(64, 'a'));
  EXPECT_EQ(local.dir, data_ / "note-images" / "25bf8e1a2393f110");  // SHA-256 of "local", first 8 bytes
  // The root comes first and the "local" folder second.
  ASSERT_EQ(account.fallback_dirs.size(), 2u);
  EXPECT_EQ(account.fallback_dirs[1], local.dir);
  EXPECT_EQ(local.fallback_dirs, std::vector<stdfs::path>{data_ / "note-images"});

  ASSERT_TRUE(write_note_image(local.dir, kId, "image/png", kPng).ok());
  auto found = read_note_image(account, kId);
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(slurp(account.dir / (std::string(kId) + ".png")), kPng);
  // The image is copied to the account, not moved, so it stays readable after signing out.
  EXPECT_TRUE(stdfs::exists(local.dir / (std::string(kId) + ".png")));

  const std::string theirs = "11111111-2222-3333-4444-555555555555";
  ASSERT_TRUE(write_note_image(account.dir, theirs, "image/gif", kGif).ok());
  // The "local" store lists only its own folder and the root, so an image in an account's folder
  // is out of its reach.
  EXPECT_EQ(read_note_image(local, theirs).error(), "NOTE_IMAGE_MISSING");
}

// Two writes follow from one read: the JSON file becomes a GIF file in the root where it lay, and
// the found image is then copied into the owner folder.
TEST_F(Folder, AnOlderFileInTheRootIsMigratedThereAndCopiedToTheOwner) {
  const auto root = data_ / "note-images";
  put(root / (std::string(kId) + ".json"), R"({"mime":"image/gif","data":")" + base64_encode(kGif) + "\"}");
  const auto local = store("local");
  auto image = read_note_image(local, kId);
  ASSERT_TRUE(image.ok()) << image.error();
  EXPECT_EQ(slurp(root / (std::string(kId) + ".gif")), kGif);
  EXPECT_FALSE(stdfs::exists(root / (std::string(kId) + ".json")));
  EXPECT_EQ(slurp(local.dir / (std::string(kId) + ".gif")), kGif);
}

TEST_F(Folder, ADamagedImageInTheOwnerFolderDoesNotFallBack) {
  const auto local = store("local");
  put(local.dir / (std::string(kId) + ".png"), "damaged");
  // A good copy in the root makes sure that the error comes from stopping at the owner folder and
  // not from finding nothing.
  put(data_ / "note-images" / (std::string(kId) + ".png"), kPng);
  EXPECT_EQ(read_note_image(local, kId).error(), "NOTE_IMAGE_INVALID");
}

}  // namespace
}  // namespace zarp::note_images
