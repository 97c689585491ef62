// Lookup in the agent table and the search for an agent's executable over
// folders made for each test.
#include "zarp/agent/defs/agent_defs.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "test_files.h"

namespace zarp::agent {
namespace {

namespace fs = std::filesystem;
using testing::RecordingRunner;
using testing::TempFolder;

// Case and trailing spaces count, and a program's alias is no id: "agent" is a file name the
// search accepts for Cursor, yet the lookup does not find it.
TEST(AgentDefs, LookupIsExactAndFollowsTheTable) {
  struct Case {
    std::string id;
    const char* found;  // the entry's name, or nullptr
  };
  for (const Case& c : std::vector<Case>{{"claude", "Claude Code"},
                                         {"Claude", nullptr},
                                         {"claude ", nullptr},
                                         {"", nullptr},
                                         {"cursor", "Cursor"},
                                         {"antigravity", "Google Antigravity"},
                                         {"agent", nullptr}}) {
    const AgentDef* def = agent_def_find(c.id);
    if (!c.found) {
      EXPECT_EQ(def, nullptr) << c.id;
      continue;
    }
    // Must stop the test here, since the next line dereferences def.
    ASSERT_NE(def, nullptr) << c.id;
    EXPECT_EQ(def->name, c.found);
  }
  // Fixes the order of the table as well as its contents, so a new agent has to be added here at
  // the same place.
  std::vector<std::string> ids;
  for (const AgentDef& def : agent_defs()) ids.emplace_back(def.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"claude", "codex", "opencode", "cursor", "kimi", "codebuddy", "qwen",
                                           "copilot", "antigravity"}));
}

TEST(AgentDefs, TransportsAndTheirLabels) {
  // Labels are compared in table order: the first two agents have transports of their own and the
  // other seven share one.
  std::vector<std::string> labels;
  for (const AgentDef& def : agent_defs()) labels.emplace_back(agent_transport_label(def.transport));
  EXPECT_EQ(labels,
            (std::vector<std::string>{"claude-stream-json", "codex-json", "acp-json-rpc", "acp-json-rpc",
                                      "acp-json-rpc", "acp-json-rpc", "acp-json-rpc", "acp-json-rpc", "acp-json-rpc"}));
  // Only Cursor's generic alias needs proof of identity.
  for (const AgentDef& def : agent_defs()) {
    EXPECT_EQ(def.identity_word.has_value(), def.id == "cursor") << def.id;
    EXPECT_EQ(def.version_args, std::vector<std::string_view>{"--version"}) << def.id;
  }
}

// Each test gets a fresh folder and a runner that records the commands it is given. exe creates an
// executable and returns its path, while dir only joins a path, so dir("none") can name a folder
// that does not exist. locate needs an id that is in the table, as it dereferences the result of
// the lookup.
class Locate : public ::testing::Test {
 protected:
  std::string exe(const std::string& relative) { return tmp.script(relative, "exit 0").string(); }
  std::string dir(const std::string& relative) { return (tmp.path() / relative).string(); }
  std::optional<std::string> locate(std::string_view id, const std::string& search_path) {
    return agent_program_locate(*agent_def_find(id), search_path, runner.runner());
  }

  TempFolder tmp;
  RecordingRunner runner;
};

// The name outranks the folder: a name is looked for along the whole search path before the next
// one is tried. So b/codebuddy beats a/cbc although folder a comes first, and b/cbc beats
// a/workbuddy because cbc is the earlier alias.
TEST_F(Locate, ProgramThenAliasesInTableOrder) {
  struct Case {
    std::vector<std::string> files;  // relative to the temporary folder
    std::string expected;            // relative, or empty for none
  };
  for (const Case& c : std::vector<Case>{
           {{"b/cbc"}, "b/cbc"},
           {{"a/workbuddy", "b/cbc"}, "b/cbc"},
           {{"a/cbc", "a/workbuddy", "b/codebuddy"}, "b/codebuddy"},
           {{"a/other"}, ""},
       }) {
    // A folder per case keeps the files of one case from being found in the next.
    TempFolder t;
    for (const auto& f : c.files) t.script(f, "exit 0");
    std::string search = (t.path() / "a").string() + ":" + (t.path() / "b").string();
    auto found = agent_program_locate(*agent_def_find("codebuddy"), search, runner.runner());
    if (c.expected.empty()) EXPECT_FALSE(found.has_value());
    else EXPECT_EQ(found, (t.path() / c.expected).string());
  }
  // Finding these names takes no run of the program.
  EXPECT_TRUE(runner.calls.empty());
}

TEST_F(Locate, EmptyPiecesOfTheSearchPathAreSkipped) {
  exe("bin/qwen");
  // An empty piece must not stand for the working folder.
  const fs::path before = fs::current_path();
  // Moves into the folder that holds qwen, so that an empty piece read as the current folder would
  // find it and fail the first check. The working folder belongs to the whole process and is put
  // back at the end.
  fs::current_path(tmp.path() / "bin");
  EXPECT_EQ(locate("qwen", "::" + dir("none") + "::"), std::nullopt);
  EXPECT_EQ(locate("qwen", ":" + dir("none") + "::" + dir("bin") + ":"), dir("bin") + "/qwen");
  fs::current_path(before);
}

