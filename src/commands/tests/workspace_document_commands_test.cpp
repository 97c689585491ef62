/*
 * Drives the document commands through CommandHarness as the front end would, by command name and
 * JSON arguments, and looks at the settled reply. The first test chains save, patch and load on
 * one harness, so each step depends on the rows left by the step before. The second feeds bad
 * calls and compares the whole error text, which makes the wording part of what callers can rely
 * on.
 */
#include <gtest/gtest.h>

#include "command_harness.h"
#include "zarp/base/json.h"
#include "zarp/testing/json.h"

namespace zarp::dispatch {
namespace {

using testing::CommandHarness;

using zarp::test_support::j;

TEST(WorkspaceDocumentCommands, SaveThenPatchThenLoadThroughTheDispatcher) {
  CommandHarness h;
  auto saved = h.call("document_save", j(R"({"document":{"view":"day","blocks":[{"id":"b1","title":"One"}]},
                                             "cloudProjection":null})"));
  ASSERT_TRUE(saved->resolved) << saved->value.dump();
  const Json& result = saved->value;
  // rfind with position 0 matches only at the start, so this is a prefix test: owner must be
  // dumped first and previous second, with previous as a string.
  ASSERT_EQ(zarp::dump_json(result).rfind(R"({"owner":"local","previous":")", 0), 0u) << zarp::dump_json(result);
  // Both counters travel as decimal strings, hence stoll; a previous of "4" must come with a
  // generation of "5".
  EXPECT_EQ(std::stoll(result["generation"].get<std::string>()), std::stoll(result["previous"].get<std::string>()) + 1);
  EXPECT_EQ(result["rows"], Json::array());

  auto patched =
      h.call("document_patch", j(R"({"patch":{"blocks":{"upsert":[{"id":"b2","title":"Two"}],"delete":["b1"]}},
                                               "expectedOwner":"local"})"));
  ASSERT_TRUE(patched->resolved) << patched->value.dump();
  // Nothing else writes between the two calls, so the patch must start from the generation that
  // the save produced.
  EXPECT_EQ(patched->value["previous"], result["generation"]);

  auto loaded = h.call("document_load", Json::object());
  ASSERT_TRUE(loaded->resolved);
  EXPECT_EQ(loaded->value["view"], "day");
  // The save stored b1, then the patch added b2 and deleted b1, leaving one block. The view was
  // not named in the patch and keeps its saved value.
  ASSERT_EQ(loaded->value["blocks"].size(), 1u);
  EXPECT_EQ(loaded->value["blocks"][0]["title"], "Two");
}

TEST(WorkspaceDocumentCommands, ArgumentsAreCheckedBeforeAnyWork) {
  CommandHarness h;
  struct Case {
    const char* command;
    const char* args;
    const char* text;
  };
  const Case cases[] = {
      {"document_save", "{}",
       "invalid args `document` for command `document_save`: command document_save missing required key document"},
      {"document_patch", R"({"patch":{},"expectedOwner":5})",
       "invalid args `expectedOwner` for command `document_patch`: invalid type: integer `5`, expected a string"},
      {"document_patch", R"({"patch":{},"cloudProjection":{},"cloudDelta":{}})",
       "Cloud projection and delta are exclusive"},
      {"document_save", R"({"document":[1]})", "日历数据格式不对"},
      {"document_save", R"({"document":{},"expectedOwner":"someone"})", "CLOUD_STALE_ACCOUNT"},
  };
  for (const auto& c : cases) {
    auto r = h.call(c.command, j(c.args));
    EXPECT_FALSE(r->resolved) << c.args;
    // A rejected call carries its message as a bare JSON string, so the comparison is against
    // Json(c.text) and not an object with an error field.
    EXPECT_EQ(r->value, Json(c.text)) << c.args;
  }
}

}  // namespace
}  // namespace zarp::dispatch
