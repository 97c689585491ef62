// The preference and agent-session requests the core builds for the island.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "zarp/base/encoding.h"
#include "zarp/island/errors.h"
#include "zarp/island/fake_native.h"
#include "zarp/island/requests.h"

namespace zarp::island {
namespace {

namespace fs = std::filesystem;

TEST(IslandPreferencesRequest, ArgumentsBecomeTheRequestObject) {
  // Compared as text, so the order of the members and the explicit nulls are checked too.
  EXPECT_EQ(dump_json(preferences_request({}).value()),
            R"({"preferences":{},"reset":false,"previewSound":false,"agentHooks":null,"command":null})");

  PreferencesArgs args;
  args.enabled = false;
  // Says true where args.enabled says false; the separate argument has to win, while "sound"
  // passes through untouched.
  args.preferences = Json{{"enabled", true}, {"sound", false}};
  args.reset = true;
  args.agent_hooks = true;
  args.command = std::string(40, 'c');
  EXPECT_EQ(preferences_request(args).value(), (Json{{"preferences", {{"enabled", false}, {"sound", false}}},
                                                     {"reset", true},
                                                     {"previewSound", false},
                                                     {"agentHooks", true},
                                                     {"command", std::string(40, 'c')}}));

  // 40 bytes are accepted above; one more turns the command into null while the request itself
  // still succeeds.
  args.command = std::string(41, 'c');
  EXPECT_EQ(preferences_request(args).value()["command"], nullptr);
  // 13 letters and one character of three bytes: well under the limit, and passed on unchanged.
  args.command = std::string(13, 'x') + "\xE4\xB8\xAD";  // 16 bytes
  EXPECT_EQ(preferences_request(args).value()["command"], *args.command);

  // An array is valid JSON but not an object, so here the whole request fails.
  args.preferences = Json::array();
  auto refused = preferences_request(args);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), errors::kInvalidPreferences);
}

// preferences_reply takes over the text and releases it, so a literal will not do and each reply
// needs an allocation of its own. The extra byte is for the closing zero.
char* module_copy(const char* text) {
  char* copy = static_cast<char*>(std::malloc(std::strlen(text) + 1));
  std::strcpy(copy, text);
  return copy;
}

TEST(IslandPreferencesRequest, TheModulesReplyBecomesTheAnswer) {
  EXPECT_EQ(preferences_reply(module_copy(R"({"available":true})")).value(), (Json{{"available", true}}));
  auto null_reply = preferences_reply(nullptr);
  ASSERT_FALSE(null_reply.ok());
  EXPECT_EQ(null_reply.error(), errors::kPreferencesUnavailable);
  auto unreadable = preferences_reply(module_copy("{oops"));
  ASSERT_FALSE(unreadable.ok());
  // A reply that cannot be parsed gives the parser's own message, which names the line, and not
  // the text used for a null reply.
  EXPECT_NE(unreadable.error().find("line 1"), std::string::npos) << unreadable.error();
}

TEST(IslandAgentSession, SessionAndCommandWordAreChecked) {
  struct Case {
    std::string command, session;
    bool ok;
  };
  // The session may have 1 to 200 bytes, so 0 and 201 fail. "list" is no known command, and "Read"
  // fails because case counts.
  const Case cases[] = {
      {"read", "s", true}, {"send", std::string(200, 's'), true},  {"stop", "s", true},  {"image", "s", true},
      {"read", "", false}, {"read", std::string(201, 's'), false}, {"list", "s", false}, {"Read", "s", false},
  };
  for (const auto& c : cases) {
    AgentSessionArgs args{c.command, c.session, {}, {}, {}};
    Status s = check_agent_session_args(args);
    EXPECT_EQ(s.ok(), c.ok) << c.command << " " << c.session.size();
    if (!s.ok()) {
      EXPECT_EQ(s.error(), errors::kInvalidSessionRequest);
    }
  }
  std::string chinese;
  for (int i = 0; i < 66; ++i) chinese += "\xE4\xB8\xAD";  // 198 bytes
  EXPECT_TRUE(check_agent_session_args({"read", chinese, {}, {}, {}}).ok());
  // 67 characters would be far below a limit of 200 characters, so the refusal shows that bytes
  // are counted.
  chinese += "\xE4\xB8\xAD";  // 67 characters, 201 bytes
  EXPECT_FALSE(check_agent_session_args({"read", chinese, {}, {}, {}}).ok());
}

