/*
 * Pins down which relative paths a vault accepts, and the exact output of its hash and time
 * helpers. A table runs validate_vault_path with and without the markdown requirement, then one
 * accepted path is checked for its split into segments.
 */
#include <gtest/gtest.h>

#include <string>

#include "zarp/obsidian_vault/vault_errors.h"
#include "zarp/obsidian_vault/vault_paths.h"

namespace zarp::obsidian_vault {
namespace {

TEST(VaultPath, TheRulesRefuseEveryWayOutAndHiddenPlaces) {
  struct Case {
    std::string path;
    bool markdown;
    bool ok;
  };
  // 4093 + 3 = 4096 bytes is the longest path accepted. The last case has 4097 bytes and no
  // markdown requirement, so only its length can refuse it.
  const std::string longest = std::string(4093, 'a') + ".md";
  const Case cases[] = {
      {"Daily/2024/a.md", true, true},
      {"Note.MD", true, true},
      {".md", true, false},
      {"", false, false},
      {"/a.md", false, false},
      {"a//b.md", false, false},
      {"a/", false, false},
      {".obsidian/app.json", false, false},
      {"x/.hidden.md", false, false},
      {"x/../y.md", false, false},
      {"node_modules/a.md", false, false},
      {"a\\b.md", false, false},
      {std::string("a\0b.md", 6), false, false},
      {"notes/a.txt", true, false},
      {"notes/a.txt", false, true},
      {longest, true, true},
      {longest + "x", false, false},
  };
  for (const auto& c : cases) {
    auto segments = validate_vault_path(c.path, c.markdown);
    EXPECT_EQ(segments.ok(), c.ok) << c.path.substr(0, 40);
    if (!segments.ok()) {
      EXPECT_EQ(segments.error(), errors::kInvalidPath);
    }
  }
  EXPECT_EQ(*validate_vault_path("Daily/2024/a.md", true), (std::vector<std::string>{"Daily", "2024", "a.md"}));
}

TEST(VaultPath, HashAndMillisecondsAreExact) {
  EXPECT_EQ(content_hash("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // 1 s gives 1000 and 999,900,000 ns gives 999.9, which is cut to 999 and not rounded up.
  EXPECT_EQ(modified_ms({1, 999'900'000}), 1999u);
  // A time before the epoch becomes 0, as the result is unsigned.
  EXPECT_EQ(modified_ms({-5, 0}), 0u);
}

}  // namespace
}  // namespace zarp::obsidian_vault