TEST_F(Locate, OnlyExecutableRegularFilesQualifyLinksFollowed) {
  std::string real = exe("store/kimi-real");
  tmp.write("plain/kimi", "not a program", 0644);
  fs::create_directories(tmp.path() / "folder/kimi");
  fs::create_directories(tmp.path() / "linked");
  fs::create_symlink(tmp.path() / "folder/kimi", tmp.path() / "linked/kimi-cli");  // to a folder
  fs::create_directories(tmp.path() / "good");
  fs::create_symlink(real, tmp.path() / "good/kimi-cli");
  tmp.write("noexec-target", "x", 0644);
  fs::create_directories(tmp.path() / "badlink");
  fs::create_symlink(tmp.path() / "noexec-target", tmp.path() / "badlink/kimi");

  // Three near misses for the first name: a file without execute permission, a folder, and a link
  // to a file without execute permission.
  EXPECT_EQ(locate("kimi", dir("plain") + ":" + dir("folder") + ":" + dir("badlink")), std::nullopt);
  // The link's own path is the answer, not its target.
  EXPECT_EQ(locate("kimi", dir("plain") + ":" + dir("linked") + ":" + dir("good")), dir("good") + "/kimi-cli");
  // Group-execute alone is enough.
  tmp.write("group/kimi", "#!/bin/sh\n", 0610);
  // Mode 0610 gives the owner read and write but no execute, and the group execute only. An access
  // check made as the owner would refuse the file, so this holds only if the permission bits
  // themselves are looked at.
  EXPECT_EQ(locate("kimi", dir("group")), dir("group") + "/kimi");
}

// The specific name in the later folder wins over the generic agent in the earlier one, and needs
// no proof by a run.
TEST_F(Locate, CursorAgentIsTakenAtOnce) {
  exe("x/agent");
  exe("y/cursor-agent");
  EXPECT_EQ(locate("cursor", dir("x") + ":" + dir("y")), dir("y") + "/cursor-agent");
  EXPECT_TRUE(runner.calls.empty());
}

TEST_F(Locate, GenericAgentNameMustShowItIsCursor) {
  // Resolved path names Cursor (any case): taken without running it.
  std::string target = exe("Apps/MyCURSOR/bin/agent-real");
  fs::create_directories(tmp.path() / "links");
  fs::create_symlink(target, tmp.path() / "links/agent");
  EXPECT_EQ(locate("cursor", dir("links")), dir("links") + "/agent");
  EXPECT_TRUE(runner.calls.empty());

  // "about" names it: taken after one run.
  tmp.script("says/agent", R"([ "$1" = about ] && echo "Made by Cursor" >&2; exit 0)");
  // The script writes to the error stream, so output there counts as proof too.
  EXPECT_EQ(locate("cursor", dir("says")), dir("says") + "/agent");
  EXPECT_EQ(runner.calls, std::vector<std::string>{dir("says") + "/agent about"});
}

// The second folder holds an agent that would pass, yet it is never asked: once the first file of
// that name fails the proof, the name is given up. The cases fail by wrong output, by exit status
// and by a signal.
TEST_F(Locate, SomeoneElsesAgentEndsTheSearchForThatName) {
  struct Case {
    std::string body;
  };
  for (const Case& c : std::vector<Case>{{R"(echo "some other agent"; exit 0)"},
                                         {R"(echo "cursor"; exit 3)"},  // names it but fails
                                         {R"(kill -9 $$)"}}) {
    TempFolder t;
    // The runner is shared by the cases, so its record is emptied to let the last check see this
    // case's run alone.
    runner.calls.clear();
    t.script("first/agent", c.body);
    t.script("second/agent", R"(echo cursor)");
    std::string search = (t.path() / "first").string() + ":" + (t.path() / "second").string();
    EXPECT_EQ(agent_program_locate(*agent_def_find("cursor"), search, runner.runner()), std::nullopt) << c.body;
    EXPECT_EQ(runner.calls, std::vector<std::string>{(t.path() / "first/agent").string() + " about"});
  }
}

// bin/sub/tool exists and can be run, so simply joining folder and name would find it. The search
// passes over that name and takes the alias, and with no alias left it finds nothing.
TEST_F(Locate, NamesWithASlashAreNeverSearched) {
  exe("bin/sub/tool");
  exe("bin/tool");
  AgentDef def{"x", "X", "sub/tool", {"tool"}, {"--version"}, {}, {}, {}, {}, AgentTransport::acp_json_rpc};
  EXPECT_EQ(agent_program_locate(def, dir("bin"), runner.runner()), dir("bin") + "/tool");
  def.aliases.clear();
  EXPECT_EQ(agent_program_locate(def, dir("bin"), runner.runner()), std::nullopt);
}

}  // namespace
}  // namespace zarp::agent
