// Codex's and Cursor's model lists: the documents and lines as the programs
// print them, and the programs' failures, with stand-in programs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "stand_ins.h"
#include "zarp/agent/detect/path_runner.h"
#include "zarp/agent/mod/model_lists.h"
#include "zarp/testing/threads.h"

namespace zarp::agent::mod {
namespace {

// An entry is kept when it is an object with a slug and its visibility is "list". Without a
// display name the slug serves as the name, so of the five entries here two remain, the second as
// gpt-5-mini twice.
TEST(CodexModels, ListedEntriesWithTheirNames) {
  Result<Json> document = parse_json(R"({"models":[
    {"slug":"gpt-5","display_name":"GPT-5","visibility":"list"},
    {"slug":"gpt-5-mini","visibility":"list"},
    {"slug":"internal","display_name":"Internal","visibility":"hide"},
    {"display_name":"no slug","visibility":"list"},
    "not an object"]})");
  ASSERT_TRUE(document.ok());
  EXPECT_EQ(*codex_models_from_document(*document),
            (std::vector<ModelChoice>{{"gpt-5", "GPT-5"}, {"gpt-5-mini", "gpt-5-mini"}}));
  // An empty list is a valid answer, while a document that is not an object, or whose models
  // member is not an array, is a format error.
  EXPECT_TRUE(codex_models_from_document(*parse_json(R"({"models":[]})"))->empty());
  EXPECT_EQ(codex_models_from_document(*parse_json(R"([{"slug":"x"}])")).error(), "Codex 模型列表格式无效");
  EXPECT_EQ(codex_models_from_document(*parse_json(R"({"models":{}})")).error(), "Codex 模型列表格式无效");
}

TEST(CursorModels, LinesWithIdSeparatorAndName) {
  const std::string output =
      "Available models\n"
      "\n"
      "auto - Auto (current)\r\n"
      "claude-4-sonnet - Claude 4 Sonnet\n"
      "- bullet - not a model\n"
      "two words - Name\n"
      "wide\u3000space - Name\n"
      "no\u00a0break - Name\n"
      "gpt-5 -  (only a remark)\n"
      "  gpt-5.1 - GPT-5.1 (default) (new)  \n";
  // Remarks in brackets, the carriage return and the outer spaces are cut off, so the last line
  // gives gpt-5.1 and GPT-5.1. The gpt-5 line has no name left once its remark is gone and is
  // dropped. An id with a space in it, even a Unicode one, drops its line too.
  EXPECT_EQ(
      cursor_models_from_output(output),
      (std::vector<ModelChoice>{{"auto", "Auto"}, {"claude-4-sonnet", "Claude 4 Sonnet"}, {"gpt-5.1", "GPT-5.1"}}));
}

TEST(ModelListPrograms, TheProgramsAnswersAndFailures) {
  agent::testing::StandInFolder agents;
  const std::string path = agents.search_path();
  const BoundedRunner run = bounded_runner_for(path);
  // This has to run before the loop below puts a cursor-agent into the folder.
  EXPECT_EQ(cursor_model_list_task(path, run).error(), "没有找到 Cursor CLI，先安装并执行 agent login");

  struct Case {
    const char* name;
    const char* body;
    std::string error;  // empty: the two models
  };
  // A failed exit outweighs usable output: the second case prints a good line and still gives an
  // error. Octal 377 is the byte 0xFF, which UTF-8 never contains.
  for (const Case& c : std::vector<Case>{
           {"a list", "printf 'auto - Auto\\ngpt-5 - GPT-5\\n'", ""},
           {"a list with a failed exit", "printf 'auto - Auto\\n'; exit 1", "Cursor 模型列表读取失败"},
           {"no usable line", "echo 'Please log in'", "Cursor 没有返回模型列表"},
           {"output that is not UTF-8", "printf 'auto - \\377\\n'", "Cursor 模型列表读取失败"},
       }) {
    SCOPED_TRACE(c.name);
    agents.program("cursor-agent",
                   std::string("[ \"$1\" = about ] && echo 'Cursor Agent'\n[ \"$1\" = models ] || exit 0\n") + c.body);
    Result<std::vector<ModelChoice>> listed = cursor_model_list_task(path, run);
    if (c.error.empty()) {
      ASSERT_TRUE(listed.ok()) << listed.error();
      EXPECT_EQ(*listed, (std::vector<ModelChoice>{{"auto", "Auto"}, {"gpt-5", "GPT-5"}}));
    } else {
      EXPECT_EQ(listed.ok() ? std::string() : listed.error(), c.error);
    }
  }

  // A listing that does not end in time is its own failure, and the
  // program's whole group is gone with it.
  const std::string marker = (agents.root() / "still-listing").string();
  // The marker is the inner shell's $0, which puts it on that process's command line. The trailing
  // `:` keeps the shell from replacing itself with sleep, which would lose the marker.
  agents.program("cursor-agent", "[ \"$1\" = models ] || exit 0\nsh -c 'sleep 60; :' '" + marker + "' &\nsleep 60");
  EXPECT_EQ(cursor_model_list_task(path, run, 1).error(), "读取模型超时");
  // The group is killed as the call returns; its processes end when the
  // kernel next runs them.
  const auto listing = [&] {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      // Entries that are not processes, or that have ended meanwhile, fail to open and read as
      // empty text, which cannot match.
      std::ifstream in(entry.path() / "cmdline", std::ios::binary);
      const std::string line((std::istreambuf_iterator<char>(in)), {});
      if (line.find(marker) != std::string::npos) return true;
    }
    return false;
  };
  EXPECT_TRUE(test_support::eventually([&] { return !listing(); })) << "a process of the listing outlived it";

  agents.program("codex", R"([ "$1" = debug ] && echo '{"models":[{"slug":"gpt-a","visibility":"list"}]}')");
  EXPECT_EQ(*codex_model_list_task(path, run), (std::vector<ModelChoice>{{"gpt-a", "gpt-a"}}));
  EXPECT_EQ(dump_json(model_choices_json({{"gpt-a", "A"}})), R"([{"id":"gpt-a","name":"A"}])");
}

}  // namespace
}  // namespace zarp::agent::mod
