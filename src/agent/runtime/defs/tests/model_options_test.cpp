// Claude Code's and Codex's model choices, read from their files in a
// temporary HOME, CLAUDE_CONFIG_DIR and CODEX_HOME, with stand-in programs
// that print the help, version and model list the real ones print.
#include "zarp/agent/defs/model_options.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>

#include "test_files.h"

namespace zarp::agent {
namespace {

using testing::RecordingRunner;
using testing::TempFolder;

// SetUp and TearDown both walk this list. A variable that the tested code reads but that is
// missing here would come from the machine running the tests, and one that a test sets could leak
// into later tests of the same process.
const char* const kVariables[] = {"HOME",
                                  "CLAUDE_CONFIG_DIR",
                                  "CODEX_HOME",
                                  "ANTHROPIC_MODEL",
                                  "CLAUDE_CODE_USE_BEDROCK",
                                  "CLAUDE_CODE_USE_VERTEX",
                                  "CLAUDE_CODE_USE_FOUNDRY",
                                  "CLAUDE_CODE_DISABLE_FAST_MODE"};

// Every test starts with the variables above unset but HOME, and puts back
// what the process had.
class ModelOptions : public ::testing::Test {
 protected:
  // The programs must exist before a test calls options(), but the files they print don't: each
  // test writes what it needs, and a file left out makes the program fail. The home folder is
  // likewise only a path until a test writes below it.
  void SetUp() override {
    for (const char* name : kVariables) {
      // The text is copied before unsetenv, since the pointer from getenv need not stay valid
      // after the environment changes. A variable set to an empty text is saved as well, so it
      // isn't confused with an unset one.
      if (const char* v = ::getenv(name)) saved[name] = v;
      ::unsetenv(name);
    }
    ::setenv("HOME", (tmp.path() / "home").c_str(), 1);
    // Prints its help or version from files the test writes; anything else fails.
    claude = tmp.script("bin/claude", "case \"$1\" in --help) cat '" + (tmp.path() / "help.txt").string() +
                                          "' ;; --version) cat '" + (tmp.path() / "version.txt").string() +
                                          "' ;; *) exit 2 ;; esac")
                 .string();
    // Any arguments but "debug models", or a missing printed-models.txt, give a non-zero exit,
    // which is how the tests make the program fail.
    codex = tmp.script("bin/codex",
                       "[ \"$1 $2\" = 'debug models' ] && cat '" + (tmp.path() / "printed-models.txt").string() + "'")
                .string();
  }
  // A name without a saved entry was unset before the test and must be unset again; setting it to
  // an empty text would leave it defined.
  void TearDown() override {
    for (const char* name : kVariables) {
      auto it = saved.find(name);
      if (it == saved.end()) ::unsetenv(name);
      else ::setenv(name, it->second.c_str(), 1);
    }
  }

  // The id must be a known agent, as the lookup result is dereferenced unchecked. Any id but codex
  // gets the claude program.
  Result<std::vector<ConfigOption>> options(std::string_view id, const std::string& choices = "{}") {
    return agent_config_options(*agent_def_find(id), id == "codex" ? codex : claude, parse_json(choices).value(),
                                runner.runner());
  }
  // Turns a failure into text with a prefix, so tests can compare success and failure in the same
  // way.
  std::string options_json(std::string_view id, const std::string& choices = "{}") {
    auto result = options(id, choices);
    return result ? config_options_json(*result) : "failure: " + result.error();
  }

  TempFolder tmp;
  // GoogleTest builds a new fixture for each test, so the call log starts empty and can be
  // compared as a whole.
  RecordingRunner runner;
  std::string claude, codex;
  // Holds an entry only for variables that were set; TearDown reads a missing entry as "was
  // unset".
  std::map<std::string, std::string> saved;
};

// --- expected forms ---

std::string model_option(const std::string& current, const std::string& values) {
  // The arguments are pasted in without escaping, so they must not contain quotes or backslashes.
  // The values are v() results joined with commas.
  return R"({"id":"model","name":"Model","category":"model","type":"select","currentValue":")" + current +
         R"(","options":[)" + values + "]}";
}
std::string effort_option(const std::string& current, const std::string& values) {
  return R"({"id":"effort","name":"Effort","category":"thought_level","type":"select","currentValue":")" + current +
         R"(","options":[)" + values + "]}";
}
std::string fast_option(bool value) {
  return R"({"id":"fast","name":"Fast","category":"model_config","type":"boolean","currentValue":)" +
         std::string(value ? "true" : "false") + R"(,"options":[]})";
}
// One entry of an options array; callers add the commas between entries themselves.
std::string v(const std::string& value, const std::string& name) {
  return R"({"value":")" + value + R"(","name":")" + name + R"("})";
}

