// Projection checks at their edges and against the manifest's
// contributions, the card list's exact bytes, and the card action reader.
#include <gtest/gtest.h>

#include <functional>

#include "zarp/plugin_webview/projection.h"

namespace zarp::plugin_webview {
namespace {

// Five commands, so that the five-action case fails on the number of actions and not on an unknown
// command. With nullopt the contribution check is skipped.
Manifest manifest_with(std::optional<std::vector<Contribution>> contributions) {
  Manifest m;
  m.id = "dev.t";
  m.commands = {"a", "b", "c", "d", "e"};
  m.contributions = std::move(contributions);
  return m;
}

// Action i gets the command 'a' + i, so three actions carry "a", "b" and "c". With none, the
// "actions" member is left out altogether, which covers the absent form as well.
Json projection(std::string surface, int actions = 0) {
  Json p = {{"surface", surface}, {"title", "T"}, {"text", "x"}};
  Json list = Json::array();
  for (int i = 0; i < actions; ++i) list.push_back({{"command", std::string(1, char('a' + i))}, {"label", "L"}});
  if (actions > 0) p["actions"] = list;
  return p;
}

// Every case runs against a manifest without contributions, so a refusal can come only from the
// projection's own rules or the command list. Limits are tested in pairs, at the last accepted
// value and one past it.
TEST(Projection, Rules) {
  const Manifest open = manifest_with(std::nullopt);
  struct Case {
    const char* name;
    std::function<Json()> params;
    bool passes;
  };
  const std::vector<Case> cases = {
      {"4 actions", [] { return projection("island", 4); }, true},
      {"5 actions", [] { return projection("island", 5); }, false},
      {"same command twice",
       [] {
         Json p = projection("island", 2);
         // Turns the second action's "b" into "a"; both commands are in the manifest, so only the
         // repeat can be refused.
         p["actions"][1]["command"] = "a";
         return p;
       },
       false},
      {"label of 80 bytes",
       [] {
         Json p = projection("tray", 1);
         p["actions"][0]["label"] = std::string(80, 'l');
         return p;
       },
       true},
      {"label of 81 bytes",
       [] {
         Json p = projection("tray", 1);
         p["actions"][0]["label"] = std::string(81, 'l');
         return p;
       },
       false},
      {"empty label",
       [] {
         Json p = projection("tray", 1);
         p["actions"][0]["label"] = "";
         return p;
       },
       false},
      {"command not in the manifest",
       [] {
         Json p = projection("tray", 1);
         p["actions"][0]["command"] = "zz";
         return p;
       },
       false},
      {"title of 160 bytes, text of 2000",
       [] {
         Json p = projection("tray");
         p["title"] = std::string(160, 't');
         p["text"] = std::string(2000, 'x');
         return p;
       },
       true},
      {"title of 161 bytes",
       [] {
         Json p = projection("tray");
         p["title"] = std::string(161, 't');
         return p;
       },
       false},
      {"text of 2001 bytes",
       [] {
         Json p = projection("tray");
         p["text"] = std::string(2001, 'x');
         return p;
       },
       false},
      {"deadline at the limit",
       [] {
         Json p = projection("tray");
         p["deadline"] = kMaxDeadline;
         return p;
       },
       true},
      {"deadline above the limit",
       [] {
         Json p = projection("tray");
         // One more still fits in 64 bits, so the member reads well and the range check is what
         // refuses it.
         p["deadline"] = kMaxDeadline + 1;
         return p;
       },
       false},
      {"deadline null",
       [] {
         Json p = projection("tray");
         // An explicit null counts as no deadline, the form write_projection itself puts out.
         p["deadline"] = nullptr;
         return p;
       },
       true},
      {"negative deadline",
       [] {
         Json p = projection("tray");
         // The field is unsigned, so this fails while the record is read, before any range check.
         p["deadline"] = -1;
         return p;
       },
       false},
      {"unknown member",
       [] {
         Json p = projection("tray");
         p["color"] = "red";
         return p;
       },
       false},
      {"unknown surface", [] { return projection("dock"); }, false},
      {"array form",
       [] {
         // Values in the order of the member table: surface, title, text, deadline, actions.
         return Json::array({"island", "T", "x", nullptr, Json::array()});
       },
       true},
  };
  for (const Case& c : cases) {
    auto result = validate_projection(c.params(), open);
    EXPECT_EQ(result.ok(), c.passes) << c.name;
    if (!result.ok()) {
      EXPECT_EQ(result.error(), errors::kInvalidProjection) << c.name;
    }
  }
  // An absent deadline must stay unset and not turn into zero, which would be written as a number.
  EXPECT_FALSE(validate_projection(projection("tray"), open)->deadline.has_value());
}

TEST(Projection, Contributions) {
  // The contribution names "page", which is what a "desktop" projection is matched with, and it
  // offers "a" alone.
  const Manifest page_only = manifest_with(std::vector<Contribution>{{"p", "page", "card", "ui.desktop", {"a"}}});
  EXPECT_TRUE(validate_projection(projection("desktop", 1), page_only).ok());
  EXPECT_FALSE(validate_projection(projection("desktop", 2), page_only).ok());  // "b" not offered
  // Without actions no command can be at fault; the surface alone decides.
  EXPECT_FALSE(validate_projection(projection("island"), page_only).ok());
  // An empty list is not the same as no list: it allows no surface, even for a projection without
  // actions.
  const Manifest none = manifest_with(std::vector<Contribution>{});
  EXPECT_FALSE(validate_projection(projection("desktop"), none).ok());
}

TEST(Projection, CardListBytes) {
  // The quotes in the title and the newline in the text make the expected bytes cover escaping;
  // the second card covers empty strings, an unset deadline and no actions.
  Projection island{"island", "Focus \"25\"", "line\n", 1700000000000, {{"stop", "Stop"}}};
  Projection tray{"tray", "", "", std::nullopt, {}};
  const std::string text = write_surface_cards(
      {{"plugin-dev-k", "plugin-dev-l", 3, 7, &island}, {"plugin-dev-k", "plugin-dev-l", 3, 7, &tray}});
  EXPECT_EQ(
      text,
      R"([{"id":"plugin-dev-k","instance":"plugin-dev-l","projection":{"actions":[{"command":"stop","label":"Stop"}],)"
      R"("deadline":1700000000000,"surface":"island","text":"line\n","title":"Focus \"25\""},"revision":7,)"
      R"("workspaceEpoch":3},{"id":"plugin-dev-k","instance":"plugin-dev-l","projection":{"actions":[],)"
      R"("deadline":null,"surface":"tray","text":"","title":""},"revision":7,"workspaceEpoch":3}])");
  EXPECT_EQ(write_surface_cards({}), "[]");
}

