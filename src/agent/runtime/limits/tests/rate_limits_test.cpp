/*
 * Checks the limits records against real files in a temporary folder: the exact bytes written, the
 * modes of the file and its folders, which ids give a path, which texts are refused, and how
 * Claude's report becomes a record. Most cases are tables run through one loop, with the input
 * printed when a check fails. Each test makes its own TempFolder, whose data folder does not exist
 * at first, so the code under test has to create it unless the test puts something there.
 */
#include "zarp/agent/limits/rate_limits.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "zarp/base/errors.h"

namespace zarp::agent::limits {
namespace {

namespace fs = std::filesystem;

// A fresh folder that lives as long as the object and is removed with all it holds.
class TempFolder {
 public:
  TempFolder() {
    // mkdtemp replaces the X characters in place, so it needs a buffer it may write to rather than
    // a temporary path's text.
    std::string pattern = (fs::temp_directory_path() / "limits-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ignored;
    // The owner's rights are given back first, since a folder without them could not be emptied.
    // The error_code forms keep the destructor from throwing.
    fs::permissions(path_, fs::perms::owner_all, ignored);
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }
  DataFolder data_folder() const {
    // The path is captured by value, so the returned function does not depend on this object's
    // address.
    fs::path data = path_ / "data";
    return [data]() -> Result<fs::path> { return data; };
  }

 private:
  fs::path path_;
};

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The mask drops the file type and keeps the permission bits with set-id and sticky, so an
// unexpected special bit fails the comparison too.
mode_t mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// In the second case the NaN and the infinity go first, leaving 60, 300 and 60 minutes; sorting
// then gives 60 (12.5), 60 (99.25) and 300 (7). In the first, 130 and -5 become 100 and 0, and the
// shorter window moves to the front.
TEST(RateLimits, WrittenFileAfterNormalising) {
  struct Case {
    std::string name;
    RateLimits limits;
    std::string file;
  };
  const std::vector<Case> cases{
      {"clamped and sorted, absent values null",
       {{{10080, 130, 1700000000}, {300, -5, std::nullopt}}, std::nullopt, std::nullopt},
       R"({"windows":[{"windowMinutes":300,"usedPercent":0.0,"resetsAt":null},)"
       R"({"windowMinutes":10080,"usedPercent":100.0,"resetsAt":1700000000}],"plan":null,"updatedAt":null})"},
      {"non-finite shares dropped, equal lengths keep their order, plan escaped",
       {{{300, kNaN, 1}, {60, 12.5, 2}, {300, 7, 3}, {60, 99.25, 4}, {60, -kInf, 5}}, "Pro \"Max\"", 1800000000},
       R"({"windows":[{"windowMinutes":60,"usedPercent":12.5,"resetsAt":2},)"
       R"({"windowMinutes":60,"usedPercent":99.25,"resetsAt":4},{"windowMinutes":300,"usedPercent":7.0,"resetsAt":3}],)"
       R"("plan":"Pro \"Max\"","updatedAt":1800000000})"},
  };
  for (const Case& c : cases) {
    TempFolder temp;
    std::optional<fs::path> path = rate_limits_path(temp.data_folder(), "codex");
    ASSERT_TRUE(path);
    // A permissive umask must not reach the folders made on the way: they
    // are private from the moment they exist.
    mode_t umask_before = ::umask(0);
    rate_limits_write(*path, c.limits);
    ::umask(umask_before);
    EXPECT_EQ(read_text(*path), c.file) << c.name;
    EXPECT_EQ(mode_of(*path), 0600u) << c.name;
    // Both levels below the temporary folder, agent-limits and data, are made by the write itself,
    // so both modes are checked.
    EXPECT_EQ(mode_of(path->parent_path()), 0700u) << c.name;
    EXPECT_EQ(mode_of(path->parent_path().parent_path()), 0700u) << c.name;
    // What was written reads back as the normalised record.
    Result<RateLimits> back = rate_limits_parse(read_text(*path));
    ASSERT_TRUE(back.ok()) << back.error();
    // Parsing does not normalise, so equal text shows that the file already held the normalised
    // record and that nothing was lost on the way.
    EXPECT_EQ(rate_limits_text(*back), c.file) << c.name;
  }
}

// Two ways to have nothing to write: no windows at all, and windows whose shares are all
// non-finite. Other fields, such as a plan or a newer time, do not cause a write by themselves.
TEST(RateLimits, NothingToWriteKeepsThePreviousFile) {
  TempFolder temp;
  fs::path path = *rate_limits_path(temp.data_folder(), "gemini");
  rate_limits_write(path, {{{300, 40, std::nullopt}}, std::nullopt, 5});
  const std::string first = read_text(path);
  ASSERT_FALSE(first.empty());
  for (const RateLimits& empty :
       std::vector<RateLimits>{{{}, "plan", 6}, {{{300, kNaN, 1}, {10080, kInf, 2}}, {}, 7}}) {
    rate_limits_write(path, empty);
    EXPECT_EQ(read_text(path), first);
  }
}

// The link stands exactly where the record belongs. Its target must keep its content, and the path
// must end up as a file of its own holding the new record.
TEST(RateLimits, ReplacesALinkInsteadOfWritingThroughIt) {
  TempFolder temp;
  fs::path path = *rate_limits_path(temp.data_folder(), "claude");
  fs::create_directories(path.parent_path());
  fs::path elsewhere = temp.path() / "elsewhere.json";
  std::ofstream(elsewhere) << "keep";
  fs::create_symlink(elsewhere, path);
  rate_limits_write(path, {{{300, 1, std::nullopt}}, std::nullopt, std::nullopt});
  EXPECT_EQ(read_text(elsewhere), "keep");
  EXPECT_FALSE(fs::is_symlink(path));
  EXPECT_NE(read_text(path).find(R"("usedPercent":1.0)"), std::string::npos);
}

TEST(RateLimits, FolderFailuresAreSilent) {
  TempFolder temp;
  // The data folder's place is taken by a plain file: no folder, no write, no throw.
  std::ofstream(temp.path() / "data") << "not a folder";
  fs::path path = *rate_limits_path(temp.data_folder(), "claude");
  // The record itself is valid, so the write gets past normalising and fails at making the folder.
  rate_limits_write(path, {{{300, 1, std::nullopt}}, std::nullopt, std::nullopt});
  EXPECT_FALSE(fs::exists(path));
}

TEST(RateLimits, Paths) {
  TempFolder temp;
  struct Case {
    std::string id;
    bool valid;
  };
  // The last id is built with its length: without it the literal would end at the NUL and become
  // the valid id "a".
  for (const Case& c : std::vector<Case>{{"claude", true},
                                         {"cursor-agent", true},
                                         {"", false},
                                         {".", false},
                                         {"..", false},
                                         {"../claude", false},
                                         {"a/b", false},
                                         {std::string("a\0b", 3), false}}) {
    std::optional<fs::path> path = rate_limits_path(temp.data_folder(), c.id);
    ASSERT_EQ(path.has_value(), c.valid) << c.id;
    if (path) {
      EXPECT_EQ(*path, temp.path() / "data" / "agent-limits" / (c.id + ".json"));
    }
  }
  // A data folder that cannot be found gives no path, even for a valid id.
  DataFolder unresolved = []() -> Result<fs::path> { return fail("no home"); };
  EXPECT_FALSE(rate_limits_path(unresolved, "claude"));
  EXPECT_FALSE(app_support_path(unresolved, "byok-status.json"));
}

// In order: no JSON at all, not an object, windows missing, usedPercent missing, minutes given as
// text, and a key given twice.
TEST(RateLimits, ParseRefusesOtherForms) {
  for (std::string_view text :
       {"", "[]", R"({"plan":null})", R"({"windows":[{"windowMinutes":300}]})",
        R"({"windows":[{"windowMinutes":"300","usedPercent":1}]})", R"({"windows":[],"windows":[]})"}) {
    EXPECT_FALSE(rate_limits_parse(text).ok()) << text;
  }
}

// Each report is read once for each of the two windows, so one case can show a good window beside
// a bad one. A missing or non-numeric utilization loses the window, while a bad resetsAt loses
// only the reset time.
TEST(ClaudeLimits, WindowsFromTheReport) {
  struct Case {
    std::string report;
    std::optional<LimitWindow> five_hour;
    std::optional<LimitWindow> seven_day;
  };
  const std::vector<Case> cases{
      {R"({"unifiedWindows":{"five_hour":{"utilization":0.42}}})", LimitWindow{300, 42, std::nullopt}, std::nullopt},
      {R"({"unifiedWindows":{"five_hour":{"utilization":1,"resetsAt":1700000000},"seven_day":{"utilization":0.5,"resetsAt":1700000000.5}}})",
       LimitWindow{300, 100, 1700000000}, LimitWindow{10080, 50, std::nullopt}},
      // resetsAt beyond a signed 64-bit number, or not a number, is no reset time.
      {R"({"unifiedWindows":{"five_hour":{"utilization":0,"resetsAt":18446744073709551615},"seven_day":{"utilization":0.25,"resetsAt":"soon"}}})",
       LimitWindow{300, 0, std::nullopt}, LimitWindow{10080, 25, std::nullopt}},
      {R"({"unifiedWindows":{"five_hour":{"utilization":"0.4"},"seven_day":{"resetsAt":1}}})", std::nullopt,
       std::nullopt},
      {R"({"unifiedWindows":{"five_hour":0.4,"seven_day":null}})", std::nullopt, std::nullopt},
      {R"({"unifiedWindows":[{"utilization":0.4}]})", std::nullopt, std::nullopt},
      {R"({"five_hour":{"utilization":0.4}})", std::nullopt, std::nullopt},
      {R"([1])", std::nullopt, std::nullopt},
  };
  // Two empty values are the same, one empty value is not. The percent is compared with a small
  // tolerance because a share such as 0.42 has no exact binary form and is multiplied by 100.
  auto same = [](const std::optional<LimitWindow>& a, const std::optional<LimitWindow>& b) {
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    return a->window_minutes == b->window_minutes && std::abs(a->used_percent - b->used_percent) < 1e-9 &&
           a->resets_at == b->resets_at;
  };
  for (const Case& c : cases) {
    Json report = *parse_json(c.report);
    EXPECT_TRUE(same(claude_limit_window(report, kClaudeWindows[0]), c.five_hour)) << c.report;
    EXPECT_TRUE(same(claude_limit_window(report, kClaudeWindows[1]), c.seven_day)) << c.report;
  }
}

// The first report names the seven-day window before the five-hour one, yet the file begins with
// 300 minutes. The last has no windows and must leave no file.
TEST(ClaudeLimits, RecordWritesClaudeFile) {
  struct Case {
    std::string report;
    std::int64_t now;
    std::string file;  // empty: no file
  };
  const std::vector<Case> cases{
      {R"({"unifiedWindows":{"seven_day":{"utilization":0.9},"five_hour":{"utilization":0.42,"resetsAt":1700000000}}})",
       1700000123,
       R"({"windows":[{"windowMinutes":300,"usedPercent":42.0,"resetsAt":1700000000},)"
       R"({"windowMinutes":10080,"usedPercent":90.0,"resetsAt":null}],"plan":null,"updatedAt":1700000123})"},
      // A clock before 1970 is taken as 0; a share above 1 is clamped.
      {R"({"unifiedWindows":{"five_hour":{"utilization":1.5}}})", -20,
       R"({"windows":[{"windowMinutes":300,"usedPercent":100.0,"resetsAt":null}],"plan":null,"updatedAt":0})"},
      {R"({"unifiedWindows":{}})", 1, ""},
  };
  for (const Case& c : cases) {
    TempFolder temp;
    claude_rate_limits_record(temp.data_folder(), *parse_json(c.report), c.now);
    // The path is spelled out instead of asked from rate_limits_path, so a change of the file's
    // place fails here.
    fs::path path = temp.path() / "data" / "agent-limits" / "claude.json";
    EXPECT_EQ(fs::exists(path), !c.file.empty()) << c.report;
    if (!c.file.empty()) {
      EXPECT_EQ(read_text(path), c.file) << c.report;
    }
  }
  // No data folder: nothing written anywhere, and the caller goes on.
  TempFolder temp;
  // The report has a usable window, so the call gets as far as looking up the folder and must
  // return quietly when that fails.
  claude_rate_limits_record([]() -> Result<fs::path> { return fail("no home"); },
                            *parse_json(R"({"unifiedWindows":{"five_hour":{"utilization":0.1}}})"), 1);
  EXPECT_TRUE(fs::is_empty(temp.path()));
}

}  // namespace
}  // namespace zarp::agent::limits
