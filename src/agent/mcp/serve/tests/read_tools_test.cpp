/*
 * Runs the read tools against JSON snapshots built in memory and pins their exact answers. Each
 * test passes a snapshot text, a tool name and an arguments object to mcp_read_tool_call, mostly
 * through call(), which unpacks the result envelope and parses the text of a successful answer.
 * error_of() does the same for calls that must be refused and hands back the text to compare with
 * the read_errors constants. Most tests share the snapshot from library_snapshot(), so a changed
 * item there shifts the expected ids, totals and excerpts in several tests.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "zarp/agent/mcp/read_tools.h"

namespace zarp::agent::mcp {
namespace {

namespace re = read_errors;

// A tool result taken out of its envelope. When is_error is set, text holds the error message and
// value stays null.
struct Answer {
  bool is_error = false;
  std::string text;
  Json value;  // the parsed text of a successful answer
};

// A missing result is a non-fatal failure that yields a default Answer with is_error false, so the
// calling test runs on. A successful text that is not JSON, as read_schedule may return, leaves
// value null without failing.
Answer call(const std::string& snapshot, std::string_view tool, const Json& arguments = Json::object()) {
  auto result = mcp_read_tool_call(snapshot, tool, arguments);
  EXPECT_TRUE(result.has_value()) << tool;
  if (!result) return {};
  Answer a;
  a.is_error = (*result)["isError"].get<bool>();
  a.text = (*result)["content"][0]["text"].get<std::string>();
  if (!a.is_error) {
    auto parsed = parse_json(a.text);
    if (parsed) a.value = *parsed;
  }
  return a;
}

// A call that unexpectedly succeeds fails here with its arguments and answer printed; the text is
// still returned for the caller's own comparison.
std::string error_of(const std::string& snapshot, std::string_view tool, const Json& arguments) {
  Answer a = call(snapshot, tool, arguments);
  EXPECT_TRUE(a.is_error) << tool << " " << dump_json(arguments) << " answered " << a.text;
  return a.text;
}

// Needs a successful search answer: the const lookup of "results" cannot insert a missing key.
// Order is kept, so comparisons also check ranking.
std::vector<std::string> ids_of(const Answer& a) {
  std::vector<std::string> ids;
  for (const Json& record : a.value["results"]) ids.push_back(record["id"].get<std::string>());
  return ids;
}

// Counts pieces, not bytes: repeat("文", 100) is 100 characters but 300 bytes in UTF-8, which lets
// the tests tell character limits from byte limits.
std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// A small snapshot: tasks with and without projects, done ones, titles and
// bodies in several scripts.
std::string library_snapshot() {
  Json s = Json::object();
  s["view"] = "week";
  // p1 is the sole known project, so a task filter on another non-empty id such as p9 is refused.
  s["workspace"] = {{"projects", Json::array({{{"id", "p1"}, {"name", "Garden"}}})}};
  s["taskLibrary"] = Json::array({
      {{"id", "t1"}, {"title", "Water plants"}, {"body", "Before the ÄPFEL harvest"}, {"projectId", "p1"}},
      {{"id", "t2"}, {"title", "Harvest äpfel"}, {"body", "crate"}, {"status", "done"}, {"projectId", "p1"}},
      {{"id", "t3"}, {"title", "Inbox thing"}, {"body", "ΣΟΦΙΑ notes"}, {"projectId", ""}},
      {{"id", "t4"}, {"title", "No project"}, {"body", "plain"}},
      {{"id", "t5"}, {"title", "Other"}, {"body", "x"}, {"projectId", 7}},
  });
  // In n1 the word "target" starts at character 100, far enough in for the excerpt to be cut on
  // both sides. The daily body of 25000 characters makes two full pages of 10000 and one of 5000.
  s["noteLibrary"] = Json::array({
      {{"id", "n1"}, {"title", "Trip"}, {"body", repeat("文", 100) + "target" + repeat("字", 300)}},
      {{"id", "daily:2026-01-02"}, {"title", "Daily"}, {"body", repeat("长", 25000)}, {"kind", "daily"}},
  });
  // Records are stored oldest first; read_focus is expected to reverse them.
  s["pluginContext"] = {{"zarp.pomodoro", {{"timer", {{"running", false}}}, {"records", {"r1", "r2", "r3"}}}}};
  return dump_json(s);
}

TEST(McpReadSchedule, UntouchedUnlessStyleOrLibrariesArePresent) {
  // Neither the style nor a library: the text itself, spacing and order kept.
  const std::string plain = R"({ "z": 1,  "a": [1, 2] })";
  Answer a = call(plain, "read_schedule");
  EXPECT_FALSE(a.is_error);
  EXPECT_EQ(a.text, plain);

  // Key sorting reaches nested objects too: "d","c" inside "a" comes back as "c","d".
  const std::string with_all =
      R"({"z":1,"schedulingStyle":"  calm ","a":{"d":1,"c":2},"noteLibrary":[],"taskLibrary":[],"pluginContext":{}})";
  EXPECT_EQ(call(with_all, "read_schedule").text, R"({"a":{"c":2,"d":1},"z":1})");
  // One library alone takes all three out and sorts the rest.
  EXPECT_EQ(call(R"({"b":1,"taskLibrary":[1],"a":2})", "read_schedule").text, R"({"a":2,"b":1})");
  // Not JSON: answered as it is.
  EXPECT_EQ(call("not json", "read_schedule").text, "not json");

  // The style leaves the schedule text and comes back trimmed of spaces and the newline.
  auto [rest, style] = split_scheduling_style(R"({"schedulingStyle":"  mornings first \n","x":1})");
  EXPECT_EQ(rest, R"({"x":1})");
  EXPECT_EQ(style, "mornings first");
  // The style is cut at 2000 characters, not bytes: 2500 go in and 2000 whole ones come out.
  EXPECT_EQ(split_scheduling_style(R"({"schedulingStyle":)" + std::string("\"") + repeat("风", 2500) + "\"}").second,
            repeat("风", 2000));
}

TEST(McpReadNote, PagesByCharacters) {
  const std::string s = library_snapshot();
  // With no offset or limit the page starts at 0 and holds 10000 characters, also the largest
  // limit accepted.
  Answer first = call(s, "read_note", {{"id", "daily:2026-01-02"}});
  ASSERT_FALSE(first.is_error) << first.text;
  EXPECT_EQ(first.value["body"], repeat("长", 10000));
  EXPECT_EQ(first.value["nextOffset"], 10000);
  EXPECT_EQ(first.value["totalChars"], 25000);
  EXPECT_EQ(first.value["offset"], 0);
  EXPECT_EQ(first.value["kind"], "daily");  // the rest of the item comes along

  // From 20000 just 5000 of the 25000 characters remain, so the page is short and nextOffset is
  // null.
  Answer last = call(s, "read_note", {{"id", "daily:2026-01-02"}, {"offset", 20000}});
  EXPECT_EQ(last.value["body"], repeat("长", 5000));
  EXPECT_TRUE(last.value["nextOffset"].is_null());

  // An offset equal to the length is still valid and gives an empty page; 25001 below is the first
  // one refused.
  Answer end = call(s, "read_note", {{"id", "daily:2026-01-02"}, {"offset", 25000}});
  EXPECT_EQ(end.value["body"], "");
  EXPECT_TRUE(end.value["nextOffset"].is_null());

  // 2.0 is whole in value but a floating-point number in JSON, and the page check goes by type.
  const Json bad = Json::parse(R"({"id":"daily:2026-01-02","limit":2.0})");
  // A limit of 0 is an integer out of range, while a negative offset is reported with the
  // not-an-integer text.
  const std::vector<std::pair<Json, std::string_view>> errors = {
      {{{"id", "daily:2026-01-02"}, {"offset", 25001}}, re::kOffsetPastBody},
      {{{"id", "daily:2026-01-02"}, {"limit", 10001}}, re::kPageOutOfRange},
      {{{"id", "daily:2026-01-02"}, {"limit", 0}}, re::kPageOutOfRange},
      {bad, re::kPageNotInteger},
      {{{"id", "daily:2026-01-02"}, {"offset", -1}}, re::kPageNotInteger},
      {{{"id", "daily:2026-01-02"}, {"offset", "3"}}, re::kPageNotInteger},
      {{{"id", 5}}, re::kNeedId},
      {Json::object(), re::kNeedId},
      {{{"id", "missing"}}, re::kNotFound},
  };
  for (const auto& [arguments, text] : errors) EXPECT_EQ(error_of(s, "read_note", arguments), text);
  EXPECT_EQ(error_of(s, "read_task", {{"id", "n1"}}), re::kNotFound);  // the other library
  // A snapshot that parses but is no object, or whose library is no array, counts as having no
  // library. Text that does not parse gets its own error.
  EXPECT_EQ(error_of("[1]", "read_task", {{"id", "t1"}}), re::kNoLibrary);
  EXPECT_EQ(error_of(R"({"taskLibrary":{}})", "read_task", {{"id", "t1"}}), re::kNoLibrary);
  EXPECT_EQ(error_of("{oops", "read_task", {{"id", "t1"}}), re::kSnapshotUnreadable);
}

TEST(McpSearch, KeywordSearchFiltersAndOrders) {
  const std::string s = library_snapshot();
  // Case folded beyond ASCII: "ÄPFEL" in a body, "äpfel" in a title.
  Answer harvest = call(s, "search_tasks", {{"query", "Äpfel HARVEST"}});
  ASSERT_FALSE(harvest.is_error) << harvest.text;
  // The title holding both words first, although it comes later.
  EXPECT_EQ(ids_of(harvest), (std::vector<std::string>{"t2", "t1"}));
  EXPECT_EQ(harvest.value["total"], 2);
  EXPECT_TRUE(harvest.value["nextOffset"].is_null());

  // t2 also matches but is done, so excluding completed tasks leaves t1.
  EXPECT_EQ(ids_of(call(s, "search_tasks", {{"query", "äpfel"}, {"includeCompleted", false}})),
            (std::vector<std::string>{"t1"}));
  EXPECT_EQ(ids_of(call(s, "search_tasks", {{"query", "σοφια"}})), (std::vector<std::string>{"t3"}));
  // Spaces only: no terms, every task in library order.
  Answer all = call(s, "search_tasks", {{"query", " \t\u3000 "}, {"limit", 2}});
  EXPECT_EQ(ids_of(all), (std::vector<std::string>{"t1", "t2"}));
  // The total counts all matches before paging, here 5 although the limit lets 2 through.
  EXPECT_EQ(all.value["total"], 5);
  EXPECT_EQ(all.value["nextOffset"], 2);
  EXPECT_EQ(all.value["results"][0]["excerpt"], "Before the ÄPFEL harvest");
  // An empty project filter keeps tasks with an empty, missing or non-text projectId.
  EXPECT_EQ(ids_of(call(s, "search_tasks", {{"query", ""}, {"projectId", ""}})),
            (std::vector<std::string>{"t3", "t4", "t5"}));
  // The filter runs before paging: p1 keeps t1 and t2, and offset 1 then skips t1.
  EXPECT_EQ(ids_of(call(s, "search_tasks", {{"query", ""}, {"projectId", "p1"}, {"offset", 1}})),
            (std::vector<std::string>{"t2"}));

  // "crate" occurs in the body of t2 alone. That task has no due date, yet its record still
  // carries the key as null, so records keep a fixed set of 12 fields.
  const Json record = call(s, "search_tasks", {{"query", "crate"}}).value["results"][0];
  EXPECT_EQ(record["status"], "done");
  EXPECT_TRUE(record["due"].is_null());
  EXPECT_EQ(record.size(), 12u);
}

TEST(McpSearch, ExcerptStartsSixtyCharactersBeforeTheFirstTerm) {
  const std::string s = library_snapshot();
  Answer found = call(s, "search_notes", {{"query", "TARGET"}});
  ASSERT_EQ(ids_of(found), (std::vector<std::string>{"n1"}));
  // The match is at character 100, so the excerpt starts at 40. It runs 240 characters: 60 before
  // the term, 6 for the term and 174 after it.
  EXPECT_EQ(found.value["results"][0]["excerpt"], repeat("文", 60) + "target" + repeat("字", 174));
}

TEST(McpSearch, ArgumentErrors) {
  const std::string s = library_snapshot();
  // An explicit null mode is refused like an unknown one, not treated as absent. "semantic" is a
  // recognised mode with an error of its own.
  const std::vector<std::pair<Json, std::string_view>> cases = {
      {Json::object(), re::kNeedQuery},
      {{{"query", 1}}, re::kNeedQuery},
      {{{"query", repeat("字", 501)}}, re::kQueryTooLong},
      {{{"query", "a"}, {"projectId", 3}}, re::kProjectIdNotText},
      {{{"query", "a"}, {"includeCompleted", "no"}}, re::kIncludeCompletedNotBool},
      {{{"query", "a"}, {"projectId", "p9"}}, re::kProjectNotFound},
      {{{"query", "a"}, {"mode", "fuzzy"}}, re::kBadMode},
      {{{"query", "a"}, {"mode", nullptr}}, re::kBadMode},
      {{{"query", "a"}, {"limit", 51}}, re::kPageOutOfRange},
      {{{"query", "a"}, {"offset", -2}}, re::kPageNotInteger},
      {{{"query", "a"}, {"mode", "semantic"}}, re::kSemanticUnavailable},
  };
  for (const auto& [arguments, text] : cases) EXPECT_EQ(error_of(s, "search_tasks", arguments), text);
  // 500 characters is the longest query accepted; they take 1500 bytes, so the limit is not in
  // bytes.
  EXPECT_FALSE(call(s, "search_tasks", {{"query", repeat("字", 500)}}).is_error);
  // The project check is for tasks only.
  EXPECT_FALSE(call(s, "search_notes", {{"query", "a"}, {"projectId", "p9"}}).is_error);
}

TEST(McpReadFocus, NewestFirstWithItsOwnPagingText) {
  const std::string s = library_snapshot();
  Answer page = call(s, "read_focus", {{"limit", 2}});
  ASSERT_FALSE(page.is_error) << page.text;
  EXPECT_EQ(page.value["records"], Json::array({"r3", "r2"}));
  EXPECT_EQ(page.value["total"], 3);
  EXPECT_EQ(page.value["nextOffset"], 2);
  EXPECT_EQ(page.value["timer"], Json::object({{"running", false}}));
  EXPECT_EQ(call(s, "read_focus", {{"offset", 2}}).value["records"], Json::array({"r1"}));
  // Wrong type and wrong range share one text here, unlike the separate errors of the note and
  // search tools.
  for (const Json& bad : {Json{{"limit", 0}}, Json{{"limit", 51}}, Json{{"offset", -1}}, Json{{"limit", "2"}}}) {
    EXPECT_EQ(error_of(s, "read_focus", bad), re::kFocusPaging);
  }
  // The focus entry must be an object; true is treated like a missing entry.
  EXPECT_EQ(error_of(R"({"pluginContext":{"zarp.pomodoro":true}})", "read_focus", Json::object()), re::kNoFocus);
  EXPECT_EQ(error_of("{}", "read_focus", Json::object()), re::kNoFocus);
}

TEST(McpReadTools, UnknownNamesAreNotReadTools) {
  // An empty optional, not an error answer, marks a name that is no read tool. The prefixed form
  // counts as unknown too, so callers must pass the bare name.
  EXPECT_FALSE(mcp_read_tool_call("{}", "propose_blocks", Json::object()));
  EXPECT_FALSE(mcp_read_tool_call("{}", "mcp__zarpcalendar__read_schedule", Json::object()));
  // Arguments that are no object count as none.
  EXPECT_EQ(error_of(library_snapshot(), "read_note", Json::array({"n1"})), re::kNeedId);
}

TEST(McpReadTools, AlternatingSnapshotsStayApart) {
  // Two sessions with different snapshots on several threads: each answer
  // comes from its own snapshot.
  const std::string a = R"({"taskLibrary":[{"id":"a","title":"alpha"}]})";
  const std::string b = R"({"taskLibrary":[{"id":"b","title":"alpha"}]})";
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        // Adjacent threads start on opposite snapshots and each alternates on every call, so both
        // are in use at the same time.
        const bool use_a = (i + t) % 2 == 0;
        auto result = mcp_read_tool_call(use_a ? a : b, "search_tasks", Json{{"query", "alpha"}});
        const auto text = (*result)["content"][0]["text"].get<std::string>();
        if (text.find(use_a ? "\"id\":\"a\"" : "\"id\":\"b\"") == std::string::npos) ++wrong;
      }
    });
  }
  // Joining first makes the count final before it is read.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace zarp::agent::mcp