TEST(IslandAgentSession, DataUrlsDecideTheImageType) {
  const std::string png = base64_encode("png-bytes");
  struct Case {
    std::string url;
    const char* extension;  // nullptr: refused with `failure`
    const char* failure;
  };
  // "data:image/jpg" is long enough but is no listed type; "jpg" is only the extension given to
  // "data:image/jpeg". "data:image/x" has 12 characters, fewer than the shortest header of 14. The
  // last URL has no comma at all, which is a different failure from an unsupported type.
  const Case cases[] = {
      {"data:image/png;base64," + png, "png", nullptr},
      {"data:image/jpeg;base64," + png, "jpg", nullptr},
      {"data:image/gif," + png, "gif", nullptr},
      {"data:image/webp;base64," + png, "webp", nullptr},
      {"data:image/jpg;base64," + png, nullptr, errors::kUnsupportedImage},
      {"data:image/x," + png, nullptr, errors::kUnsupportedImage},
      {"data:text/plain;base64," + png, nullptr, errors::kUnsupportedImage},
      {"data:image/png;base64" + png, nullptr, errors::kInvalidImage},
  };
  for (const auto& c : cases) {
    auto image = decode_pasted_image(c.url);
    if (c.extension) {
      ASSERT_TRUE(image.ok()) << c.url << ": " << image.error();
      EXPECT_EQ(image->extension, c.extension);
      EXPECT_EQ(image->bytes, "png-bytes");
    } else {
      ASSERT_FALSE(image.ok()) << c.url;
      EXPECT_EQ(image.error(), c.failure) << c.url;
    }
  }
  // Padding is required: the decoder's own description.
  auto unpadded = decode_pasted_image("data:image/png;base64,YWI");
  ASSERT_FALSE(unpadded.ok());
  EXPECT_NE(unpadded.error(), errors::kUnsupportedImage);
}

TEST(IslandAgentSession, TheSizeLimitIsTwentyMebibytesDecoded) {
  // Exactly at the limit. The encoded text is about 26.7 MiB and is still accepted, so only the
  // decoded size counts.
  const std::string limit(kMaxPastedImageBytes, 'x');
  EXPECT_TRUE(decode_pasted_image("data:image/png," + base64_encode(limit)).ok());
  auto over = decode_pasted_image("data:image/png," + base64_encode(limit + "x"));
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error(), errors::kImageTooLarge);
}

// Runs whole session requests against the fake module, with a temporary runtime directory for the
// stored images.
struct SessionFolder : ::testing::Test {
  void SetUp() override {
    native_fake::reset();
    std::string tmpl = (fs::temp_directory_path() / "zarp-island-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    runtime_dir = tmpl;
  }
  void TearDown() override { fs::remove_all(runtime_dir); }
  std::vector<fs::path> pastes() const {
    std::vector<fs::path> out;
    // The folder appears only once an image has been decoded, so a missing folder means no pastes
    // and is not an error.
    if (!fs::exists(runtime_dir / "zarp-island-paste")) return out;
    for (const auto& e : fs::directory_iterator(runtime_dir / "zarp-island-paste")) out.push_back(e.path());
    return out;
  }
  fs::path runtime_dir;
};

TEST_F(SessionFolder, TheRequestCarriesTheStoredImagesTheCutTextAndTheStamp) {
  native_fake::set_agent_session_reply(R"({"ok":true})");
  AgentSessionArgs args{"send", "s-1", std::string(25'000, 't'), {}, std::nullopt};
  // Nine images are one more than a request may carry; each has a different content.
  for (int i = 0; i < 9; ++i)
    args.images.push_back("data:image/png;base64," + base64_encode("img" + std::to_string(i)));
  auto reply = run_agent_session(args, runtime_dir);
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(*reply, (Json{{"ok", true}}));

  const auto sent = parse_json(native_fake::texts_of("zarp_island_agent_session").at(0)).value();
  EXPECT_EQ(sent["command"], "send");
  // 25,000 characters were given and the text is cut to 20,000.
  EXPECT_EQ(sent["text"].get<std::string>().size(), 20'000u);
  EXPECT_EQ(sent["stamp"], nullptr);
  ASSERT_EQ(sent["images"].size(), 8u);
  for (std::size_t i = 0; i < 8; ++i) {
    const fs::path path = sent["images"][i].get<std::string>();
    EXPECT_EQ(path.parent_path(), runtime_dir / "zarp-island-paste");
    // The index at the end of the name shows that the paths keep the order of the images.
    EXPECT_TRUE(path.filename().string().ends_with("-" + std::to_string(i) + ".png")) << path;
  }
  // The ninth image was left out before it was decoded, so it has no file either.
  EXPECT_EQ(pastes().size(), 8u);
}

TEST_F(SessionFolder, ABadSecondImageFailsAndTheFirstFileStays) {
  AgentSessionArgs args{"read", "s", std::nullopt, {}, "st"};
  // "data:image/bmp" has 14 characters and so passes the length check; it fails because the type
  // is not listed. By then the GIF has already been written.
  args.images = {"data:image/gif," + base64_encode("GIF89a"), "data:image/bmp," + base64_encode("BM")};
  auto reply = run_agent_session(args, runtime_dir);
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error(), errors::kUnsupportedImage);
  EXPECT_EQ(pastes().size(), 1u);
  // The request is built only after all images are stored, so the module was never called.
  EXPECT_TRUE(native_fake::texts_of("zarp_island_agent_session").empty());
}

TEST_F(SessionFolder, WithoutTheModulesAnswerTheIslandIsUnavailable) {
  // No reply was set after the reset, so the fake answers null, which becomes kIslandUnavailable.
  auto reply = run_agent_session({"read", "s", std::nullopt, {}, "st"}, runtime_dir);
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error(), errors::kIslandUnavailable);
  // The request did go out. Its missing text was sent as "" and not as null, unlike a missing
  // stamp.
  EXPECT_EQ(native_fake::texts_of("zarp_island_agent_session").at(0),
            R"({"command":"read","session":"s","text":"","images":[],"stamp":"st"})");
}

}  // namespace
}  // namespace zarp::island