// The reader settles only size and shape, so the made-up keys and numbers here are accepted
// without any session behind them.
TEST(Projection, CardActionReader) {
  const std::string good =
      R"({"id":"k","instance":"l","workspaceEpoch":1,"revision":2,"surface":"island","command":"stop"})";
  auto read = read_surface_command(good);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->command, "stop");
  // The array form follows the order of the command table: id, instance, epoch, revision, surface,
  // command.
  EXPECT_TRUE(read_surface_command(R"(["k","l",1,2,"island","stop"])").ok());
  std::string padded = good;
  // The spaces go in before the closing brace, where JSON allows them, so the text stays valid at
  // exactly 2,048 bytes.
  padded.insert(padded.size() - 1, std::string(2048 - good.size(), ' '));
  EXPECT_TRUE(read_surface_command(padded).ok());
  // insert changes padded and returns it, so the first entry is the accepted text with one more
  // space, 2,049 bytes. The others lack "command", add "x", give "id" twice, have a negative epoch
  // and carry text after the document.
  const std::vector<std::string> refused = {
      padded.insert(padded.size() - 1, " "),
      R"({"id":"k","instance":"l","workspaceEpoch":1,"revision":2,"surface":"island"})",
      R"({"id":"k","instance":"l","workspaceEpoch":1,"revision":2,"surface":"island","command":"s","x":1})",
      R"({"id":"k","id":"k","instance":"l","workspaceEpoch":1,"revision":2,"surface":"island","command":"s"})",
      R"({"id":"k","instance":"l","workspaceEpoch":-1,"revision":2,"surface":"island","command":"s"})",
      good + " x",
  };
  for (const std::string& text : refused) EXPECT_FALSE(read_surface_command(text).ok()) << text;
}

}  // namespace
}  // namespace zarp::plugin_webview