// The choices expected whatever the help text says: haiku is offered even though kHelpWithEffort
// names only sonnet and opus, and all three appear with an empty help.
const std::string kAliases =
    v("opus", "Claude Opus 5.5") + "," + v("sonnet", "Claude Sonnet 5.5") + "," + v("haiku", "Claude Haiku 4.5");
// Fable is expected, and first in the list, only where the help names it. This constant must stay
// below kAliases, because namespace-scope strings of one file are initialized from top to bottom.
const std::string kWithFable = v("fable", "Claude Fable 5.1") + "," + kAliases;
const std::string kAllEfforts = v("low", "Low") + "," + v("medium", "Medium") + "," + v("high", "High") + "," +
                                v("xhigh", "Extra High") + "," + v("max", "Max");

// The levels are read from the --effort entry, so its wording matters to the tests. The --model
// line leaves fable out on purpose of the kAliases lists, which lack it.
const std::string kHelpWithEffort =
    "Usage: claude [options] [command] [prompt]\n"
    "  --model <model>     Model for the current session. Provide an alias ('sonnet' or 'opus')\n"
    "  --effort <level>    Effort level for the session (low, medium, high, xhigh, max)\n"
    "  --settings <file-or-json>  Path to a settings JSON file\n";

// Each row sets up the inputs that can shape the answer (help, version, settings, environment,
// choices) and compares the complete list of options, so an option that should be absent is
// checked as strictly as one that should be there.
TEST_F(ModelOptions, ClaudeTable) {
  struct Case {
    const char* what;
    std::string help;
    std::string version;
    std::string settings;  // written to $CLAUDE_CONFIG_DIR/settings.json when not empty
    // Set just for this row and unset after it.
    std::map<std::string, std::string> env;
    std::string choices;
    std::string expected;
  };
  // Names fable but has no --effort entry, so the first row gets the longer model list and no
  // effort option.
  const std::string help_fable_no_effort = "  --model <model>  an alias ('fable', 'opus')\n";
  // The model is taken from the choices, then ANTHROPIC_MODEL, then the settings, and an empty
  // text counts as not given at each step tried here. Effort and fast depend on the model found:
  // haiku gets neither, even at 2.1.300. For opus models the fast switch appears at 2.1.205 and
  // 2.2.0, but not when the version reads "2.1" or "v2.1.300". An id outside the aliases is added
  // last with a readable name: claude-sonnet-4-5-1 becomes "Claude Sonnet 4.5-1", while
  // claude-opus-[x] stays as it is.
  const std::vector<Case> cases{
      {"no effort without --effort in the help",
       help_fable_no_effort,
       "2.1.205 (Claude Code)\n",
       "",
       {},
       R"({"model":"opus"})",
       "[" + model_option("opus", kWithFable) + "," + fast_option(false) + "]"},
      {"opus-4-6 without xhigh, named and added, settings effort",
       kHelpWithEffort,
       "2.1.204 (Claude Code)",
       "",
       {},
       R"({"model":"claude-opus-4-6"})",
       "[" + model_option("claude-opus-4-6", kAliases + "," + v("claude-opus-4-6", "Claude Opus 4.6")) + "," +
           effort_option(
               "", v("low", "Low") + "," + v("medium", "Medium") + "," + v("high", "High") + "," + v("max", "Max")) +
           "]"},
      {"settings give model, effort and fast",
       kHelpWithEffort,
       "2.1.205",
       R"({"model":"opus","effortLevel":"max",)"
       R"("fastMode":true})",
       {},
       "{}",
       "[" + model_option("opus", kAliases) + "," + effort_option("max", kAllEfforts) + "," + fast_option(true) + "]"},
      {"choices win over settings",
       kHelpWithEffort,
       "2.1.205",
       R"({"model":"sonnet","effortLevel":"max","fastMode":true})",
       {},
       R"({"model":"opus","effort":"xhigh","fast":false})",
       "[" + model_option("opus", kAliases) + "," + effort_option("xhigh", kAllEfforts) + "," + fast_option(false) +
           "]"},
      {"haiku: neither effort nor fast",
       kHelpWithEffort,
       "2.1.300",
       "",
       {},
       R"({"model":"haiku"})",
       "[" + model_option("haiku", kAliases) + "]"},
      {"ANTHROPIC_MODEL before the settings",
       kHelpWithEffort,
       "2.1.300",
       R"({"model":"opus"})",
       {{"ANTHROPIC_MODEL", "claude-sonnet-4-5-1"}},
       "{}",
       "[" + model_option("claude-sonnet-4-5-1", kAliases + "," + v("claude-sonnet-4-5-1", "Claude Sonnet 4.5-1")) +
           "]"},
      {"an empty ANTHROPIC_MODEL is no model",
       kHelpWithEffort,
       "2.1.300",
       R"({"model":"haiku"})",
       {{"ANTHROPIC_MODEL", ""}},
       "{}",
       "[" + model_option("haiku", kAliases) + "]"},
      {"no model anywhere",
       kHelpWithEffort,
       "2.1.300",
       "[1, 2]",
       {},
       R"({"model":""})",
       "[" + model_option("", kAliases) + "]"},
      {"fast mode forbidden",
       kHelpWithEffort,
       "2.1.205",
       "",
       {{"CLAUDE_CODE_DISABLE_FAST_MODE", "1"}},
       R"({"model":"opus"})",
       "[" + model_option("opus", kAliases) + "," + effort_option("", kAllEfforts) + "]"},
      {"forbidding needs exactly 1",
       kHelpWithEffort,
       "2.1.205",
       "",
       {{"CLAUDE_CODE_USE_BEDROCK", "true"}},
       R"({"model":"opus"})",
       "[" + model_option("opus", kAliases) + "," + effort_option("", kAllEfforts) + "," + fast_option(false) + "]"},
      {"vertex forbids",
       kHelpWithEffort,
       "2.1.205",
       "",
       {{"CLAUDE_CODE_USE_VERTEX", "1"}},
       R"({"model":"opus"})",
       "[" + model_option("opus", kAliases) + "," + effort_option("", kAllEfforts) + "]"},
      {"version with two numbers is too low",
       "",
       "2.1\n",
       "",
       {},
       R"({"model":"opus"})",
       "[" + model_option("opus", kAliases) + "]"},
      {"higher minor, after blank lines",
       "",
       "\n  \n 2.2.0 (Claude Code)\n",
       "",
       {},
       R"({"model":"claude-opus-5"})",
       "[" + model_option("claude-opus-5", kAliases + "," + v("claude-opus-5", "Claude Opus 5")) + "," +
           fast_option(false) + "]"},
      {"a version word that is not a number",
       "",
       "v2.1.300\n",
       "",
       {},
       R"({"model":"opus"})",
       "[" + model_option("opus", kAliases) + "]"},
      {"effort levels only from the --effort section",
       "  --effort <level>   low or high\n  --other  medium max xhigh\n",
       "1.0.0",
       "",
       {},
       R"({"model":"sonnet"})",
       "[" + model_option("sonnet", kAliases) + "," + effort_option("", v("low", "Low") + "," + v("high", "High")) +
           "]"},
      {"a model with a bracket suffix",
       "",
       "1.0.0",
       "",
       {},
       R"({"model":"opus[1m]"})",
       "[" + model_option("opus[1m]", kAliases + "," + v("opus[1m]", "Claude Opus 5.5 [1m]")) + "]"},
      {"other ids unchanged",
       "",
       "1.0.0",
       "",
       {},
       R"({"model":"claude-opus-[x]"})",
       "[" + model_option("claude-opus-[x]", kAliases + "," + v("claude-opus-[x]", "claude-opus-[x]")) + "]"},
  };
  // The programs read help.txt and version.txt at each run, so rewriting the files is enough to
  // change what they print.
  for (const Case& c : cases) {
    tmp.write("help.txt", c.help);
    tmp.write("version.txt", c.version);
    ::setenv("CLAUDE_CONFIG_DIR", (tmp.path() / "claude-config").c_str(), 1);
    // The file is written even for a row without settings; otherwise the settings of the row
    // before would still apply.
    tmp.write("claude-config/settings.json", c.settings.empty() ? "{}" : c.settings);
    // The second loop below undoes this before the next row. EXPECT_EQ does not leave the function
    // on a mismatch, so the variables are unset after a failed row too.
    for (const auto& [name, value] : c.env) ::setenv(name.c_str(), value.c_str(), 1);
    EXPECT_EQ(options_json("claude", c.choices), c.expected) << c.what;
    for (const auto& [name, value] : c.env) ::unsetenv(name.c_str());
  }
}

