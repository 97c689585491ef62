/*
 * Tests the work done while the app starts: the hook that orders named steps and decides which
 * failures end start-up, the semantic search preparation, the plugin wake ticker and two real
 * steps. Fixture supplies the folders, environment and log through closures over its own members,
 * so a test can change them after the context is built. SemanticSetup points those members at a
 * temporary folder on disk. The last two tests run steps that act on process-wide state, which
 * outlives a single test.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "fake_app.h"
#include "zarp/app/setup/plugin_wake_ticker.h"
#include "zarp/app/setup/semantic_search_setup.h"
#include "zarp/app/setup/setup_hook.h"

namespace zarp::setup {
namespace {

namespace fs = std::filesystem;
using testing::FakeApp;

// The closures in context capture this, so a copied or moved Fixture would still read the old
// object's members. The app is declared before context because context is built from it.
struct Fixture {
  FakeApp app;
  std::vector<std::string> lines;
  std::map<std::string, std::string> env;
  fs::path data = "/nonexistent/data", cache = "/nonexistent/cache";
  SetupContext context{app, [this]() -> Result<fs::path> { return data; },
                       [this]() -> Result<fs::path> { return cache; },
                       [this](const char* n) -> const char* {
                         auto it = env.find(n);
                         // A name that is not in the map gives null, while a name set to "" gives
                         // a pointer to an empty string, so tests can tell unset from empty. The
                         // pointer lasts only until that entry is changed or erased.
                         return it == env.end() ? nullptr : it->second.c_str();
                       },
                       [this](const std::string& l) { lines.push_back(l); }};
};

TEST(SetupHook, StepsRunInTheirFixedOrderWhateverTheOrderTheyWereAdded) {
  Fixture f;
  std::vector<std::string> ran;
  // Keeps the bare name pointer in the closure, which is fine for the string literals passed here
  // but not for a temporary string.
  auto step = [&](const char* name) {
    return SetupStep{name, [&ran, name](SetupContext&) {
                       ran.push_back(name);
                       return ok();
                     }};
  };
  SetupHook hook;
  hook.add(step("title-bar"));
  hook.add(step("plugin-wake-ticker"));
  hook.add(step("credential-folder"));
  hook.add(menu_step([&](SetupContext&) -> Status {
    ran.push_back("menu");
    return ok();
  }));
  hook.add(step("status-item"));
  ASSERT_TRUE(hook.run(f.context).ok());
  EXPECT_EQ(ran,
            (std::vector<std::string>{"credential-folder", "menu", "status-item", "plugin-wake-ticker", "title-bar"}));
  // A name that was already added and a name without a place in the fixed order are both
  // programming errors, so add() throws instead of returning a failed Status. This also shows that
  // menu_step registers under "menu".
  EXPECT_THROW(hook.add(step("menu")), std::logic_error);
  EXPECT_THROW(hook.add(step("no-such-step")), std::logic_error);
}

TEST(SetupHook, AFailingStatusItemFailsTheHookAFailingMenuDoesNot) {
  Fixture f;
  std::vector<std::string> ran;
  SetupHook hook;
  // The menu step is built by menu_step, which turns its body's failure into a log line. The
  // status item is a plain SetupStep, so its failure goes back to the caller and ends the run.
  hook.add(menu_step([&](SetupContext&) -> Status {
    ran.push_back("menu");
    return fail("no menu bar");
  }));
  hook.add(SetupStep{"status-item", [&](SetupContext&) -> Status {
                       ran.push_back("status-item");
                       return fail("no tray");
                     }});
  hook.add(SetupStep{"title-bar", [&](SetupContext&) {
                       ran.push_back("title-bar");
                       return ok();
                     }});
  Status result = hook.run(f.context);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "no tray");
  EXPECT_EQ(ran, (std::vector<std::string>{"menu", "status-item"}));  // nothing after the failure
  // Only the tolerated failure is logged. The status item's error is not, because the caller
  // already gets it as the result.
  EXPECT_EQ(f.lines, std::vector<std::string>{"app menu: no menu bar"});
}

class SemanticSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep parallel runs apart. Removing the folder first clears what
    // a crashed run with the same id may have left.
    root_ = fs::temp_directory_path() / ("zarp-semantic-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "data");
    fs::create_directories(root_ / "test-data");
    f_.data = root_ / "data";
    // The cache folder is only named, not created, so the preparation has to succeed before that
    // folder exists.
    f_.cache = root_ / "cache";
  }
  void TearDown() override { fs::remove_all(root_); }
  void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    // The temporary stream is closed at the end of this statement, so the text is on file before
    // the code under test opens it.
    std::ofstream(p, std::ios::binary) << text;
  }
  void sized(const fs::path& p, std::uintmax_t bytes) {
    // resize_file needs an existing file, so an empty one is made first.
    write(p, "");
    fs::resize_file(p, bytes);  // sparse: no real disk use
  }
  fs::path root_;
  Fixture f_;
};

TEST_F(SemanticSetup, SettingsFileEnablesOnlyAStrictTrue) {
  // The whole text must be one valid document: a trailing x turns a good object into false, and so
  // does the string "true". The array form is read by position and must hold exactly one element,
  // so [true] passes and [true,false] does not.
  struct Case {
    const char* text;
    bool enabled;
  } cases[] = {
      {R"({"enabled":true})", true},
      {R"({"enabled":true,"other":1})", true},
      {" [true] ", true},
      {R"({"enabled":false})", false},
      {R"({"enabled":"true"})", false},
      {"{}", false},
      {R"({"enabled":true} x)", false},
      {R"({"enabled":true,"enabled":true})", false},
      {R"({"other":1,"enabled":true,"other":{"a":1,"a":2}})", true},  // only "enabled" may not repeat
      {"[true,false]", false},
      {"not json", false},
  };
  for (const auto& c : cases) {
    write(root_ / "data" / "semantic-search.json", c.text);
    EXPECT_EQ(semantic_search_enabled(root_ / "data" / "semantic-search.json"), c.enabled) << c.text;
  }
  // A missing file means disabled, not an error.
  EXPECT_FALSE(semantic_search_enabled(root_ / "missing.json"));
}

TEST_F(SemanticSetup, ModelIsCompleteOnlyWithBothExactSizes) {
  auto model = root_ / "m";
  sized(model / "model.onnx", kModelBytes);
  sized(model / "tokenizer.json", kTokenizerBytes);
  EXPECT_TRUE(embedding_model_complete(model));
  // One byte too few already makes the model incomplete, so a download that stopped early is not
  // taken for a whole one.
  fs::resize_file(model / "model.onnx", kModelBytes - 1);
  EXPECT_FALSE(embedding_model_complete(model));
  // Puts the right size back, so that the missing tokenizer alone decides the next result.
  fs::resize_file(model / "model.onnx", kModelBytes);
  fs::remove(model / "tokenizer.json");
  EXPECT_FALSE(embedding_model_complete(model));
}

TEST_F(SemanticSetup, TestDataFolderReplacesTheDataFolderOnlyWhenItIsAnExistingAbsoluteFolder) {
  // Only the test-data folder holds an enabling file. The enabled flag therefore also shows which
  // folder the settings were read from.
  write(root_ / "test-data" / "semantic-search.json", R"({"enabled":true})");
  write(root_ / "plain-file", "x");
  struct Case {
    std::optional<std::string> value;
    fs::path expected;
  } cases[] = {
      {(root_ / "test-data").string(), root_ / "test-data"},
      {std::nullopt, root_ / "data"},
      {std::string(""), root_ / "data"},
      {std::string("test-data"), root_ / "data"},
      {(root_ / "absent").string(), root_ / "data"},
      {(root_ / "plain-file").string(), root_ / "data"},
  };
  for (const auto& c : cases) {
    // Without this, the unset case would still see the value left by the case before it.
    f_.env.clear();
    if (c.value) f_.env[kTestDataDirVariable] = *c.value;
    auto setup = prepare_semantic_search(f_.context);
    ASSERT_TRUE(setup.ok());
    EXPECT_EQ(setup->data_folder, c.expected) << c.value.value_or("<unset>");
    EXPECT_EQ(setup->enabled, c.expected == root_ / "test-data");
    // The override moves the data folder only; the model stays under the cache folder in each
    // case.
    EXPECT_EQ(setup->model_folder, root_ / "cache" / "embedding-model" / kEmbeddingModelRevision);
  }
  EXPECT_TRUE(f_.lines.empty());  // ignored without any message
}

TEST_F(SemanticSetup, AnUnresolvableCacheFolderFailsEvenWithATestDataFolder) {
  f_.env[kTestDataDirVariable] = (root_ / "test-data").string();
  // The data override is valid here, so the failure can only come from the cache folder, whose
  // error text is passed on unchanged.
  f_.context.cache_dir = []() -> Result<fs::path> { return fail("no cache folder"); };
  auto setup = prepare_semantic_search(f_.context);
  ASSERT_FALSE(setup.ok());
  EXPECT_EQ(setup.error(), "no cache folder");
}

TEST(PluginWakeTicker, EmitsWakeToMainAfterRefreshingTheTrayEachPeriod) {
  FakeApp app;
  std::atomic<int> refreshes{0};
  {
    // The inner block destroys the ticker before the results are checked.
    PluginWakeTicker ticker(app, std::chrono::milliseconds(5), [&] { ++refreshes; });
    // Polls for at most 400 times 5 ms, about two seconds, and stops as soon as three events are
    // there, so a slow machine gets time without slowing the usual run.
    for (int i = 0; i < 400 && app.emitted_copy().size() < 3; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  auto emitted = app.emitted_copy();
  ASSERT_GE(emitted.size(), 3u);
  for (const auto& e : emitted) {
    EXPECT_EQ(e.label, "main");
    EXPECT_EQ(e.event, "plugin-runtime-wake");
    EXPECT_TRUE(e.payload.is_null());
  }
  // The tray is refreshed before each wake is sent, so the refresh count can run ahead of the
  // events but not fall behind. Asking for equality would fail if the ticker stopped between the
  // two.
  EXPECT_GE(refreshes.load(), static_cast<int>(emitted.size()));
}

}  // namespace
}  // namespace zarp::setup

#include "zarp/app/setup/credential_folder_step.h"
#include "zarp/credentials/store.h"

namespace zarp::setup {
namespace {

TEST(CredentialFolderStep, PointsTheStoreAtTheDataFolderOnceAndRefusesASecondTime) {
  Fixture f;
  f.data = "/somewhere/data";
  SetupStep step = credential_folder_step();
  ASSERT_TRUE(step.run(f.context).ok());
  auto folder = credentials::credential_folder();
  ASSERT_TRUE(folder.ok());
  EXPECT_EQ(*folder, std::filesystem::path("/somewhere/data/credentials"));
  Status again = step.run(f.context);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "凭据目录已经初始化");
  // The refused second call must leave the first folder in place.
  EXPECT_EQ(*credentials::credential_folder(), std::filesystem::path("/somewhere/data/credentials"));
}

}  // namespace
}  // namespace zarp::setup

#include "zarp/agent/model_requests/byok_runs.h"
#include "zarp/app/setup/byok_runs_step.h"

namespace zarp::setup {
namespace {

TEST(ByokRunsStep, MakesTheEmptyRegistryAfterTheLeftoverRunsAreSeenTo) {
  Fixture f;
  std::vector<std::string> ran;
  SetupHook hook;
  // Added ahead of the other two although it runs last, so the expected order cannot come from the
  // order of adding.
  hook.add({"calendar-audit", [&](SetupContext&) -> Status {
              ran.push_back("calendar-audit");
              return ok();
            }});
  hook.add(byok_runs_step());
  hook.add({"leftover-agent-runs", [&](SetupContext&) -> Status {
              ran.push_back("leftover-agent-runs");
              return ok();
            }});
  EXPECT_EQ(hook.step_names(), (std::vector<std::string>{"leftover-agent-runs", "byok-runs", "calendar-audit"}));
  ASSERT_TRUE(hook.run(f.context).ok());
  agent::models::ByokRuns& runs = agent::models::process_byok_runs();
  // The registry is shared by the process, so its fields are read under its own mutex.
  std::lock_guard lock(runs.mutex);
  EXPECT_TRUE(runs.active.empty());
  EXPECT_TRUE(runs.cancelled.recorded.empty());
}

}  // namespace
}  // namespace zarp::setup
