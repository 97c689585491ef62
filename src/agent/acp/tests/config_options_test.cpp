// What a session offers and OpenCode's full model list, with a stand-in
// `opencode` program on the search path.
#include "zarp/agent/acp/config_options.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "scripted_agent.h"

namespace zarp::agent::acp {
namespace {

using testing::parse;

namespace fs = std::filesystem;

// Restores an environment variable at the end of a test.
class EnvGuard {
 public:
  // Keeps the name as a pointer, so it must outlive the guard; the tests pass literals. The value
  // is copied because a later setenv may invalidate what getenv returned.
  explicit EnvGuard(const char* name) : name_(name) {
    if (const char* value = std::getenv(name)) old_ = value;
  }
  ~EnvGuard() {
    // A variable that was not set before is removed again, rather than left behind as an empty
    // one.
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// The last model printed names the working folder, which shows where the program was started:
// HOME, then USERPROFILE, then the folder passed in.
TEST(OpencodeModelList, RunsInHomeElseUserprofileAndReadsProviderModelLines) {
  testing::TempFolder root;
  const fs::path bin = root.path() / "bin";
  const fs::path home = root.path() / "home";
  const fs::path profile = root.path() / "profile";
  const fs::path work = root.path() / "work";
  for (const fs::path& folder : {bin, home, profile, work}) fs::create_directories(folder);
  // The stand-in prints what its script says, then a model named after the
  // folder it runs in.
  std::ofstream(bin / "opencode")
      << "#!/bin/sh\n[ \"$1\" = models ] || exit 9\ncat \"$SCRIPT\" 2>/dev/null\n"
         "[ -n \"$QUIET\" ] || printf 'where/%s\\n' \"$(basename \"$PWD\")\"\nexit \"${STATUS:-0}\"\n";
  ::chmod((bin / "opencode").c_str(), 0755);
  // The test's own folder comes first, so its script is found ahead of any installed program.
  const std::string search_path = bin.string() + ":/usr/bin:/bin";
  // The guards are created before the first setenv, so they save the original values and restore
  // them even when an ASSERT leaves the test early.
  EnvGuard keep_home("HOME"), keep_profile("USERPROFILE"), keep_script("SCRIPT"), keep_status("STATUS"),
      keep_quiet("QUIET");

  // Dereferences the result, so each call has to follow a check that the listing succeeded.
  auto values = [](const Result<std::vector<ConfigOptionValue>>& list) {
    std::vector<std::string> out;
    for (const ConfigOptionValue& v : *list) out.push_back(v.value);
    return out;
  };
  // Of these five lines two survive. "  prov/b  " is trimmed, "not a model" has no slash, the
  // second "prov/a" is a duplicate, and "x/y z" contains a space.
  std::ofstream(root.path() / "lines") << "prov/a\n  prov/b  \nnot a model\nprov/a\nx/y z\n";
  ::setenv("SCRIPT", (root.path() / "lines").c_str(), 1);
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("USERPROFILE", profile.c_str(), 1);
  Result<std::vector<ConfigOptionValue>> listed = opencode_model_list_on(work, search_path);
  ASSERT_TRUE(listed.ok()) << listed.error();
  EXPECT_EQ(values(listed), (std::vector<std::string>{"prov/a", "prov/b", "where/home"}));
  ::unsetenv("HOME");
  listed = opencode_model_list_on(work, search_path);
  ASSERT_TRUE(listed.ok());
  EXPECT_EQ(values(listed).back(), "where/profile");
  ::unsetenv("USERPROFILE");
  listed = opencode_model_list_on(work, search_path);
  ASSERT_TRUE(listed.ok());
  EXPECT_EQ(values(listed).back(), "where/work");

  ::setenv("STATUS", "1", 1);
  // The script still prints valid models here, so the test shows that a non-zero exit status
  // outweighs the output.
  listed = opencode_model_list_on(work, search_path);
  ASSERT_FALSE(listed.ok());
  EXPECT_EQ(listed.error(), "读取 OpenCode 完整模型列表失败，请重试");
  ::unsetenv("STATUS");
  // Neither line is a provider/model pair: the first has no slash and the second has nothing
  // before it. QUIET drops the folder line, so the program exits with 0 and an empty list, which
  // has its own message.
  std::ofstream(root.path() / "lines") << "Error: no providers\n/only-a-slash\n";
  ::setenv("QUIET", "1", 1);
  listed = opencode_model_list_on(work, search_path);
  ASSERT_FALSE(listed.ok());
  EXPECT_EQ(listed.error(), "OpenCode 没有返回可用模型，请先在终端运行 opencode auth login 连接模型服务商");
  // This assumes that no opencode is installed in the two system folders.
  listed = opencode_model_list_on(work, "/usr/bin:/bin");
  ASSERT_FALSE(listed.ok());
  EXPECT_EQ(listed.error(), "没有找到 OpenCode");
}

TEST(AcpSessionOptions, ModelOptionFromConfigOptionsOrModelsAndMergedLists) {
  const Json with_models = parse(R"({"models":{"currentModelId":"m1","availableModels":[
    {"modelId":"m1","name":"One"},{"modelId":2,"name":"bad"},{"modelId":"m3","name":"Three"}]},
    "configOptions":[{"id":"effort","name":"Effort","category":"thought_level","type":"select","currentValue":"low",
                      "options":[{"value":"low","name":"Low"}]}]})");
  // The models section becomes an additional option placed after the configured ones. The entry
  // whose modelId is the number 2 is left out, because ids must be strings.
  std::vector<ConfigOption> options = acp_session_config_options(with_models);
  ASSERT_EQ(options.size(), 2u);
  EXPECT_EQ(options[0].id, "effort");
  EXPECT_EQ(options[1].id, "model");
  EXPECT_EQ(options[1].name, "Model");
  EXPECT_EQ(dump_json(options[1].current_value), "\"m1\"");
  EXPECT_EQ(options[1].options, (std::vector<ConfigOptionValue>{{"m1", "One"}, {"m3", "Three"}}));