TEST_F(ModelOptions, ClaudeSettingsUnderHomeWhenNoConfigFolderIsNamed) {
  tmp.write("help.txt", kHelpWithEffort);
  tmp.write("version.txt", "2.1.205\n");
  // SetUp has unset CLAUDE_CONFIG_DIR, so the settings are looked up in .claude under HOME. The
  // key effortLevel appears twice and the last one counts: the expected effort is high, not low.
  tmp.write("home/.claude/settings.json", R"({"model":"sonnet","effortLevel":"low","effortLevel":"high"})");
  EXPECT_EQ(options_json("claude"),
            "[" + model_option("sonnet", kAliases) + "," + effort_option("high", kAllEfforts) + "]");
}

TEST_F(ModelOptions, ClaudeHelpThatFailsIsAFailure) {
  // No help.txt: the stand-in's cat fails.
  EXPECT_EQ(options_json("claude"), "failure: 读取 Claude Code 功能失败");
  // The failed help ends the work: the version is not asked for and the help is not tried again.
  EXPECT_EQ(runner.calls, std::vector<std::string>{claude + " --help"});
}

// The entries differ in what decides each option. The priority tier of gpt-5.2 and the "fast"
// speed tier of gpt-hidden allow the fast switch, while flex and slow on gpt-mini do not. A null
// or missing display_name falls back to the slug, and the level without an effort and the bare
// string are skipped.
const std::string kModels = R"({"models": [
  {"slug": "gpt-5.2", "display_name": "GPT-5.2", "visibility": "list",
   "supported_reasoning_levels": [{"effort": "low"}, {"effort": "medium"}, {"effort": "xhigh"}, {"x": 1}],
   "default_reasoning_level": "medium", "service_tiers": [{"id": "priority"}]},
  {"slug": "gpt-hidden", "display_name": "Hidden One", "visibility": "hide", "additional_speed_tiers": ["fast"]},
  {"slug": "gpt-mini", "visibility": "list", "display_name": null,
   "supported_reasoning_levels": [{"effort": "low"}], "default_reasoning_level": "low",
   "service_tiers": [{"id": "flex"}], "additional_speed_tiers": ["slow"]},
  "not a model",
  {"slug": "m4", "visibility": "list"}, {"slug": "m5", "visibility": "list"}
]})";

