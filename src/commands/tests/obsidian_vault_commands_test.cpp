/*
 * Drives the vault commands through the dispatcher against real folders under the harness's data
 * folder. A root must first be granted, either directly in the grant store or by a scripted folder
 * pick, before the file commands accept it. The tests then follow files through write, list, read
 * and rename, and media through a raw-body save, a listing and a binary read. Refusals are
 * compared by their exact text, since that text is what the caller receives.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "command_harness.h"
#include "zarp/base/crypto.h"
#include "zarp/base/encoding.h"
#include "zarp/base/json.h"
#include "zarp/commands/obsidian_vault_commands.h"
#include "zarp/obsidian_vault/vault_grants.h"
#include "zarp/obsidian_vault/vault_paths.h"
#include "zarp/testing/json.h"

namespace zarp::dispatch {
namespace {

using testing::CommandHarness;

using zarp::test_support::j;

// A vault granted in the harness's data folder, as the folder pick would leave it.
std::string granted_vault() {
  // The path is made canonical before it is granted, and the same spelling is returned, so that
  // the root sent by a test matches the stored grant even if the data folder is reached through a
  // symlink.
  const auto vault = std::filesystem::canonical(testing::data_folder()) / "Vault";
  std::filesystem::create_directories(vault);
  auto* grants = obsidian_vault::vault_grant_store().value();
  EXPECT_TRUE(grants->add_vault_grant(vault).ok());
  return vault.string();
}

TEST(ObsidianVaultCommands, WriteListReadAndRenameThroughTheDispatcher) {
  CommandHarness h;
  const std::string root = granted_vault();
  // A null `expectedHash` goes with a file that does not exist yet. The `Daily` folder is not made
  // beforehand either; the write has to create it.
  auto written = h.call("obsidian_vault_write",
                        Json{{"root", root}, {"path", "Daily/a.md"}, {"content", "hi"}, {"expectedHash", nullptr}});
  ASSERT_TRUE(written->resolved) << written->value.dump();
  EXPECT_EQ(written->value["status"], "written");

  auto listed = h.call("obsidian_vault_list", Json{{"root", root}});
  ASSERT_TRUE(listed->resolved);
  EXPECT_EQ(listed->value[0]["path"], "Daily/a.md");

  auto read = h.call("obsidian_vault_read", Json{{"root", root}, {"paths", Json::array({"Daily/a.md"})}});
  ASSERT_TRUE(read->resolved);
  EXPECT_EQ(read->value[0]["content"], "hi");

  // Rename is given the hash of the content the caller last saw, here of "hi" as written above.
  // The target `b.md` also moves the file out of `Daily` to the vault's top.
  auto renamed =
      h.call("obsidian_vault_rename",
             Json{{"root", root}, {"from", "Daily/a.md"}, {"to", "b.md"}, {"expectedHash", sha256_hex("hi")}});
  ASSERT_TRUE(renamed->resolved);
  EXPECT_EQ(renamed->value["status"], "renamed");
}

TEST(ObsidianVaultCommands, ArgumentsAndRootsAreCheckedFirst) {
  CommandHarness h;
  const std::string root = granted_vault();
  struct Case {
    const char* command;
    Json args;
    std::string text;
  };
  // The first two cases separate a missing key from a null one: write needs the key but takes
  // null, as the test above shows, while trash refuses null. The last two separate a folder that
  // does not exist from one that exists without a grant. The data folder is the parent of the
  // granted vault, so a grant does not reach upwards.
  const Case cases[] = {
      {"obsidian_vault_write", Json{{"root", root}, {"path", "a.md"}, {"content", "x"}},
       "invalid args `expectedHash` for command `obsidian_vault_write`: command obsidian_vault_write missing "
       "required key expectedHash"},
      {"obsidian_vault_trash", Json{{"root", root}, {"path", "a.md"}, {"expectedHash", nullptr}},
       "invalid args `expectedHash` for command `obsidian_vault_trash`: invalid type: null, expected a string"},
      {"obsidian_vault_list", Json{{"root", "/nowhere/at/all"}}, "找不到 Obsidian 库文件夹"},
      {"obsidian_vault_list", Json{{"root", testing::data_folder().string()}}, "请重新选择 Obsidian 库文件夹"},
  };
  for (const auto& c : cases) {
    auto r = h.call(c.command, c.args);
    EXPECT_FALSE(r->resolved) << c.command;
    EXPECT_EQ(r->value, Json(c.text)) << c.command;
  }
}

TEST(ObsidianVaultCommands, ThePickAsksThePanelOnTheMainThreadAndGrantsTheChoice) {
  CommandHarness h;
  folder_chooser::ScriptedFolderChooser panel;
  // The registry is built anew so that the pick command uses the scripted panel instead of a real
  // one.
  h.registry = CommandRegistry{};
  commands::register_obsidian_vault_commands(h.registry, panel);
  const auto folder = std::filesystem::canonical(testing::data_folder()) / "Picked";
  // The `.obsidian` subfolder is what the `"obsidian":true` in the pick's answer rests on.
  std::filesystem::create_directories(folder / ".obsidian");
  // One answer is used per panel shown: the first pick is closed without a choice and resolves to
  // null, the second returns the folder.
  panel.answers = {std::nullopt, folder.string()};

  // `text` is accepted as an array in field order here and as an object in the next pick.
  auto closed = h.call("obsidian_vault_pick", j(R"({"text":["Choose a vault","Open"]})"));
  ASSERT_TRUE(closed->resolved) << closed->value.dump();
  EXPECT_TRUE(closed->value.is_null());
  auto picked = h.call("obsidian_vault_pick", j(R"({"text":{"message":"Choose a vault","prompt":"Open"}})"));
  ASSERT_TRUE(picked->resolved) << picked->value.dump();
  EXPECT_EQ(dump_json(picked->value), R"({"root":")" + folder.string() + R"(","name":"Picked","obsidian":true})");
  ASSERT_EQ(panel.asked.size(), 2u);
  EXPECT_EQ(panel.asked[1].message, "Choose a vault");
  EXPECT_EQ(panel.asked[1].prompt, "Open");

  // Nothing in this test adds a grant by hand, so the listing resolves only because the pick
  // granted the folder.
  auto listed = h.call("obsidian_vault_list", Json{{"root", folder.string()}});
  EXPECT_TRUE(listed->resolved) << listed->value.dump();
  // The missing `prompt` is refused before the panel is shown, which is why the count of questions
  // stays at two.
  auto refused = h.call("obsidian_vault_pick", j(R"({"text":{"message":"m"}})"));
  EXPECT_FALSE(refused->resolved);
  EXPECT_EQ(panel.asked.size(), 2u);
}

TEST(ObsidianVaultCommands, MediaListImageBytesAndARawAttachmentSave) {
  CommandHarness h;
  const std::string root = granted_vault();
  // The lengths are explicit because the data holds a NUL byte, at which a plain C string would
  // end. The 8-byte signature and 7 further bytes, including 0xFF, make 15 bytes that are not
  // valid UTF-8.
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\0\xff body", 7);
  // The front end percent-encodes root and path into the headers; the body is the file's bytes.
  auto saved = h.call_raw("obsidian_vault_save_media", png,
                          {{"X-Vault-Root", percent_encode_unreserved(root)},
                           {"x-vault-path", percent_encode_unreserved("Pasted image 20250102030405.png")}});
  ASSERT_TRUE(saved->resolved) << saved->value.dump();
  EXPECT_EQ(saved->value["status"], "written");
  // The hash is taken over the raw bytes, so a match shows that the body was not altered as text
  // on its way in.
  EXPECT_EQ(saved->value["hash"], obsidian_vault::content_hash(png));

  auto listed = h.call("obsidian_vault_media", Json{{"root", root}});
  ASSERT_TRUE(listed->resolved) << listed->value.dump();
  EXPECT_NE(std::find(listed->value.begin(), listed->value.end(), Json("Pasted image 20250102030405.png")),
            listed->value.end());

  auto image = h.call("obsidian_vault_read_image", Json{{"root", root}, {"path", "Pasted image 20250102030405.png"}});
  ASSERT_TRUE(image->resolved) << image->value.dump();
  // The image comes back as a binary JSON value and is compared byte for byte with what was saved.
  ASSERT_TRUE(image->value.is_binary());
  EXPECT_EQ(std::string(image->value.get_binary().begin(), image->value.get_binary().end()), png);

  // A null `text` marks the one case that resolves; the others must fail with that text.
  struct Case {
    const char* why;
    std::optional<std::string> root;  // none: a JSON call
    std::string path;
    const char* text;
  };
  // "%FF" decodes to a single byte that is not UTF-8, so it can name no root. The "taken" path
  // decodes to the image saved above, and the answer is "exists" instead of a second write. The
  // JSON case carries a granted root and still fails, because this command needs a raw body.
  const Case cases[] = {
      {"JSON body", std::nullopt, "", "写入 Obsidian 库失败"},
      {"taken", percent_encode_unreserved(root), "Pasted%20image%2020250102030405.png", nullptr},
      {"root not valid UTF-8 once decoded", "%FF", "a.png", "找不到 Obsidian 库文件夹"},
      {"no media name", percent_encode_unreserved(root), "a.md", "Obsidian 库中的文件路径无效"},
  };
  for (const auto& c : cases) {
    // The header names are lower case here, while the first save sent `X-Vault-Root`; both
    // spellings must work.
    auto r = c.root
                 ? h.call_raw("obsidian_vault_save_media", png, {{"x-vault-root", *c.root}, {"x-vault-path", c.path}})
                 : h.call("obsidian_vault_save_media", Json{{"root", root}, {"path", "a.png"}});
    if (!c.text) {
      EXPECT_TRUE(r->resolved) << c.why;
      EXPECT_EQ(r->value, (Json{{"status", "exists"}})) << c.why;
      continue;
    }
    EXPECT_FALSE(r->resolved) << c.why;
    EXPECT_EQ(r->value, Json(c.text)) << c.why;
  }
}

}  // namespace
}  // namespace zarp::dispatch