  Json state = with_models;
  // The merged list replaces the agent's own: m1 and m3 are gone afterwards.
  acp_merge_model_choices(state, {{"p/x", "p/x"}});
  EXPECT_EQ(dump_json(state["models"]["availableModels"]), R"([{"modelId":"p/x","name":"p/x"}])");
  // When a config option of the category "model" exists, the choices go there, recognised by
  // category since its id is just "m". The models section stays empty.
  state = parse(R"({"configOptions":[{"id":"m","category":"model","type":"select","currentValue":"a","options":[]}],
                    "models":{"availableModels":[]}})");
  acp_merge_model_choices(state, {{"p/x", "X"}});
  EXPECT_EQ(dump_json(state["configOptions"][0]["options"]), R"([{"value":"p/x","name":"X"}])");
  EXPECT_EQ(dump_json(state["models"]["availableModels"]), "[]");
  // An empty list must not wipe the choices: the one merged before is still there.
  acp_merge_model_choices(state, {});
  EXPECT_EQ(state["configOptions"][0]["options"].size(), 1u);
}

TEST(AcpSessionOptions, ValuesAreFoundInNestedGroups) {
  // "zarp-calendar" sits two groups deep, in a group without a name. Group names are not values,
  // the number 5 does not match the text "5", and the stray string is skipped.
  const Json options = parse(R"([{"value":"build"},{"group":"more","options":[{"value":"plan"},
    {"options":[{"value":"zarp-calendar"}]}]},"stray",{"value":5}])");
  EXPECT_TRUE(acp_options_offer(options, "build"));
  EXPECT_TRUE(acp_options_offer(options, "zarp-calendar"));
  EXPECT_FALSE(acp_options_offer(options, "5"));
  EXPECT_FALSE(acp_options_offer(options, "more"));
  EXPECT_FALSE(acp_options_offer(parse("{}"), "build"));
}

}  // namespace
}  // namespace zarp::agent::acp