// Codex options come from the model list, the user's choices and config.toml together. The rows
// vary the last two over the same list.
TEST_F(ModelOptions, CodexTable) {
  struct Case {
    const char* what;
    std::string config;
    std::string choices;
    std::string expected;
  };
  // The offered models keep the order of the list, without gpt-hidden, whose visibility is "hide".
  const std::string listed =
      v("gpt-5.2", "GPT-5.2") + "," + v("gpt-mini", "gpt-mini") + "," + v("m4", "m4") + "," + v("m5", "m5");
  const std::string levels = v("low", "Low") + "," + v("medium", "Medium") + "," + v("xhigh", "Extra High");
  // The priority tier here makes the fast switch true; the row with service_tier "fast" does the
  // same.
  const std::string config = "model = \"gpt-5.2\"\nmodel_reasoning_effort = \"xhigh\"\nservice_tier = \"priority\"\n";
  // A choice wins over config.toml, but an effort must be one of the model's own levels. In the
  // third row "ultra" is chosen and "max" configured; gpt-5.2 has neither, so its default, medium,
  // is the current one. A current model that is not on offer, hidden or unknown, is added at the
  // end, so the current value is always among the options in these rows, except when no model is
  // known and it is empty.
  const std::vector<Case> cases{
      {"all from config.toml", config, "{}",
       "[" + model_option("gpt-5.2", listed) + "," + effort_option("xhigh", levels) + "," + fast_option(true) + "]"},
      {"choices first", config, R"({"model":"gpt-5.2","effort":"low","fast":false})",
       "[" + model_option("gpt-5.2", listed) + "," + effort_option("low", levels) + "," + fast_option(false) + "]"},
      {"unknown effort falls back to the model's default", "model_reasoning_effort = \"max\"\n",
       R"({"model":"gpt-5.2","effort":"ultra"})",
       "[" + model_option("gpt-5.2", listed) + "," + effort_option("medium", levels) + "," + fast_option(false) + "]"},
      {"a hidden current model is offered last, under its name", "service_tier = \"fast\"\n",
       R"({"model":"gpt-hidden"})",
       "[" + model_option("gpt-hidden", listed + "," + v("gpt-hidden", "Hidden One")) + "," + fast_option(true) + "]"},
      {"flex and slow tiers are not fast", "", R"({"model":"gpt-mini"})",
       "[" + model_option("gpt-mini", listed) + "," + effort_option("low", v("low", "Low")) + "]"},
      {"an unknown model", "", R"({"model":"mystery"})",
       "[" + model_option("mystery", listed + "," + v("mystery", "mystery")) + "]"},
      {"malformed config.toml counts as empty", "model = \n[[", "{}", "[" + model_option("", listed) + "]"},
  };
  ::setenv("CODEX_HOME", (tmp.path() / "codex-home").c_str(), 1);
  // No printed-models.txt is written in this test, so the program fails and the list comes from
  // this cache.
  tmp.write("codex-home/models_cache.json", kModels);
  for (const Case& c : cases) {
    // Replaces the whole file, so nothing of the previous row's configuration remains.
    tmp.write("codex-home/config.toml", c.config);
    EXPECT_EQ(options_json("codex", c.choices), c.expected) << c.what;
  }
}

TEST_F(ModelOptions, CodexModelListProgramFirstThenCache) {
  ::setenv("CODEX_HOME", (tmp.path() / "codex-home").c_str(), 1);
  // Written in the compact form that dump_json gives, because the result is compared as text. The
  // two slugs differ to show which source was used.
  const std::string printed = R"({"models":[{"slug":"from-program","visibility":"list"}]})";
  const std::string cached = R"({"models":[{"slug":"from-cache","visibility":"list"}]})";
  struct Case {
    const char* what;
    std::optional<std::string> printed;  // what `codex debug models` prints; none: it fails
    std::optional<std::string> cache;    // models_cache.json; none: missing
    std::string expected;                // the list, or the failure text
  };
  // The cache is used whenever the program gives no usable list: it fails, prints something other
  // than JSON, or prints an object whose models is missing or not an array. The failure text then
  // depends on the cache alone, with one for a missing file and another for a file of the wrong
  // form.
  const std::vector<Case> cases{
      {"printed list", printed, cached, printed},
      {"program fails", std::nullopt, cached, cached},
      {"printed text is not JSON", "Error: unknown command", cached, cached},
      {"printed object without models", R"({"data":[]})", cached, cached},
      {"printed models not an array", R"({"models":{}})", cached, cached},
      {"no cache", std::nullopt, std::nullopt, "Codex 模型列表尚未生成，请先运行 Codex CLI"},
      {"cache not JSON", std::nullopt, "{", "Codex 模型列表格式无效"},
      {"cache without models", std::nullopt, R"({"model":[]})", "Codex 模型列表格式无效"},
  };
  for (const Case& c : cases) {
    // Both files must go first, because an empty optional means "missing" and the previous row may
    // have left one. Removing a file that isn't there is no error.
    std::filesystem::remove(tmp.path() / "printed-models.txt");
    std::filesystem::remove(tmp.path() / "codex-home/models_cache.json");
    if (c.printed) tmp.write("printed-models.txt", *c.printed);
    if (c.cache) tmp.write("codex-home/models_cache.json", *c.cache);
    Result<Json> list = codex_model_list(codex, runner.runner());
    EXPECT_EQ(list ? dump_json(*list) : list.error(), c.expected) << c.what;
  }
  // Every call asked the program first.
  EXPECT_EQ(runner.calls, std::vector<std::string>(cases.size(), codex + " debug models"));

  // Without a located program only the cache is read.
  tmp.write("codex-home/models_cache.json", cached);
  // The earlier rows show the program being preferred; here there is none to ask, and the
  // unchanged number of calls shows that nothing was started.
  EXPECT_EQ(dump_json(codex_model_list(std::nullopt, runner.runner()).value()), cached);
  EXPECT_EQ(runner.calls.size(), cases.size());
}

TEST_F(ModelOptions, CodexHomeFallsBackToHomeAndFailsWithoutEither) {
  tmp.write("home/.codex/models_cache.json", R"({"models":[{"slug":"h","visibility":"list"}]})");
  // SetUp has unset CODEX_HOME, so the cache is found in .codex under HOME. No choice or
  // configuration names a model, which leaves the current value empty.
  EXPECT_EQ(options_json("codex"), "[" + model_option("", v("h", "h")) + "]");
  ::unsetenv("HOME");
  // With HOME gone as well there is no folder to look in, and the failure says so instead of
  // reporting a missing model list. The call below gives the same text without a program.
  EXPECT_EQ(options_json("codex"), "failure: 无法定位 Codex 配置");
  EXPECT_EQ(codex_model_list(std::nullopt, runner.runner()).error(), "无法定位 Codex 配置");
}

TEST_F(ModelOptions, CodexFallbackModels) {
  ::setenv("CODEX_HOME", (tmp.path() / "codex-home").c_str(), 1);
  // Neither a printed list nor a cache exists yet. The fallback gives an empty list here, where
  // codex_model_list would give a failure.
  EXPECT_TRUE(codex_fallback_models(codex, runner.runner()).empty());
  tmp.write("codex-home/models_cache.json", kModels);
  // Gives slugs, not display names, and leaves out the hidden model.
  EXPECT_EQ(codex_fallback_models(codex, runner.runner()),
            (std::vector<std::string>{"gpt-5.2", "gpt-mini", "m4", "m5"}));
}

TEST(EffortLabel, Labels) {
  // Only xhigh has a wording of its own. Otherwise the first letter is raised and the rest is
  // kept, so "x-high" becomes "X-high", and an empty text stays empty.
  for (const auto& [in, out] : std::vector<std::pair<std::string, std::string>>{
           {"xhigh", "Extra High"}, {"high", "High"}, {"", ""}, {"max", "Max"}, {"Low", "Low"}, {"x-high", "X-high"}})
    EXPECT_EQ(effort_label(in), out) << in;
}

// Checks the arguments and the failure text together, because a failing call can still have added
// arguments.
TEST(OptionsToArgs, ChoicesBecomeArguments) {
  // The options a choice is checked against. The model entry offers only "m", yet the choice
  // "anything" gives neither an argument nor a failure, so the model is not handled by this
  // function.
  const std::vector<ConfigOption> options{
      config_option_select_new("model", "Model", "model", "", {{"m", "M"}}),
      config_option_select_new("effort", "Effort", "thought_level", "", {{"high", "High"}, {"max", "Max"}}),
      ConfigOption{"fast", "Fast", "model_config", "boolean", Json(false), {}},
  };
  struct Case {
    std::string agent;
    std::string choices;
    std::vector<std::string> args;
    std::string failure;
  };
  // There are three ways to fail: a choice without an option of that id (temperature), a value the
  // option doesn't accept (ultra, or "yes" for a boolean), and an accepted choice that the agent
  // has no argument for (kimi with effort high). Turning fast off is passed on explicitly, as
  // service_tier "default" or fastMode false, while a choice not made adds nothing.
  const std::vector<Case> cases{
      {"codex", R"({"model":"anything","effort":"high"})", {"-c", R"(model_reasoning_effort="high")"}, ""},
      {"codex",
       R"({"fast":true,"effort":"max"})",
       {"-c", R"(service_tier="fast")", "-c", R"(model_reasoning_effort="max")"},
       ""},
      {"codex", R"({"fast":false})", {"-c", R"(service_tier="default")"}, ""},
      {"claude", R"({"effort":"max","fast":true})", {"--effort", "max", "--settings", R"({"fastMode":true})"}, ""},
      {"claude", R"({"fast":false})", {"--settings", R"({"fastMode":false})"}, ""},
      {"claude", "{}", {}, ""},
      {"claude", R"({"temperature":1})", {}, "当前模型不支持 temperature，请重新选择模型选项"},
      {"codex",
       R"({"effort":"high","fast":"yes"})",
       {"-c", R"(model_reasoning_effort="high")"},
       "当前模型不支持 fast 的这个值"},
      {"claude", R"({"effort":"ultra"})", {}, "当前模型不支持 effort 的这个值"},
      {"kimi", R"({"effort":"high"})", {}, "不支持的模型选项：effort"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args;
    Status status = agent_options_to_args(c.agent, args, parse_json(c.choices).value(), options);
    // Compared on failure too: in the row with effort "high" and fast "yes", the effort argument
    // is already in place when fast is refused. Callers must therefore look at the status before
    // using the arguments.
    EXPECT_EQ(args, c.args) << c.agent << " " << c.choices;
    EXPECT_EQ(status ? "" : status.error(), c.failure) << c.agent << " " << c.choices;
  }
}

}  // namespace
}  // namespace zarp::agent
